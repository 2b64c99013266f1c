#include "core/day/HubRewindSection.h"

#include "core/base/Rfc3339.h"
#include "core/base/Text.h"

#include <QStringList>

#include <algorithm>

namespace razu::HubViewModel {

namespace {

using Kind = RewindGate::Verdict::Kind;

// A pause ending further ahead than this reads as open-ended: an indefinite pause is
// stored with a far-future end, which no clock label would make sense of.
constexpr qint64 pauseClockHorizonMs = 604800LL * 1000;

// Error texts can be long engine messages; the hub row shows only their start.
constexpr int errorCharacters = 80;

QString plural(qint64 count, const QString& noun) {
    return QString::number(count) + QLatin1Char(' ') + noun +
           (count == 1 ? QString() : QStringLiteral("s"));
}

HubRow forbiddenRow() {
    HubRow row;
    row.id = QStringLiteral("rewind-forbidden");
    row.text = QStringLiteral("rewind is turned off by your organization");
    row.dim = true;
    return row;
}

QString pauseLabel(const std::optional<QDateTime>& until, const QDateTime& now,
                   const QTimeZone& calendar) {
    // An end already past still shows its clock: the gate has not caught up with it yet.
    if (until && until->isValid() && now.msecsTo(*until) <= pauseClockHorizonMs)
        return QStringLiteral("paused until ") + clockLabel(*until, now, calendar);
    return QStringLiteral("paused");
}

HubRow stateRow(const RewindGate::Verdict& verdict, const QString& frames, const QString& chord,
                bool failing, const QDateTime& now, const QTimeZone& calendar) {
    const QString dot = QStringLiteral(" \u00B7 ");
    const HubAction pause = HubAction::rewind(RewindVerb::pause());
    const QString pauseTrail = QStringLiteral("pause") + chord;

    HubRow row;
    row.id = QStringLiteral("rewind-state");
    row.dim = true;
    switch (verdict.kind()) {
    case Kind::paused:
        row.text =
            QStringLiteral("\u2016 ") + pauseLabel(verdict.until(), now, calendar) + dot + frames;
        row.action = HubAction::rewind(RewindVerb::resume());
        row.trail = QStringLiteral("resume") + chord;
        break;
    case Kind::sample:
        // The gate lets Rewind capture, but the engine cannot (no X11 session, pixels
        // refused, a stream that stopped): the error row below says why.
        if (failing) {
            row.text = QStringLiteral("\u25CB not recording") + dot + frames;
            row.action = pause;
            row.trail = pauseTrail;
            break;
        }
        row.text = QStringLiteral("\u25CF capturing") + dot + frames;
        row.action = pause;
        row.dim = false;
        row.trail = pauseTrail;
        break;
    case Kind::off:
    case Kind::forbidden: // handled by the caller; kept here so the switch stays total
        row.text = QStringLiteral("rewind is off on this computer") + dot + frames;
        row.hint = QStringLiteral("settings");
        row.action = HubAction::openSettings(SettingsTab::rewind);
        break;
    case Kind::locked:
        row.text = QStringLiteral("\u25CB screen locked") + dot + frames;
        row.action = pause;
        row.trail = pauseTrail;
        break;
    case Kind::meeting:
        row.text = QStringLiteral("\u25CB paused for the meeting") + dot + frames;
        break;
    case Kind::idle:
        row.text = QStringLiteral("\u25CB idle, nothing kept") + dot + frames;
        row.action = pause;
        row.trail = pauseTrail;
        break;
    }
    return row;
}

std::optional<QString> passClock(const std::optional<QString>& text, const QDateTime& now,
                                 const QTimeZone& calendar) {
    if (!text || text->isEmpty()) return std::nullopt;
    // Accepts whole seconds and fractions alike; anything else is left out of the row.
    const std::optional<QDateTime> when = parseRfc3339(*text);
    if (!when) return std::nullopt;
    return clockLabel(*when, now, calendar);
}

std::optional<HubRow> taviRow(const RewindStatus::Tavi& tavi,
                              const std::optional<DiaryStatus>& diary, const QDateTime& now,
                              const QTimeZone& calendar) {
    if (tavi.enabled == false) return std::nullopt;

    HubRow row;
    row.id = QStringLiteral("rewind-tavi");
    row.dim = true;
    if (const std::optional<QString> blocked = tavi.blockedLine()) {
        row.text = QStringLiteral("\u2726 ") + *blocked;
        return row;
    }

    QStringList parts;
    if (const auto last = passClock(tavi.lastPassAt, now, calendar))
        parts << QStringLiteral("last pass ") + *last;
    if (const auto next = passClock(tavi.nextPassAt, now, calendar))
        parts << QStringLiteral("next ") + *next;
    if (tavi.missed > 0) parts << QString::number(tavi.missed) + QStringLiteral(" missed");
    if (tavi.open > 0) parts << QString::number(tavi.open) + QStringLiteral(" open");
    if (tavi.workNotOptedIn > 0) parts << QStringLiteral("My Time off in a workspace");
    if (parts.isEmpty()) return std::nullopt;

    row.text = QStringLiteral("\u2726 ") + parts.join(QStringLiteral(" \u00B7 "));
    if (diary) row.action = HubAction::openBoard(diary->url);
    return row;
}

} // namespace

std::optional<HubSection> rewindSection(const std::optional<RewindRowInput>& local,
                                        const std::optional<DiaryStatus>& diary, bool unreachable,
                                        const CaptureHints& hints, const QDateTime& now,
                                        const QTimeZone& calendar) {
    const std::optional<RewindStatus> server = diary ? diary->rewind : std::nullopt;

    if (!(local && local->enabled) && !(server && server->enabled)) return std::nullopt;

    HubSection section;
    section.id = QStringLiteral("rewind");
    section.title = QStringLiteral("REWIND");

    const RewindGate::Verdict verdict = local ? local->verdict : RewindGate::Verdict::off();
    if ((local && local->orgForbidden) || (server && !server->allowed) ||
        verdict.kind() == Kind::forbidden) {
        section.rows << forbiddenRow();
        return section;
    }

    const qint64 count =
        std::max<qint64>(local ? local->framesToday : 0, server ? server->frames : 0);
    QString frames = plural(count, QStringLiteral("frame"));
    if (server && server->activeSec >= 60)
        frames += QStringLiteral(" \u00B7 ") + durationLabel(server->activeSec);

    const QString chord = hints.rewindPause ? QLatin1Char(' ') + *hints.rewindPause : QString();
    const bool failing = local && local->lastError && !text::fullTrim(*local->lastError).isEmpty();
    section.rows << stateRow(verdict, frames, chord, failing, now, calendar);

    if (local && (local->bufferedFrames > 9 || (unreachable && local->bufferedFrames > 0))) {
        HubRow row;
        row.id = QStringLiteral("rewind-buffered");
        row.text = plural(local->bufferedFrames, QStringLiteral("frame")) +
                   QStringLiteral(" waiting \u00B7 ") + byteLabel(local->bufferedBytes);
        row.hint = QStringLiteral("retry now");
        row.action = HubAction::retryOutbox();
        row.dim = true;
        section.rows << row;
    }

    if (server && server->tavi) {
        if (auto row = taviRow(*server->tavi, diary, now, calendar)) section.rows << *row;
    }

    if (local && local->lastError && !local->lastError->isEmpty()) {
        HubRow row;
        row.id = QStringLiteral("rewind-error");
        row.text = text::prefixCharacters(*local->lastError, errorCharacters);
        row.dim = true;
        section.rows << row;
    }

    return section;
}

} // namespace razu::HubViewModel
