#include "app/voice/MeetingRecorder.h"

namespace razu {

void MeetingRecorder::pause() {
    if (!mixer) return;
    std::lock_guard guard(mixer->lock);
    mixer->paused = true;
}

} // namespace razu
