#pragma once

#include "app/voice/VoiceEngine.h"
#include "app/voice/VoiceVocabularyStore.h"
#include "core/base/Paths.h"

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace razu {

class MeetingRecorder;

// Hold-to-talk voice notes. Recording, transcription and the stage panel do not exist yet:
// a press tells the user so through the notice and nothing else happens. Main thread only.
class VoiceController : public QObject {
    Q_OBJECT
public:
    static inline const QString unavailableText =
        QStringLiteral("Voice notes are not available yet");

    // Tells the user something (a notification).
    using Notice = std::function<void(const QString& text)>;

    explicit VoiceController(Notice notice, QObject* parent = nullptr);

    // The speech engine shared with meetings; built on first use by whoever needs it.
    std::shared_ptr<VoiceEngine> engine;
    std::shared_ptr<VoiceVocabularyStore> vocabulary =
        std::make_shared<VoiceVocabularyStore>(paths::applicationSupport());

    // A note to send: its WAV bytes and the text the user left. Never called yet.
    std::function<void(const QByteArray& wav, const QString& text)> onCommit;
    // The chosen model became present or absent.
    std::function<void()> onReadinessChange;
    // Where the recording indicator goes, in screen coordinates.
    std::function<std::optional<QRect>()> hudAnchor;
    std::function<void()> openSettings;
    // The recorder of a running meeting, whose microphone a note would share.
    std::function<MeetingRecorder*()> meetingRecorder;

    // The hold-to-talk key went down / came up.
    void keyDown();
    void keyUp();

private:
    Notice notice_;
};

} // namespace razu
