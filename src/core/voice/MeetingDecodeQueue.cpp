#include "core/voice/MeetingDecodeQueue.h"

namespace razu {

void MeetingDecodeQueue::enqueue(const ChunkWindow& window) {
    pending_.append(window);
}

MeetingDecodeQueue::Step MeetingDecodeQueue::pump(bool canDecode) {
    if (decoding_) return Busy{};
    if (pending_.isEmpty()) return Idle{0};
    if (canDecode) {
        decoding_ = true;
        return Decode{pending_.takeFirst()};
    }
    const qsizetype dropped = pending_.size();
    pending_.clear();
    return Idle{dropped};
}

void MeetingDecodeQueue::finished() {
    decoding_ = false;
}

bool MeetingDecodeQueue::isBusy() const {
    return decoding_ || !pending_.isEmpty();
}

} // namespace razu
