#pragma once

#include "core/voice/Meeting.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace razu {

// The pure steps of mixing a meeting: the microphone is the clock, system audio is added
// into its blocks as far as there is any, and at most one second of system audio waits.
namespace MeetingMix {

inline constexpr int sampleRate = 16000;
inline constexpr std::size_t systemBacklog = 16000;

// Adds the first samples of `system` into `mic`, clamping each sum to [-1, 1]; gives how
// many system samples were used (the shorter of the two lengths).
std::size_t mixInto(std::span<float> mic, std::span<const float> system);

// Appends to the backlog and keeps only its newest `systemBacklog` samples.
void queueSystem(std::vector<float>& backlog, std::span<const float> samples);

} // namespace MeetingMix

// The spool file as the mixer writes it. Offsets are bytes from the start of the file.
class SpoolFile {
public:
    virtual ~SpoolFile() = default;
    // Writes all the bytes at the offset; the reason when it could not.
    virtual std::optional<QString> writeAt(qint64 offset, const QByteArray& bytes) = 0;
    virtual std::optional<QString> truncate(qint64 size) = 0;
    virtual std::optional<QString> close() = 0;

    // Creates (or replaces) a file readable by its owner only (0600).
    static std::variant<std::unique_ptr<SpoolFile>, QString> create(const QString& path);
};

// Mixes the microphone with system audio into a growing 16-bit WAV spool, and announces
// decode windows over it. Every block is in the file before a window that covers it is
// announced, so a reader may read any announced window while the file still grows.
// Thread-safe: microphone and system blocks come on the capture threads, the rest from the
// owner. Sinks and callbacks are called after the lock is released.
class MixSpool {
public:
    using Sink = std::function<void(const std::vector<float>& samples)>;

    struct Finished {
        QString file;
        qint64 written = 0;
        // Why the header could not be rewritten (or the file not closed): the header then
        // says fewer samples than the file holds.
        std::optional<QString> headerError;
    };

    // Writes the header for no samples as the whole file. The reason when the file cannot
    // be made.
    static std::variant<std::shared_ptr<MixSpool>, QString> create(const QString& path,
                                                                   MeetingChunker chunker);
    MixSpool(QString path, std::unique_ptr<SpoolFile> file, MeetingChunker chunker);

    // Every decode window; on the microphone's thread (the tail on the thread that finishes).
    void setOnChunk(std::function<void(const ChunkWindow&)> onChunk);
    // A block could not be written; once per spool, with the reason. The block is dropped
    // (not counted, no window covers it) and the next blocks are written in its place.
    void setOnWriteFailed(std::function<void(const QString& reason)> onWriteFailed);

    // One block of microphone samples: the sinks hear it (paused or not), then, unless
    // paused, it is mixed with waiting system audio, written and counted.
    void processMic(std::span<const float> samples);
    // System audio waiting to be mixed; dropped while paused.
    void processSystem(std::span<const float> samples);

    void pause();
    void resume();
    bool paused() const;
    qint64 written() const;
    // Waiting system samples (for tests and diagnostics).
    std::size_t systemQueued() const;

    void addSink(const QUuid& id, Sink sink);
    void removeSink(const QUuid& id);

    // Ends the spool: no block is taken afterwards; the tail windows go to onChunk, the
    // header is rewritten for the written count and the file closed. A second call gives the
    // same file and count and touches nothing.
    Finished finish();

    const QString& file() const { return path_; }

    // The samples of a window of a spool file (16-bit PCM after the 44-byte header); empty
    // when the file cannot be opened or read, fewer at the end of the file.
    static std::vector<float> readPCM(const QString& spool, const ChunkWindow& window);

private:
    const QString path_;
    mutable std::mutex lock_;
    std::unique_ptr<SpoolFile> handle_;
    MeetingChunker chunker_;
    std::vector<float> system_;
    QHash<QUuid, Sink> sinks_;
    qint64 written_ = 0;
    bool paused_ = false;
    bool finished_ = false;
    bool writeFailed_ = false;
    std::optional<QString> headerError_;
    std::function<void(const ChunkWindow&)> onChunk_;
    std::function<void(const QString&)> onWriteFailed_;
};

} // namespace razu
