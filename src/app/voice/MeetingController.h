#pragma once

#include "app/voice/MeetingRecorder.h"
#include "app/voice/VoiceEngine.h"
#include "app/voice/VoiceVocabularyStore.h"
#include "core/voice/MeetingStrip.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace razu {

// Meeting recordings. Recording does not exist yet: asking for one tells the user so
// through the notice and the controller stays idle. Main thread only.
class MeetingController : public QObject {
    Q_OBJECT
public:
    using State = MeetingState;

    static inline const QString unavailableText =
        QStringLiteral("Meeting recording is not available yet");

    // Tells the user something (a notification).
    using Notice = std::function<void(const QString& text)>;
    // Hands a finished meeting to the outbox: audio, content type, file name, form fields,
    // and what to run once it is stored.
    using Spool = std::function<void(const QByteArray& audio, const QString& contentType,
                                     const QString& fileName, const QMap<QString, QString>& fields,
                                     std::function<void()> done)>;

    explicit MeetingController(Notice notice, QObject* parent = nullptr);

    // Application Support's "meetings" folder, where recordings are spooled.
    static QString spoolFolder();

    State state = State::idle;
    QString title;
    MeetingRecorder recorder;
    std::shared_ptr<VoiceVocabularyStore> vocabulary;

    // The strip to show; nothing while idle.
    std::function<void(const std::optional<MeetingStripState>&)> onChange;
    Spool spool;
    std::function<std::shared_ptr<VoiceEngine>()> engine;
    std::function<bool()> modelReady;

    // Starts a meeting; only from idle.
    void record();
    // Ends a recording or a start in progress.
    void stop();
    // Tells onChange where the meeting stands.
    void publish();

private:
    Notice notice_;
};

} // namespace razu
