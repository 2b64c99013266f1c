#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace razu {

// One occurrence of a calendar event as the calendar store lists it.
struct CalendarEvent {
    std::optional<QString> title;
    QDateTime start;
    QDateTime end;

    bool operator==(const CalendarEvent&) const = default;
};

namespace CalendarEvents {

// The title of the event in progress at now: of the events that have started (start at or
// before now) and not yet ended (end after now), the one that started last; the first in
// list order among equal starts. Absent when none is in progress or the chosen event has
// no title. All-day events are treated like any other.
std::optional<QString> currentTitle(const QList<CalendarEvent>& events, const QDateTime& now);

} // namespace CalendarEvents

} // namespace razu
