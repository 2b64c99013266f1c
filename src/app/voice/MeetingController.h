#pragma once

#include "app/voice/SpeechEngine.h"
#include "app/voice/VoiceAudio.h"
#include "app/voice/VoiceVocabularyStore.h"
#include "core/base/Time.h"
#include "core/voice/Meeting.h"
#include "core/voice/MeetingDecodeQueue.h"
#include "core/voice/MeetingStrip.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace razu {

class Defaults;

// Runs one meeting at a time: starts the recorder, decides whether the meeting is
// transcribed here or left to the server, decodes the recorder's windows one at a time into
// a live transcript, publishes the strip once a second and after every change, and at the
// end encodes the audio and hands it with its meta data and transcript to the outbox. The
// local files go once the outbox holds the meeting. Main thread only.
class MeetingController : public QObject {
    Q_OBJECT
public:
    using State = MeetingState;
    // Tells the user something (a notification).
    using Notice = std::function<void(const QString& text)>;
    // Hands a finished meeting to the outbox: audio, content type, file name, form fields,
    // and what to run once it is stored (never run when it could not be stored).
    using Spool = std::function<void(const QByteArray& audio, const QString& contentType,
                                     const QString& fileName, const QMap<QString, QString>& fields,
                                     std::function<void()> done)>;

    struct Dependencies {
        std::shared_ptr<MeetingRecording> recorder;
        std::shared_ptr<MeetingEncoding> encoder;
        Notice error;                 // "Brisquel — problem"
        Notice ok;                    // "Brisquel"
        Defaults* defaults = nullptr; // null: the standard user defaults
        Clock* clock = &systemClock();
        Scheduler* scheduler = &globalScheduler();
        QString spoolDirectory; // empty: Application Support's "meetings"
    };

    static inline const QString serverNote = QStringLiteral("transcribing on the server");
    static inline const QString finishingNote = QStringLiteral("finishing…");
    static inline const QString micOnlyNote =
        QStringLiteral("mic only — system audio is not available");
    static inline const QString noAudioText =
        QStringLiteral("Meeting recording produced no audio — nothing saved");

    explicit MeetingController(Dependencies dependencies, QObject* parent = nullptr);
    ~MeetingController() override;

    // Application Support's "meetings" folder, where recordings are spooled.
    static QString spoolFolder();

    State state = State::idle;
    // Whatever the user typed in the hub's meeting strip.
    QString title;
    std::shared_ptr<VoiceVocabularyStore> vocabulary;

    // The strip to show; nothing while idle.
    std::function<void(const std::optional<MeetingStripState>&)> onChange;
    Spool spool;
    // The speech engine shared with voice notes.
    std::function<std::shared_ptr<SpeechEngine>()> engine;
    // Whether the chosen speech model is on disk.
    std::function<bool()> modelReady;

    // The one recorder, whose microphone a voice note shares during a meeting.
    MeetingRecording& recorder() const { return *recorder_; }
    const QString& spoolDirectory() const { return spoolDirectory_; }
    const std::optional<QString>& note() const { return note_; }
    bool localTranscription() const { return localTranscription_; }
    const MeetingTranscriptFold& fold() const { return fold_; }

    // Starts a meeting; only from idle.
    void record();
    // Ends a recording, or cancels a start in progress.
    void stop();
    // Pauses a recording meeting or resumes a paused one.
    void togglePause();
    // Tells onChange where the meeting stands.
    void publish();

private:
    struct Audio {
        QByteArray bytes;
        QString contentType;
        QString fileName;
    };
    struct HandOff {
        MeetingRecording::Result result;
        std::optional<CompiledVocabulary> vocabulary;
    };

    void started();
    void abort(const QString& text);
    void finish(const std::optional<MeetingRecording::Result>& result);
    void handOff(const HandOff& handOff);
    void pump();
    void decode(const ChunkWindow& window);
    void decoded(double offset, std::optional<SpeechEngine::Segments> segments);
    void journal(const std::optional<Audio>& audio, const MeetingMeta& meta,
                 const std::optional<MeetingTranscript>& transcript, const QString& spoolFile,
                 const QString& m4a, const std::optional<QString>& encodeError, qint64 sampleCount);
    void startTicker();
    void stopTicker();
    void addNote(const QString& text);
    Defaults& defaults() const;

    Dependencies deps_;
    std::shared_ptr<MeetingRecording> recorder_;
    QString spoolDirectory_;
    QDateTime startedAt_;
    MeetingTranscriptFold fold_;
    MeetingDecodeQueue queue_;
    std::function<void()> onDecodeIdle_;
    bool localTranscription_ = false;
    std::optional<QString> note_;
    // Windows of this meeting that gave a transcript, and those that failed to read or to
    // decode.
    int windowsDecoded_ = 0;
    int windowsFailed_ = 0;
    // Counts the records: a recorder's answer to an earlier one is stale.
    quint64 startAttempt_ = 0;
    // Bumped to stop the ticker: a tick of an older generation does nothing.
    quint64 tickerGeneration_ = 0;
    bool ticking_ = false;
};

} // namespace razu
