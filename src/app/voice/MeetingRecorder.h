#pragma once

#include <memory>
#include <mutex>

namespace razu {

// The recorder's mixer of microphone and system audio. The microphone's thread reads
// `paused` under `lock`; clearing it under the lock resumes.
struct MixSpool {
    std::mutex lock;
    bool paused = false; // while true, microphone blocks are dropped
};

// Records a meeting's audio. Nothing records yet: `mixer` stays empty.
class MeetingRecorder {
public:
    // Present while a recording runs.
    std::shared_ptr<MixSpool> mixer;

    // Pauses the mixer of the running recording, if any.
    void pause();
};

} // namespace razu
