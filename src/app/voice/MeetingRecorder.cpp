#include "app/voice/MeetingRecorder.h"

#include "core/base/Files.h"
#include "core/base/Log.h"
#include "core/base/MainQueue.h"
#include "core/base/SerialQueue.h"
#include "platform/SpeechRecognizer.h"
#include "platform/linux/PulseAudioCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace razu {

namespace {

// 30-second windows with a second of overlap. The engine is given 29.4 s of each
// (MeetingController::decode), the next window hears the rest again, and the tail is cut
// into windows of what the engine is given.
MeetingChunker meetingChunker() {
    return MeetingChunker(MeetingMix::sampleRate, 30, 1, 0.5,
                          double(platform::longestSpeechSamples) / MeetingMix::sampleRate);
}

// The stream of a successful start, shared so that it fits in a copyable callback.
std::shared_ptr<platform::AudioCaptureStream> takeStream(platform::AudioCapture::Started& started) {
    auto* stream = std::get_if<std::unique_ptr<platform::AudioCaptureStream>>(&started);
    return stream ? std::shared_ptr<platform::AudioCaptureStream>(std::move(*stream)) : nullptr;
}

} // namespace

MeetingRecorder::MeetingRecorder(std::shared_ptr<platform::AudioCapture> capture)
    : capture_(capture ? std::move(capture) : std::make_shared<platform::PulseAudioCapture>()) {}

MeetingRecorder::~MeetingRecorder() {
    if (micStream_) micStream_->stop();
    if (systemStream_) systemStream_->stop();
    // The spool stays, closed with a header for what it holds.
    if (mixer_) mixer_->finish();
}

VoiceError MeetingRecorder::micError(const platform::AudioCaptureError& error) {
    using Kind = platform::AudioCaptureError::Kind;
    switch (error.kind) {
    case Kind::denied:
        return VoiceError::permissionDenied();
    case Kind::unavailable:
        return VoiceError::engineFailed(QStringLiteral("no usable mic input (%1)").arg(error.text));
    case Kind::failed:
        break;
    }
    return VoiceError::engineFailed(error.text);
}

void MeetingRecorder::start(const QString& spoolDirectory,
                            std::function<void(std::optional<VoiceError>)> done) {
    RAZU_ASSERT_MAIN_THREAD();
    const auto reply = [done](std::optional<VoiceError> error) {
        onMain([done, error] {
            if (done) done(error);
        });
    };
    // A start under way answers every caller once it is done: a recording that has not
    // begun yet is not reported as running.
    if (starting_) {
        waiting_.push_back(std::move(done));
        return;
    }
    if (running_) return reply(std::nullopt);

    QString error;
    if (!files::makePrivateDirectory(spoolDirectory, &error))
        return reply(VoiceError::engineFailed(error));
    const QString path =
        QDir(spoolDirectory)
            .filePath(QStringLiteral("meeting-%1.wav")
                          .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    auto made = MixSpool::create(path, meetingChunker());
    if (auto* failure = std::get_if<QString>(&made))
        return reply(VoiceError::engineFailed(
            QStringLiteral("cannot make %1: %2").arg(QFileInfo(path).fileName(), *failure)));
    auto mixer = std::get<std::shared_ptr<MixSpool>>(std::move(made));
    mixer->setOnChunk(onChunk);
    if (onWriteFailed) {
        mixer->setOnWriteFailed(
            [report = onWriteFailed, name = QFileInfo(path).fileName()](const QString& reason) {
                report(QStringLiteral("cannot write %1: %2").arg(name, reason));
            });
    }
    spool_ = path;
    mixer_ = mixer;
    starting_ = true;

    runOnGlobalQueue([this, alive = std::weak_ptr<int>(alive_), capture = capture_, mixer,
                      micLost = onMicrophoneLost, done] {
        auto started = capture->start(
            platform::AudioSource::microphone,
            [mixer](const float* samples, std::size_t count) {
                mixer->processMic({samples, count});
            },
            [micLost](const QString& reason) {
                logLine(QStringLiteral("meeting microphone: ") + reason);
                if (micLost) micLost(reason);
            });
        auto shared = std::make_shared<platform::AudioCapture::Started>(std::move(started));
        onMain([this, alive, mixer, shared, done] {
            if (alive.expired()) {
                // The recorder went while the microphone started: close what was opened.
                if (auto stream = takeStream(*shared)) stream->stop();
                mixer->finish();
                return;
            }
            micStarted(mixer, std::move(*shared), done);
        });
    });
}

void MeetingRecorder::micStarted(const std::shared_ptr<MixSpool>& mixer,
                                 platform::AudioCapture::Started started,
                                 std::function<void(std::optional<VoiceError>)> done) {
    auto stream = takeStream(started);
    if (!stream) {
        const auto error = std::get<platform::AudioCaptureError>(started);
        // No microphone, no recording: nothing of it stays behind.
        mixer->setOnChunk({});
        mixer->finish();
        QFile::remove(mixer->file());
        if (mixer_ == mixer) {
            mixer_.reset();
            spool_.clear();
        }
        starting_ = false;
        answer(done, micError(error));
        return;
    }
    micStream_ = stream;
    source_ = MeetingMeta::sourceMic;
    running_ = true;

    std::function<void(const QString&)> lost = onSystemAudioLost;
    runOnGlobalQueue(
        [this, alive = std::weak_ptr<int>(alive_), capture = capture_, mixer, lost, done] {
            auto started = capture->start(
                platform::AudioSource::systemAudio,
                [mixer](const float* samples, std::size_t count) {
                    mixer->processSystem({samples, count});
                },
                [lost](const QString& reason) {
                    if (lost) lost(reason);
                });
            auto shared = std::make_shared<platform::AudioCapture::Started>(std::move(started));
            onMain([this, alive, mixer, shared, done] {
                if (alive.expired()) {
                    if (auto stream = takeStream(*shared)) stream->stop();
                    return;
                }
                systemStarted(mixer, std::move(*shared), done);
            });
        });
}

void MeetingRecorder::systemStarted(const std::shared_ptr<MixSpool>& mixer,
                                    platform::AudioCapture::Started started,
                                    std::function<void(std::optional<VoiceError>)> done) {
    starting_ = false;
    auto stream = takeStream(started);
    if (mixer_ != mixer || !running_) {
        // Stopped while system audio was starting.
        if (stream) stream->stop();
    } else if (stream) {
        systemStream_ = stream;
        source_ = MeetingMeta::sourceMixed;
    } else if (onSystemAudioLost) {
        // The meeting goes on with the microphone alone.
        onSystemAudioLost(std::get<platform::AudioCaptureError>(started).text);
    }
    answer(done, std::nullopt);
}

void MeetingRecorder::answer(const std::function<void(std::optional<VoiceError>)>& done,
                             const std::optional<VoiceError>& error) {
    std::vector<std::function<void(std::optional<VoiceError>)>> waiting;
    waiting.swap(waiting_);
    if (done) done(error);
    for (const auto& next : waiting)
        if (next) next(error);
}

std::optional<MeetingRecording::Result> MeetingRecorder::stop() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!running_ || !mixer_) return std::nullopt;
    running_ = false;
    // Once the streams have stopped no block comes any more.
    if (micStream_) micStream_->stop();
    micStream_.reset();
    if (systemStream_) systemStream_->stop();
    systemStream_.reset();
    const auto finished = mixer_->finish();
    mixer_.reset();
    return Result{finished.file, finished.written, source_, finished.headerError};
}

void MeetingRecorder::pause() {
    if (mixer_) mixer_->pause();
}

void MeetingRecorder::resume() {
    if (mixer_) mixer_->resume();
}

qint64 MeetingRecorder::written() const {
    return mixer_ ? mixer_->written() : 0;
}

bool MeetingRecorder::running() const {
    return running_;
}

QString MeetingRecorder::source() const {
    return source_;
}

QString MeetingRecorder::spool() const {
    return spool_;
}

void MeetingRecorder::addMicSink(const QUuid& id, MicSink sink) {
    if (mixer_) mixer_->addSink(id, std::move(sink));
}

void MeetingRecorder::removeMicSink(const QUuid& id) {
    if (mixer_) mixer_->removeSink(id);
}

std::vector<float> MeetingRecorder::readPCM(const QString& spool, const ChunkWindow& window) const {
    return MixSpool::readPCM(spool, window);
}

} // namespace razu
