#pragma once

#include "core/base/Time.h"
#include "core/shell/CaptureContext.h"
#include "core/shell/IntakeContext.h"
#include "platform/CalendarStore.h"
#include "platform/ScreenLookups.h"

#include <QString>

#include <memory>
#include <optional>

namespace razu {

class Defaults;

// Where a capture happens: the application in front (this one stands aside for the last
// other application that was), its front window's title, and the calendar event in
// progress. The application and window come from the screen look-ups; the event from the
// calendar store, at most once a minute, never on the main thread.
class CaptureContextReader {
public:
    struct Dependencies {
        // Null: no application or window is known.
        std::shared_ptr<platform::ScreenLookups> lookups;
        // Null: no event is ever in progress.
        std::shared_ptr<platform::CalendarStore> calendar;
        Clock* clock = &systemClock();
    };

    explicit CaptureContextReader(Dependencies dependencies);
    // Ends a calendar look-up in progress (it gives nothing) and waits for it to be over.
    ~CaptureContextReader();
    CaptureContextReader(const CaptureContextReader&) = delete;
    CaptureContextReader& operator=(const CaptureContextReader&) = delete;

    // Starts remembering the last other application that came to the front. Main thread,
    // once at launch; later calls do nothing.
    void install();

    // The application in front (the last other one while this one is) and the title of its
    // front window; no event. Any thread.
    CaptureContext appWindow() const;

    // The title of the calendar event in progress: from the last look-up when it is less
    // than 60 seconds old, else from a new look-up waited for at most wait seconds (absent
    // when it takes longer; it still finishes and fills the cache for the next capture).
    // Any thread.
    std::optional<QString> currentEventTitle(double wait);

    // The application, window and event as the opted-in context reads them.
    OptInContextSources sources();
    // The event a capture carries when the user opted in ("captureCalendarEvent"), else
    // absent: not waited for on the main thread, up to 0.3 seconds elsewhere.
    std::optional<QString> optedInEvent(const Defaults& defaults);
    // The context of the captures that carry one only when the user opted in: none at all
    // when not, else appWindow() with the opted-in event.
    std::optional<CaptureContext> optInContext(const Defaults& defaults);

    struct Calendar; // the look-up's state, kept alive by a look-up in progress

private:
    Dependencies deps_;
    bool installed_ = false;
    std::shared_ptr<Calendar> calendar_;
};

} // namespace razu
