#pragma once

#include "core/day/DayWire.h"
#include "core/day/HubModel.h"
#include "core/day/TrayModel.h"
#include "core/rewind/RewindState.h"
#include "core/service/OutboxStore.h"
#include "core/shell/HotKeyChords.h"
#include "core/voice/MeetingStrip.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace razu {

// What the tray icon tells at a glance, gathered from the hub's store and Rewind.
struct StatusItemFacts {
    qint64 bufferedSnaps = 0; // snaps waiting in the outbox; Rewind frames do not count
    qint64 myTurn = 0;        // questions and reviews waiting on the listened boards
    bool taviWorking = false; // the assistant is at work on the diary
    bool rewindCapturing = false;
    QString summon; // the summon chord as glyphs; empty when it cannot fire

    // snapshot: the hub's last outbox snapshot; tray and diary: the hub's, when it has
    // them; rewindRunning: the capture engine's state.running (false without an engine).
    static StatusItemFacts gather(const OutboxStore::Snapshot& snapshot,
                                  const std::optional<TrayState>& tray,
                                  const std::optional<DiaryStatus>& diary, bool rewindRunning,
                                  const HotKeySpec& summon);

    bool operator==(const StatusItemFacts&) const = default;
};

// The small dots drawn over the tray icon.
struct StatusDots {
    HubViewModel::StatusItemState state = HubViewModel::StatusItemState::plain; // bottom right
    bool taviWorking = false;     // bottom left, faint
    bool rewindCapturing = false; // top right, red

    static StatusDots of(const StatusItemFacts& facts);

    bool operator==(const StatusDots&) const = default;
};

// The header line of the tray menu's Rewind block: a glyph in its own colour, then the text.
struct RewindMenuHeader {
    enum class Color { secondary, red };

    QString glyph;
    Color color = Color::secondary;
    QString text;

    // The glyph, a space and the text.
    QString line() const { return glyph + QLatin1Char(' ') + text; }

    bool operator==(const RewindMenuHeader&) const = default;
};

namespace StatusItemText {

// "Brisquel Vuze — 2 captures buffered (Alt+Shift+V)" and its kin, with " — Rewind is capturing"
// appended while Rewind captures.
QString tooltip(const StatusItemFacts& facts);

// The tray's tooltip: tooltip() and, while a meeting is under way, a second line with the
// recording mark, the state and the elapsed time, since a tray icon has no title beside it.
QString trayTooltip(const StatusItemFacts& facts, const std::optional<MeetingStripState>& meeting);

// The mark of a meeting under way: "●" while recording, "‖" while paused.
QString recordingGlyph(bool paused);

// The header of the Rewind block for the engine's state. Frames are the larger of the
// engine's count for today and the count in the service's diary status; the clock of a
// pause's end is read in zone. While the gate lets Rewind capture but the engine holds an
// error (no X11 session, pixels refused, a stream that failed), the header shows the error's
// first 80 characters instead of "Rewind is capturing".
RewindMenuHeader rewindMenuHeader(const RewindCaptureState& state,
                                  const std::optional<DiaryStatus>& diary, const QDateTime& now,
                                  const QTimeZone& zone);

// The hint of the area and the screen snaps: the desktop's screenshot chords when they are
// ours (nativeCombos), else the fallback chords.
QString areaHint(bool nativeCombos);
QString screenHint(bool nativeCombos);

// The Rewind pause chord as it is shown next to the pause and resume items and in the hub:
// only while the chord is in force (Rewind may capture), not held by another program, and
// bound at all.
std::optional<QString> rewindPauseHint(bool pauseActive, bool pauseTaken,
                                       const std::optional<HotKeySpec>& chord);

// What the hot keys, the speech model and the desktop give the hub to show.
struct CaptureHintInputs {
    // The keys that fire each snap as the user sees them; empty (the meeting's absent)
    // where none does.
    QString areaHint;
    QString screenHint;
    QString clipboardHint;
    QString voiceHint;
    bool voiceReady = false; // the chosen speech model is downloaded
    std::optional<QString> meeting;
    std::optional<QString> rewindPause;  // rewindPauseHint()
    std::optional<QString> desktopLimit; // the hub's line on what this desktop does not allow
    // Why this desktop takes no area or screen snaps for the program; absent where it does.
    std::optional<QString> snapsLimit;
};

CaptureHints captureHints(const CaptureHintInputs& inputs);

} // namespace StatusItemText

} // namespace razu
