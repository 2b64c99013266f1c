#pragma once

#include "core/base/Defaults.h"
#include "core/shell/CaptureContext.h"

#include <QString>

#include <functional>
#include <optional>

namespace razu {

// The user default that opts the drops, the Services method, voice notes, meetings and the
// clipboard snap into a capture context, calendar event included.
inline const QString captureCalendarEventKey = QStringLiteral("captureCalendarEvent");

// How long a capture off the main thread waits for the calendar look-up; the main thread
// never waits and takes only what the look-up's cache holds.
inline constexpr double optInEventWait = 0.3;

// What the opted-in context is read from: the application and window in front, and the
// title of the calendar event in progress looked up within the given seconds.
struct OptInContextSources {
    std::function<CaptureContext()> appWindow;
    std::function<std::optional<QString>(double wait)> currentEventTitle;
};

// The opted-in calendar event: nothing unless "captureCalendarEvent" is on.
std::optional<QString> optedInEvent(const Defaults& defaults, const OptInContextSources& sources,
                                    bool onMainThread);

// The context of the paths that carry one only when the user opted in: nothing at all when
// "captureCalendarEvent" is off (absent means off), else the application and window in front
// with the opted-in event.
std::optional<CaptureContext> optInContext(const Defaults& defaults,
                                           const OptInContextSources& sources, bool onMainThread);

} // namespace razu
