#include "core/shell/StatusItemText.h"

#include "core/base/Text.h"
#include "core/day/HubSections.h"
#include "core/rewind/RewindGate.h"

#include <algorithm>

namespace razu {

namespace {

const QString kName = QStringLiteral("Brisquel Vuze");
const QString kDash = QStringLiteral(" — ");
const QString kDot = QStringLiteral(" · ");

// The most characters of an engine error the header shows.
constexpr int kErrorCharacters = 80;

// A pause longer than a week is told as a pause without an end.
constexpr qint64 kLongPauseMs = 604800LL * 1000;

QString plural(qint64 count, const char* word) {
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(word) +
           (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

StatusItemFacts StatusItemFacts::gather(const OutboxStore::Snapshot& snapshot,
                                        const std::optional<TrayState>& tray,
                                        const std::optional<DiaryStatus>& diary, bool rewindRunning,
                                        const HotKeySpec& summon) {
    StatusItemFacts facts;
    facts.bufferedSnaps = snapshot.pendingCount - snapshot.frameCount;
    facts.myTurn = tray ? tray->myTurn() : 0;
    facts.taviWorking = diary && diary->tavi == QLatin1String("working");
    facts.rewindCapturing = rewindRunning;
    facts.summon = summon.display();
    return facts;
}

StatusDots StatusDots::of(const StatusItemFacts& facts) {
    StatusDots dots;
    // The same rule as the status item's own state, so the two cannot drift apart.
    dots.state = HubViewModel::statusItemState(facts.bufferedSnaps, facts.myTurn);
    dots.taviWorking = facts.taviWorking;
    dots.rewindCapturing = facts.rewindCapturing;
    return dots;
}

namespace StatusItemText {

QString tooltip(const StatusItemFacts& facts) {
    // No summon chord fires on some desktops: then none is named.
    const QString chord =
        facts.summon.isEmpty() ? QString() : QStringLiteral(" (") + facts.summon + QLatin1Char(')');
    QString text;
    if (facts.bufferedSnaps >= 1)
        text = kName + kDash + plural(facts.bufferedSnaps, "capture") +
               QStringLiteral(" buffered") + chord;
    else if (facts.myTurn < 1)
        text = kName + chord;
    else
        text =
            kName + kDash + plural(facts.myTurn, "item") + QStringLiteral(" awaiting you") + chord;
    if (facts.rewindCapturing) text += kDash + QStringLiteral("Rewind is capturing");
    return text;
}

QString recordingGlyph(bool paused) {
    return paused ? QStringLiteral("‖") : QStringLiteral("●");
}

QString trayTooltip(const StatusItemFacts& facts, const std::optional<MeetingStripState>& meeting) {
    QString text = tooltip(facts);
    if (meeting)
        text += QLatin1Char('\n') + recordingGlyph(meeting->paused) + QLatin1Char(' ') +
                (meeting->paused ? QStringLiteral("Meeting paused")
                                 : QStringLiteral("Meeting recording")) +
                kDot + ElapsedFormat::mmss(meeting->elapsed);
    return text;
}

RewindMenuHeader rewindMenuHeader(const RewindCaptureState& state,
                                  const std::optional<DiaryStatus>& diary, const QDateTime& now,
                                  const QTimeZone& zone) {
    const qint64 serviceFrames = diary && diary->rewind ? diary->rewind->frames : 0;
    const QString frames =
        QString::number(std::max(state.framesToday, serviceFrames)) + QStringLiteral(" today");
    const QString hollow = QStringLiteral("○");
    const QString bars = QStringLiteral("‖");
    using Color = RewindMenuHeader::Color;
    const auto forbidden = RewindMenuHeader{
        hollow, Color::secondary, QStringLiteral("Rewind is turned off by your organization")};

    if (state.orgForbidden) return forbidden;
    using Kind = RewindGate::Verdict::Kind;
    switch (state.verdict.kind()) {
    case Kind::paused: {
        const QDateTime end = state.verdict.until().value_or(RewindGate::distantFuture());
        if (now.msecsTo(end) > kLongPauseMs)
            return {bars, Color::secondary, QStringLiteral("Rewind is paused") + kDot + frames};
        return {bars, Color::secondary,
                QStringLiteral("Rewind paused until ") + HubViewModel::clockLabel(end, now, zone) +
                    kDot + frames};
    }
    case Kind::sample:
        // The gate allows capture, but the engine may not be able to: a stream that cannot
        // start or that stopped says why instead of claiming to capture.
        if (state.lastError && !text::fullTrim(*state.lastError).isEmpty())
            return {hollow, Color::secondary,
                    text::prefixCharacters(*state.lastError, kErrorCharacters) + kDot + frames};
        return {QStringLiteral("●"), Color::red,
                QStringLiteral("Rewind is capturing") + kDot + frames};
    case Kind::off:
        return {hollow, Color::secondary, QStringLiteral("Rewind is off")};
    case Kind::forbidden:
        return forbidden;
    case Kind::locked:
        return {hollow, Color::secondary,
                QStringLiteral("Rewind waits — screen locked") + kDot + frames};
    case Kind::meeting:
        return {hollow, Color::secondary,
                QStringLiteral("Rewind paused for the meeting") + kDot + frames};
    case Kind::idle:
        return {hollow, Color::secondary, QStringLiteral("Rewind is idle") + kDot + frames};
    }
    return {hollow, Color::secondary, QStringLiteral("Rewind is off")};
}

QString areaHint(bool nativeCombos) {
    return HotKeyMap::areaChord(nativeCombos).display();
}

QString screenHint(bool nativeCombos) {
    return HotKeyMap::screenChord(nativeCombos).display();
}

std::optional<QString> rewindPauseHint(bool pauseActive, bool pauseTaken,
                                       const std::optional<HotKeySpec>& chord) {
    if (!pauseActive || pauseTaken || !chord) return std::nullopt;
    return chord->display();
}

CaptureHints captureHints(const CaptureHintInputs& inputs) {
    CaptureHints hints;
    hints.area = inputs.areaHint;
    hints.screen = inputs.screenHint;
    hints.clipboard = inputs.clipboardHint;
    hints.voice = inputs.voiceHint;
    hints.voiceReady = inputs.voiceReady;
    hints.meeting = inputs.meeting;
    hints.rewindPause = inputs.rewindPause;
    hints.desktopLimit = inputs.desktopLimit;
    hints.snapsLimit = inputs.snapsLimit;
    return hints;
}

} // namespace StatusItemText

} // namespace razu
