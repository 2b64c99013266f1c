#include "core/shell/CalendarEvent.h"

namespace razu::CalendarEvents {

std::optional<QString> currentTitle(const QList<CalendarEvent>& events, const QDateTime& now) {
    const CalendarEvent* chosen = nullptr;
    for (const CalendarEvent& event : events) {
        if (!event.start.isValid() || !event.end.isValid()) continue;
        if (event.start > now || event.end <= now) continue;
        if (!chosen || event.start > chosen->start) chosen = &event;
    }
    return chosen ? chosen->title : std::nullopt;
}

} // namespace razu::CalendarEvents
