#include "core/shell/StoredHotKeys.h"

#include <QStringList>

namespace razu {

namespace {

constexpr HotKeySpec::Modifiers optionShift =
    HotKeySpec::Modifiers::option | HotKeySpec::Modifiers::shift;

// The chords the browser recorder took: where the clipboard snap and the default Rewind
// pause chord used to be.
constexpr HotKeySpec formerClipboard{optionShift, 45};   // Alt+Shift+N
constexpr HotKeySpec formerRewindPause{optionShift, 35}; // Alt+Shift+P

std::optional<HotKeySpec> parsed(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return HotKeySpec::fromString(*text);
}

} // namespace

HotKeySpec StoredHotKeys::summonSpec() const {
    return parsed(summon).value_or(HotKeySpec::defaultSummon);
}

std::optional<HotKeySpec> StoredHotKeys::meetingSpec() const {
    return parsed(meeting);
}

std::optional<HotKeySpec> StoredHotKeys::rewindPauseSpec() const {
    if (!rewindPause) return HotKeyMap::defaultRewindPause;
    if (*rewindPause == unbound) return std::nullopt;
    return parsed(rewindPause).value_or(HotKeyMap::defaultRewindPause);
}

HotKeyMigration StoredHotKeys::movedOffReserved(bool upgrading) const {
    HotKeyMigration result{*this, {}};
    StoredHotKeys& stored = result.stored;
    auto& moves = result.moves;

    if (upgrading)
        moves.push_back({QStringLiteral("Clipboard snap"), formerClipboard, HotKeyMap::clipboard});

    HotKeySpec summonChord = summonSpec();
    if (HotKeyMap::fixedReason(summonChord)) {
        moves.push_back({QStringLiteral("Summon"), summonChord, HotKeySpec::defaultSummon});
        stored.summon.reset();
        summonChord = HotKeySpec::defaultSummon;
    }

    std::optional<HotKeySpec> meetingChord = meetingSpec();
    if (meetingChord && (HotKeyMap::fixedReason(*meetingChord) || *meetingChord == summonChord)) {
        moves.push_back({QStringLiteral("Record meeting"), *meetingChord, std::nullopt});
        stored.meeting.reset();
        meetingChord.reset();
    }

    const std::optional<HotKeySpec> oldPause =
        upgrading && !rewindPause ? std::optional(formerRewindPause) : rewindPauseSpec();
    std::optional<HotKeySpec> newPause = rewindPauseSpec();
    if (newPause) {
        if (HotKeyMap::fixedReason(*newPause)) {
            stored.rewindPause.reset();
            newPause = HotKeyMap::defaultRewindPause;
        }
        if (*newPause == summonChord || (meetingChord && *meetingChord == *newPause)) {
            stored.rewindPause = unbound;
            newPause.reset();
        }
    }
    if (oldPause && newPause != oldPause)
        moves.push_back({QStringLiteral("Rewind pause"), *oldPause, newPause});

    return result;
}

std::optional<QString> HotKeyMigration::notice() const {
    if (moves.empty()) return std::nullopt;
    QStringList parts;
    for (const Move& move : moves)
        parts << move.what + QLatin1Char(' ') + move.from.display() + QStringLiteral(" → ") +
                     (move.to ? move.to->display() : QStringLiteral("unbound"));
    return HotKeyMap::recorderChordsText() +
           QStringLiteral(" belong to the browser recorder now. ") +
           parts.join(QStringLiteral(" · "));
}

} // namespace razu
