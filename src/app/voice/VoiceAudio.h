#pragma once

#include "app/voice/SpeechEngine.h"
#include "core/voice/Meeting.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace razu {

// What the meeting controller asks of the meeting recorder. `MeetingRecorder` is the real
// one; tests give the controller a fake. Main thread unless a member says otherwise.
class MeetingRecording {
public:
    struct Result {
        QString spool;
        qint64 sampleCount = 0;
        QString source;
        // Set when the spool's header could not be rewritten at the end: the file then
        // says it holds fewer samples than it does; read it by `sampleCount`.
        std::optional<QString> headerError;
    };
    using MicSink = std::function<void(const std::vector<float>& samples)>;

    virtual ~MeetingRecording() = default;

    // Every decode window, on the recorder's audio thread.
    std::function<void(const ChunkWindow& window)> onChunk;
    // System audio could not start or stopped; any thread.
    std::function<void(const QString& text)> onSystemAudioLost;
    // The microphone stopped delivering (unplugged, server gone); nothing more is recorded.
    // Any thread, at most once per recording.
    std::function<void(const QString& text)> onMicrophoneLost;
    // A block could not be written to the spool (the recording goes on); any thread, at
    // most once per recording.
    std::function<void(const QString& text)> onWriteFailed;

    // Starts a recording spooled into `spoolDirectory`; `done` runs on the main thread
    // (no error = recording). Does nothing (and reports success) while running; a start
    // asked for while another is under way gets that one's outcome once it is known.
    virtual void start(const QString& spoolDirectory,
                       std::function<void(std::optional<VoiceError>)> done) = 0;
    // Ends the recording: the tail windows have gone to `onChunk` and the header is written
    // (or `headerError` says why not). Nothing when no recording runs.
    virtual std::optional<Result> stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Samples written so far (paused time excluded); 0 without a recording.
    virtual qint64 written() const = 0;
    virtual bool running() const = 0;
    // "mic" or "mic+system".
    virtual QString source() const = 0;
    // The spool file of the current or last recording.
    virtual QString spool() const = 0;
    // Microphone listeners of the running recording (blocks on the audio thread). Without a
    // recording they do nothing.
    virtual void addMicSink(const QUuid& id, MicSink sink) = 0;
    virtual void removeMicSink(const QUuid& id) = 0;
    // A window's samples from a spool file (16-bit PCM after the 44-byte header); empty on
    // any failure. Any thread.
    virtual std::vector<float> readPCM(const QString& spool, const ChunkWindow& window) const = 0;
};

// What the voice note controller asks of the voice recorder.
class VoiceRecording {
public:
    virtual ~VoiceRecording() = default;
    // Starts the microphone; `onLevel` (0...1) runs on the audio thread; `done` on the main
    // thread. A stop before the start finished leaves the microphone closed.
    virtual void start(std::function<void(float level)> onLevel,
                       std::function<void(std::optional<VoiceError>)> done) = 0;
    // Everything heard since the start, 16 kHz mono; empty when nothing ran.
    virtual std::vector<float> stop() = 0;
};

// Turns a closed WAV spool into AAC in an M4A file.
class MeetingEncoding {
public:
    virtual ~MeetingEncoding() = default;
    // Reads `sampleCount` samples of the spool (whatever its header says) and writes
    // `target`; `done` runs on the main thread with the failure's text, or nothing.
    virtual void encodeM4A(const QString& spool, qint64 sampleCount, const QString& target,
                           std::function<void(std::optional<QString> error)> done) = 0;
};

} // namespace razu
