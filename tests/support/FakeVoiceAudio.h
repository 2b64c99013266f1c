#pragma once

// Fakes of the meeting recorder, the voice recorder, the meeting encoder and the speech
// engine, driven step by step by the test: every asynchronous answer waits until the test
// gives it.

#include "app/voice/SpeechEngine.h"
#include "app/voice/VoiceAudio.h"
#include "core/voice/WAVCodec.h"
#include "platform/AudioCapture.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace razu::test {

// Record streams whose starts answer what the test says, with streams that remember their
// stop. The test plays blocks and losses through the callbacks a start was given. With
// holdMic set, a microphone start waits (on the caller's thread, the recorder's pool) until
// releaseMic().
class ScriptedCapture final : public platform::AudioCapture {
public:
    struct Stream final : platform::AudioCaptureStream {
        std::atomic<bool>* stopped;
        explicit Stream(std::atomic<bool>* flag)
            : stopped(flag) {}
        void stop() override { *stopped = true; }
    };

    std::optional<platform::AudioCaptureError> micError;
    std::optional<platform::AudioCaptureError> systemError;
    std::atomic<bool> micStopped = false;
    std::atomic<bool> systemStopped = false;
    std::atomic<int> micStarts = 0;
    std::mutex lock;
    Blocks mic, system;
    Lost micLost, systemLost;

    void holdMic() {
        std::lock_guard guard(gate_);
        held_ = true;
    }
    void releaseMic() {
        {
            std::lock_guard guard(gate_);
            held_ = false;
        }
        released_.notify_all();
    }

    Started start(platform::AudioSource source, Blocks blocks, Lost lost) override {
        const bool isMic = source == platform::AudioSource::microphone;
        if (isMic) {
            ++micStarts;
            std::unique_lock guard(gate_);
            // A test that forgets to release must not hang the pool for ever.
            released_.wait_for(guard, std::chrono::seconds(20), [this] { return !held_; });
        }
        std::lock_guard guard(lock);
        if (const auto& error = isMic ? micError : systemError) return *error;
        (isMic ? mic : system) = std::move(blocks);
        (isMic ? micLost : systemLost) = std::move(lost);
        return std::make_unique<Stream>(isMic ? &micStopped : &systemStopped);
    }

private:
    std::mutex gate_;
    std::condition_variable released_;
    bool held_ = false;
};

class FakeMeetingRecorder final : public MeetingRecording {
public:
    using Done = std::function<void(std::optional<VoiceError>)>;

    // What the next start says and which source it records; a start waits in pendingStart
    // until finishStart() when holdStart is set.
    bool holdStart = false;
    std::optional<VoiceError> startError;
    QString nextSource = MeetingMeta::sourceMixed;
    // Handed to onChunk inside stop(), as the real recorder hands over its tail window.
    std::optional<ChunkWindow> tail;
    std::optional<QString> headerError;
    // Samples of each window read back; empty = the read fails.
    std::function<std::vector<float>(const QString& spool, const ChunkWindow&)> pcm =
        [](const QString&, const ChunkWindow& window) {
            return std::vector<float>(std::size_t(window.count()), 0.1f);
        };

    Done pendingStart;
    QString pendingDirectory;
    int starts = 0, stops = 0, pauses = 0, resumes = 0;
    qint64 writtenCount = 0;
    bool isRunning = false;
    QString currentSource = MeetingMeta::sourceMic;
    QString spoolFile;
    mutable int reads = 0;
    std::map<QUuid, MicSink> sinks;

    void start(const QString& spoolDirectory, Done done) override {
        ++starts;
        pendingDirectory = spoolDirectory;
        if (holdStart) {
            pendingStart = std::move(done);
            return;
        }
        begin();
        done(startError);
    }
    // Lets a held start finish with startError.
    void finishStart() {
        auto done = std::exchange(pendingStart, nullptr);
        begin();
        done(startError);
    }
    std::optional<Result> stop() override {
        ++stops;
        if (!isRunning) return std::nullopt;
        isRunning = false;
        if (tail && onChunk) onChunk(*tail);
        Result result{spoolFile, writtenCount, currentSource, headerError};
        writtenCount = 0;
        return result;
    }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    qint64 written() const override { return isRunning ? writtenCount : 0; }
    bool running() const override { return isRunning; }
    QString source() const override { return currentSource; }
    QString spool() const override { return spoolFile; }
    void addMicSink(const QUuid& id, MicSink sink) override {
        if (isRunning) sinks[id] = std::move(sink);
    }
    void removeMicSink(const QUuid& id) override { sinks.erase(id); }
    std::vector<float> readPCM(const QString& spool, const ChunkWindow& window) const override {
        ++reads;
        return pcm(spool, window);
    }

    // Writes a spool of n samples (header as written at the start when staleHeader).
    void writeSpool(qint64 n, bool staleHeader = false) {
        writtenCount = n;
        QFile file(spoolFile);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(WAVEncode::header(staleHeader ? 0 : n, 16000));
        file.write(QByteArray(int(n * 2), '\x01'));
    }
    void feedMic(const std::vector<float>& block) {
        for (auto& [id, sink] : sinks)
            sink(block);
    }

private:
    void begin() {
        if (startError) return;
        isRunning = true;
        currentSource = nextSource;
        spoolFile = pendingDirectory + QStringLiteral("/meeting-%1.wav").arg(starts);
    }
};

class FakeVoiceRecorder final : public VoiceRecording {
public:
    using Done = std::function<void(std::optional<VoiceError>)>;
    int starts = 0, stops = 0;
    Done pendingStart;
    std::vector<float> take;

    void start(std::function<void(float)>, Done done) override {
        ++starts;
        pendingStart = std::move(done);
    }
    std::vector<float> stop() override {
        ++stops;
        return std::exchange(take, {});
    }
};

class FakeMeetingEncoder final : public MeetingEncoding {
public:
    struct Call {
        QString spool;
        qint64 sampleCount;
        QString target;
        std::function<void(std::optional<QString>)> done;
    };
    QList<Call> calls;

    void encodeM4A(const QString& spool, qint64 sampleCount, const QString& target,
                   std::function<void(std::optional<QString>)> done) override {
        calls.append({spool, sampleCount, target, std::move(done)});
    }
    // Writes the target (unless bytes is empty) and reports success or the error.
    void finish(const QByteArray& bytes, std::optional<QString> error = std::nullopt) {
        Call call = calls.takeFirst();
        if (!bytes.isEmpty()) {
            QFile file(call.target);
            if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        }
        call.done(error);
    }
};

class FakeSpeechEngine final : public SpeechEngine {
public:
    struct Note {
        std::vector<float> pcm;
        std::optional<VoiceLang> locale;
        std::function<void(std::variant<Text, VoiceError>)> done;
    };
    struct Window {
        std::vector<float> pcm;
        std::optional<VoiceLang> locale;
        std::function<void(std::variant<Segments, VoiceError>)> done;
    };

    QString variant;
    std::optional<VoiceError> loadError;
    bool holdLoads = false;
    int loads = 0;
    QList<std::function<void(std::optional<VoiceError>)>> pendingLoads;
    QList<Note> notes;
    QList<Window> windows;

    void ensureLoaded(std::function<void(std::optional<VoiceError>)> done) override {
        ++loads;
        if (holdLoads)
            pendingLoads.append(std::move(done));
        else
            done(loadError);
    }
    void transcribe(std::vector<float> pcm, std::optional<VoiceLang> locale, VoiceLang,
                    std::function<void(std::variant<Text, VoiceError>)> done) override {
        notes.append({std::move(pcm), locale, std::move(done)});
    }
    void transcribeSegments(std::vector<float> pcm, std::optional<VoiceLang> locale, VoiceLang,
                            std::function<void(std::variant<Segments, VoiceError>)> done) override {
        windows.append({std::move(pcm), locale, std::move(done)});
    }

    void finishWindow(std::variant<Segments, VoiceError> outcome) {
        windows.takeFirst().done(std::move(outcome));
    }
    void finishNote(std::variant<Text, VoiceError> outcome) {
        notes.takeFirst().done(std::move(outcome));
    }
};

} // namespace razu::test
