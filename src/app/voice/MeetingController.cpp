#include "app/voice/MeetingController.h"

#include "core/base/MainQueue.h"
#include "core/base/Paths.h"

namespace razu {

MeetingController::MeetingController(Notice notice, QObject* parent)
    : QObject(parent)
    , notice_(std::move(notice)) {}

QString MeetingController::spoolFolder() {
    return paths::applicationSupport() + QStringLiteral("/meetings");
}

void MeetingController::record() {
    RAZU_ASSERT_MAIN_THREAD();
    if (state != State::idle) return;
    if (notice_) notice_(unavailableText);
}

void MeetingController::stop() {
    RAZU_ASSERT_MAIN_THREAD();
    switch (state) {
    case State::recording:
    case State::paused:
        // Nothing was recorded, so finishing has nothing to hand off and ends at once.
        state = State::finishing;
        publish();
        state = State::idle;
        publish();
        break;
    case State::starting:
        state = State::idle;
        publish();
        break;
    case State::idle:
    case State::finishing:
        break;
    }
}

void MeetingController::publish() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!onChange) return;
    if (state == State::idle) {
        onChange(std::nullopt);
        return;
    }
    MeetingStripState strip;
    strip.paused = state == State::paused;
    onChange(strip);
}

} // namespace razu
