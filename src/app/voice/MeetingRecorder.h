#pragma once

#include "app/voice/VoiceAudio.h"
#include "core/voice/MixSpool.h"
#include "platform/AudioCapture.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace razu {

// Records a meeting: the microphone always, and what the computer plays when the sound
// server offers it (the monitor of the default output). Both are mixed into one 16000 Hz
// mono WAV spool in the given folder ("meeting-<UUID>.wav", 0600), cut into decode windows
// as it grows. The microphone is the clock: the file grows only by microphone blocks.
// The callbacks (`onChunk`, `onSystemAudioLost`, `onMicrophoneLost`,
// `onWriteFailed`) are taken at each start.
// Main thread, except `readPCM`.
class MeetingRecorder final : public MeetingRecording {
public:
    // capture: the sound server's record streams; none = the desktop's (libpulse).
    explicit MeetingRecorder(std::shared_ptr<platform::AudioCapture> capture = {});
    ~MeetingRecorder() override;
    MeetingRecorder(const MeetingRecorder&) = delete;
    MeetingRecorder& operator=(const MeetingRecorder&) = delete;

    void start(const QString& spoolDirectory,
               std::function<void(std::optional<VoiceError>)> done) override;
    std::optional<Result> stop() override;
    void pause() override;
    void resume() override;
    qint64 written() const override;
    bool running() const override;
    QString source() const override;
    QString spool() const override;
    void addMicSink(const QUuid& id, MicSink sink) override;
    void removeMicSink(const QUuid& id) override;
    std::vector<float> readPCM(const QString& spool, const ChunkWindow& window) const override;

    // The error of a microphone that could not start, as the voice features word it.
    static VoiceError micError(const platform::AudioCaptureError& error);

private:
    using Stream = std::shared_ptr<platform::AudioCaptureStream>;

    void micStarted(const std::shared_ptr<MixSpool>& mixer, platform::AudioCapture::Started started,
                    std::function<void(std::optional<VoiceError>)> done);
    void systemStarted(const std::shared_ptr<MixSpool>& mixer,
                       platform::AudioCapture::Started started,
                       std::function<void(std::optional<VoiceError>)> done);
    // Answers the start that finished, then the starts that came while it ran.
    void answer(const std::function<void(std::optional<VoiceError>)>& done,
                const std::optional<VoiceError>& error);

    std::shared_ptr<platform::AudioCapture> capture_;
    // Gone with the recorder: a start finishing later finds it expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<MixSpool> mixer_;
    Stream micStream_;
    Stream systemStream_;
    std::atomic<bool> running_ = false;
    bool starting_ = false;
    // Starts asked for while one was under way; they share its outcome.
    std::vector<std::function<void(std::optional<VoiceError>)>> waiting_;
    QString source_ = MeetingMeta::sourceMic;
    QString spool_;
};

} // namespace razu
