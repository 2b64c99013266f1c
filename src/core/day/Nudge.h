#pragma once

#include "core/base/LocalTime.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace razu {

// When the end-of-day nudge fires, and what it says.
struct NudgeSchedule {
    int hour = 18;  // 0 to 23
    int minute = 0; // 0 to 59

    // 18:00.
    static NudgeSchedule defaultSchedule() { return {}; }

    // The notification's body for today's entry count.
    static QString line(qint64 entries);

    // The first instant after `after` whose wall clock in the calendar reads hour:minute:00.
    // On a day whose clocks skip that time the nudge comes at the first instant after the
    // skip; on a day that shows it twice, at the first of the two. Once a day either way.
    QDateTime nextFire(const QDateTime& after, const QTimeZone& calendar) const;

    // {"hour": h, "minute": m}; both are required whole numbers, read without a range check.
    QJsonObject toJson() const;
    static std::optional<NudgeSchedule> fromJson(const QJsonObject& object,
                                                 QString* error = nullptr);

    bool operator==(const NudgeSchedule&) const = default;
};

} // namespace razu
