#include "app/voice/MeetingController.h"

#include "app/voice/VoiceTexts.h"
#include "core/base/Defaults.h"
#include "core/base/Files.h"
#include "core/base/MainQueue.h"
#include "core/base/Paths.h"
#include "core/base/SerialQueue.h"
#include "core/base/Text.h"
#include "core/settings/PreferenceKeys.h"
#include "core/voice/VoiceLanguage.h"
#include "core/voice/WAVCodec.h"
#include "platform/SpeechRecognizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace razu {

namespace {

constexpr int kSampleRate = 16000;

// The spool's samples behind a header that says how many there are: the file's own header
// may be stale (written for 0 samples when its rewrite at the end failed), so the count
// the recorder reports is what counts. Nothing when the file cannot be read.
std::optional<QByteArray> readSpool(const QString& path, qint64 sampleCount) {
    const auto bytes = files::readFile(path);
    if (!bytes || bytes->size() < 44) return std::nullopt;
    const qint64 present = (bytes->size() - 44) / 2;
    const qint64 count = std::clamp<qint64>(sampleCount, 0, present);
    return WAVEncode::header(count, kSampleRate) + bytes->mid(44, count * 2);
}

void removeFile(const QString& path) {
    if (!path.isEmpty()) QFile::remove(path);
}

QString joinNotes(const std::optional<QString>& current, const QString& added) {
    if (!current || current->isEmpty()) return added;
    return *current + QStringLiteral(" · ") + added;
}

} // namespace

MeetingController::MeetingController(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , deps_(std::move(dependencies))
    , recorder_(deps_.recorder)
    , spoolDirectory_(deps_.spoolDirectory.isEmpty() ? spoolFolder() : deps_.spoolDirectory) {
    RAZU_ASSERT_MAIN_THREAD();
    Q_ASSERT(recorder_);
    startedAt_ = deps_.clock->now();
    QPointer<MeetingController> weak(this);
    recorder_->onChunk = [weak](const ChunkWindow& window) {
        onMain([weak, window] {
            if (!weak || !weak->localTranscription_ || weak->state == State::idle) return;
            weak->queue_.enqueue(window);
            weak->pump();
        });
    };
    recorder_->onSystemAudioLost = [weak](const QString& text) {
        onMain([weak, text] {
            if (!weak) return;
            weak->note_ = QStringLiteral("system audio lost — mic only (") +
                          text::prefixCharacters(text, 60) + QStringLiteral(")");
            weak->publish();
        });
    };
    recorder_->onMicrophoneLost = [weak](const QString& text) {
        onMain([weak, text] {
            if (!weak || weak->state == State::idle || weak->state == State::finishing) return;
            const QString note =
                QStringLiteral("microphone lost — stop to save what was recorded (") +
                text::prefixCharacters(text, 60) + QStringLiteral(")");
            weak->addNote(note);
            if (weak->deps_.error) weak->deps_.error(QStringLiteral("Meeting ") + note);
            weak->publish();
        });
    };
    recorder_->onWriteFailed = [weak](const QString& text) {
        onMain([weak, text] {
            if (!weak || weak->state == State::idle) return;
            weak->addNote(QStringLiteral("audio write failed — part of the meeting is missing (") +
                          text::prefixCharacters(text, 60) + QStringLiteral(")"));
            weak->publish();
        });
    };
}

MeetingController::~MeetingController() {
    // The recorder may outlive the controller in a task; it calls nothing of ours then.
    recorder_->onChunk = nullptr;
    recorder_->onSystemAudioLost = nullptr;
    recorder_->onMicrophoneLost = nullptr;
    recorder_->onWriteFailed = nullptr;
}

QString MeetingController::spoolFolder() {
    return paths::applicationSupport() + QStringLiteral("/meetings");
}

Defaults& MeetingController::defaults() const {
    return deps_.defaults ? *deps_.defaults : Defaults::standard();
}

void MeetingController::record() {
    RAZU_ASSERT_MAIN_THREAD();
    if (state != State::idle) return;
    state = State::starting;
    startedAt_ = deps_.clock->now();
    fold_ = {};
    queue_ = {};
    onDecodeIdle_ = nullptr;
    note_.reset();
    title.clear();
    windowsDecoded_ = 0;
    windowsFailed_ = 0;

    const bool ready = modelReady && modelReady();
    localTranscription_ =
        ready && meetingTranscribe::parse(defaults().string(PreferenceKeys::meetingTranscribe)) !=
                     MeetingTranscribeSetting::server;
    if (localTranscription_) {
        // Loads the model while the recorder starts, so the first window does not wait.
        if (engine)
            if (const auto speech = engine())
                speech->ensureLoaded([](std::optional<VoiceError>) {});
    } else {
        note_ = serverNote;
    }
    publish();

    QPointer<MeetingController> weak(this);
    const quint64 attempt = ++startAttempt_;
    // The answer hops to the main queue, behind whatever the recorder queued while it
    // started (a lost system audio note comes before the mic-only one). Only the answer to
    // the latest record counts: an earlier start, stopped before it answered, has been
    // taken over by this one.
    recorder_->start(spoolDirectory_, [weak, attempt](std::optional<VoiceError> error) {
        onMain([weak, error, attempt] {
            if (!weak || weak->startAttempt_ != attempt) return;
            if (!error)
                weak->started();
            else if (error->kind == VoiceError::Kind::permissionDenied)
                weak->abort(VoiceTexts::microphoneDenied);
            else
                weak->abort(QStringLiteral("Meeting capture failed: ") + error->description());
        });
    });
}

void MeetingController::started() {
    RAZU_ASSERT_MAIN_THREAD();
    if (state != State::starting) {
        // Stopped while the recorder was starting: the short spool it closes stays in the
        // meetings folder.
        recorder_->stop();
        state = State::idle;
        publish();
        return;
    }
    state = State::recording;
    if (recorder_->source() == MeetingMeta::sourceMic) note_ = joinNotes(note_, micOnlyNote);
    startTicker();
    publish();
}

void MeetingController::abort(const QString& text) {
    RAZU_ASSERT_MAIN_THREAD();
    recorder_->stop();
    state = State::idle;
    stopTicker();
    if (deps_.error) deps_.error(text);
    publish();
}

void MeetingController::togglePause() {
    RAZU_ASSERT_MAIN_THREAD();
    switch (state) {
    case State::recording:
        recorder_->pause();
        state = State::paused;
        break;
    case State::paused:
        recorder_->resume();
        state = State::recording;
        break;
    default:
        return;
    }
    publish();
}

void MeetingController::stop() {
    RAZU_ASSERT_MAIN_THREAD();
    switch (state) {
    case State::recording:
    case State::paused: {
        state = State::finishing;
        note_ = finishingNote;
        stopTicker();
        publish();
        // The tail window goes to onChunk while the recorder stops; its hop to the main
        // queue is ahead of this one, so the hand-off waits for it.
        auto result = recorder_->stop();
        QPointer<MeetingController> weak(this);
        onMain([weak, result = std::move(result)] {
            if (weak) weak->finish(result);
        });
        break;
    }
    case State::starting:
        state = State::idle;
        publish();
        break;
    case State::idle:
    case State::finishing:
        break;
    }
}

void MeetingController::finish(const std::optional<MeetingRecording::Result>& result) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!result) {
        state = State::idle;
        publish();
        return;
    }
    if (result->headerError && deps_.error)
        deps_.error(QStringLiteral("Meeting audio header could not be written (") +
                    *result->headerError +
                    QStringLiteral(") — the audio is read by its sample count"));
    HandOff next{*result, std::nullopt};
    if (vocabulary) next.vocabulary = vocabulary->compiled();
    if (queue_.isBusy()) {
        QPointer<MeetingController> weak(this);
        onDecodeIdle_ = [weak, next] {
            if (weak) weak->handOff(next);
        };
        pump();
    } else {
        handOff(next);
    }
}

void MeetingController::handOff(const HandOff& handOff) {
    RAZU_ASSERT_MAIN_THREAD();
    const MeetingRecording::Result& result = handOff.result;
    MeetingMeta meta;
    meta.title = text::fullTrim(title);
    meta.startedAt = startedAt_;
    meta.endedAt = deps_.clock->now();
    meta.durationSec =
        std::round(double(result.sampleCount) / kSampleRate * 10) / 10; // half away from zero
    meta.source = result.source;

    // Every window failed to read or to decode: an empty transcript would read as a silent
    // meeting, so the server transcribes it instead.
    if (localTranscription_ && windowsFailed_ > 0 && windowsDecoded_ == 0) {
        localTranscription_ = false;
        note_ = serverNote;
        publish();
    }
    std::optional<MeetingTranscript> transcript;
    if (localTranscription_) {
        MeetingTranscript built = fold_.transcript();
        if (handOff.vocabulary)
            for (MeetingSegment& segment : built.segments)
                segment.t = handOff.vocabulary->apply(segment.t);
        transcript = std::move(built);
    }

    const QString spoolFile = result.spool;
    const QFileInfo info(spoolFile);
    const QString m4a = info.path() + QLatin1Char('/') + info.completeBaseName() + ".m4a";
    const qint64 sampleCount = result.sampleCount;

    QPointer<MeetingController> weak(this);
    auto encoded = [weak, meta, transcript, spoolFile, m4a,
                    sampleCount](std::optional<QString> encodeError) {
        runOnGlobalQueue([weak, meta, transcript, spoolFile, m4a, sampleCount, encodeError] {
            std::optional<Audio> audio;
            if (!encodeError) {
                const auto bytes = files::readFile(m4a);
                if (bytes && !bytes->isEmpty())
                    audio =
                        Audio{*bytes, QStringLiteral("audio/mp4"), QStringLiteral("meeting.m4a")};
            }
            if (!audio)
                if (const auto wav = readSpool(spoolFile, sampleCount))
                    audio = Audio{*wav, QStringLiteral("audio/wav"), QStringLiteral("meeting.wav")};
            onMain([=] {
                if (weak)
                    weak->journal(audio, meta, transcript, spoolFile, m4a, encodeError,
                                  sampleCount);
            });
        });
    };
    if (deps_.encoder)
        deps_.encoder->encodeM4A(spoolFile, sampleCount, m4a, std::move(encoded));
    else
        encoded(QStringLiteral("no encoder"));
}

void MeetingController::journal(const std::optional<Audio>& audio, const MeetingMeta& meta,
                                const std::optional<MeetingTranscript>& transcript,
                                const QString& spoolFile, const QString& m4a,
                                const std::optional<QString>& encodeError, qint64 sampleCount) {
    RAZU_ASSERT_MAIN_THREAD();
    if (encodeError && deps_.error)
        deps_.error(QStringLiteral("M4A encode failed — sending the WAV instead: ") + *encodeError);
    if (audio && !audio->bytes.isEmpty()) {
        QMap<QString, QString> fields;
        fields.insert(QStringLiteral("meta"), meta.json());
        if (transcript) fields.insert(QStringLiteral("transcript"), transcript->json());
        if (spool) {
            const QString line = meta.savedLine();
            Notice ok = deps_.ok;
            spool(audio->bytes, audio->contentType, audio->fileName, fields,
                  [spoolFile, m4a, line, ok] {
                      removeFile(spoolFile);
                      removeFile(m4a);
                      if (ok) ok(line);
                  });
        }
    } else if (sampleCount <= 0) {
        if (deps_.error) deps_.error(noAudioText);
        removeFile(spoolFile);
        removeFile(m4a);
    } else {
        // Samples were recorded but could not be read back: the files may be all there is
        // of the meeting, so they stay.
        if (deps_.error)
            deps_.error(
                QStringLiteral("Meeting audio could not be read — the recording is kept in ") +
                QDir::toNativeSeparators(QFileInfo(spoolFile).path()));
    }
    state = State::idle;
    fold_ = {};
    publish();
}

void MeetingController::pump() {
    RAZU_ASSERT_MAIN_THREAD();
    const bool canDecode = engine && engine() && !recorder_->spool().isEmpty();
    const MeetingDecodeQueue::Step step = queue_.pump(canDecode);
    if (const auto* decodeStep = std::get_if<MeetingDecodeQueue::Decode>(&step)) {
        decode(decodeStep->window);
    } else if (const auto* idle = std::get_if<MeetingDecodeQueue::Idle>(&step)) {
        if (idle->dropped >= 1) {
            localTranscription_ = false;
            note_ = serverNote;
        }
        if (auto work = std::exchange(onDecodeIdle_, nullptr)) work();
    }
}

void MeetingController::decode(const ChunkWindow& window) {
    RAZU_ASSERT_MAIN_THREAD();
    const std::shared_ptr<SpeechEngine> speech = engine ? engine() : nullptr;
    const QString spoolFile = recorder_->spool();
    if (!speech || spoolFile.isEmpty()) {
        queue_.finished();
        pump();
        return;
    }
    const std::optional<VoiceLang> locale =
        VoiceLanguageSetting::parse(defaults().string(VoiceLanguageSetting::key));
    const double offset = double(window.start) / kSampleRate;
    // The engine hears no more than this of a window; the next window starts a second
    // before this one's end and hears the rest (the recorder cuts the last window to fit).
    const ChunkWindow heard{
        window.start, std::min(window.end, window.start + qint64(platform::longestSpeechSamples))};
    QPointer<MeetingController> weak(this);
    std::shared_ptr<MeetingRecording> recorder = recorder_;
    runOnGlobalQueue([weak, recorder, speech, spoolFile, heard, locale, offset] {
        std::vector<float> pcm = recorder->readPCM(spoolFile, heard);
        onMain([weak, speech, locale, offset, pcm = std::move(pcm)]() mutable {
            if (!weak) return;
            if (pcm.empty()) {
                weak->decoded(offset, std::nullopt);
                return;
            }
            speech->transcribeSegments(
                std::move(pcm), locale, VoiceLang::en,
                [weak, offset](std::variant<SpeechEngine::Segments, VoiceError> outcome) {
                    if (!weak) return;
                    if (auto* segments = std::get_if<SpeechEngine::Segments>(&outcome))
                        weak->decoded(offset, std::move(*segments));
                    else
                        weak->decoded(offset, std::nullopt);
                });
        });
    });
}

void MeetingController::decoded(double offset, std::optional<SpeechEngine::Segments> segments) {
    RAZU_ASSERT_MAIN_THREAD();
    if (segments) {
        ++windowsDecoded_;
        fold_.fold(QList<MeetingSegment>(segments->segments.begin(), segments->segments.end()),
                   offset, voiceLang::rawValue(segments->lang), segments->timed);
    } else {
        ++windowsFailed_;
        fold_.fold({}, offset, std::nullopt);
    }
    queue_.finished();
    publish();
    pump();
}

void MeetingController::publish() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!onChange) return;
    if (state == State::idle) {
        onChange(std::nullopt);
        return;
    }
    MeetingStripState strip;
    strip.elapsed = double(recorder_->written()) / kSampleRate;
    strip.paused = state == State::paused;
    strip.caption = fold_.caption();
    strip.note = note_;
    onChange(strip);
}

void MeetingController::startTicker() {
    stopTicker();
    ticking_ = true;
    const quint64 generation = tickerGeneration_;
    QPointer<MeetingController> weak(this);
    deps_.scheduler->after(1.0, [weak, generation] {
        onMainNow([weak, generation] {
            if (!weak || !weak->ticking_ || weak->tickerGeneration_ != generation) return;
            weak->publish();
            weak->startTicker();
        });
    });
}

void MeetingController::stopTicker() {
    ticking_ = false;
    ++tickerGeneration_;
}

void MeetingController::addNote(const QString& text) {
    note_ = joinNotes(note_, text);
}

} // namespace razu
