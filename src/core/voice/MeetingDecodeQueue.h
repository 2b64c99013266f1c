#pragma once

#include "core/voice/Meeting.h"

#include <QList>

#include <variant>

namespace razu {

// The windows of a meeting waiting for the speech engine, decoded strictly one at a time,
// oldest first. When decoding cannot go on, the whole backlog is dropped at once and
// counted, so the meeting can move to transcription on the server. Main thread only.
class MeetingDecodeQueue {
public:
    struct Decode { // decode this window now; it counts as in flight
        ChunkWindow window;
        friend bool operator==(const Decode&, const Decode&) = default;
    };
    struct Idle { // nothing in flight, nothing waiting; dropped: windows just thrown away
        qsizetype dropped = 0;
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct Busy { // a decode is in flight
        friend bool operator==(const Busy&, const Busy&) = default;
    };
    using Step = std::variant<Decode, Idle, Busy>;

    void enqueue(const ChunkWindow& window);
    // What to do now, given whether a decode could run.
    Step pump(bool canDecode);
    // The decode handed out last has ended, with or without a result.
    void finished();
    // Something is in flight or waiting.
    bool isBusy() const;

    const QList<ChunkWindow>& pending() const { return pending_; }
    bool decoding() const { return decoding_; }

    friend bool operator==(const MeetingDecodeQueue&, const MeetingDecodeQueue&) = default;

private:
    QList<ChunkWindow> pending_;
    bool decoding_ = false;
};

} // namespace razu
