#include "app/voice/VoiceController.h"

#include "core/base/MainQueue.h"

namespace razu {

VoiceController::VoiceController(Notice notice, QObject* parent)
    : QObject(parent)
    , notice_(std::move(notice)) {}

void VoiceController::keyDown() {
    RAZU_ASSERT_MAIN_THREAD();
    if (notice_) notice_(unavailableText);
}

void VoiceController::keyUp() {
    RAZU_ASSERT_MAIN_THREAD();
    // No recording was started, so there is nothing to stop.
}

} // namespace razu
