#pragma once

#include <QString>

namespace razu {

// When the end-of-day nudge fires, and what it says.
struct NudgeSchedule {
    int hour = 18;  // 0 to 23
    int minute = 0; // 0 to 59

    // 18:00.
    static NudgeSchedule defaultSchedule() { return {}; }

    // The notification's body for today's entry count.
    static QString line(qint64 entries);

    bool operator==(const NudgeSchedule&) const = default;
};

} // namespace razu
