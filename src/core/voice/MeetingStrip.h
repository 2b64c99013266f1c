#pragma once

#include <QString>

#include <optional>

namespace razu {

// Where a meeting recording stands. The recorder moves idle → starting → recording ⇄
// paused → finishing → idle; a start that does not get going falls back to idle.
enum class MeetingState { idle, starting, recording, paused, finishing };

// What the meeting recorder publishes while a meeting is under way: the strip the hub
// shows and the recording mark on the tray icon. Absent while no meeting runs.
struct MeetingStripState {
    double elapsed = 0; // seconds recorded, pauses left out
    bool paused = false;
    QString caption;                            // the latest transcribed line, or empty
    std::optional<QString> note = std::nullopt; // a passing remark under the caption

    // The elapsed time as the strip shows it.
    QString elapsedLabel() const;
    // "● recording 12:07" or "⏸ paused 12:07": the strip's status as one line.
    QString line() const;

    bool operator==(const MeetingStripState&) const = default;
};

namespace ElapsedFormat {

// "04:07" below an hour, "1:02:03" from an hour on. Fractions are dropped; negative and
// undefined times read as 0.
QString mmss(double seconds);

} // namespace ElapsedFormat

} // namespace razu
