#pragma once

#include "core/voice/Meeting.h"
#include "core/voice/VoiceLanguage.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace razu {

// The error of the voice features: the engine or recorder failed (with its text), or the
// microphone was refused (no text; callers word that themselves).
struct VoiceError {
    enum class Kind { engineFailed, permissionDenied };
    Kind kind = Kind::engineFailed;
    QString text;

    static VoiceError engineFailed(QString text) { return {Kind::engineFailed, std::move(text)}; }
    static VoiceError permissionDenied() { return {Kind::permissionDenied, {}}; }
    // What a caller shows: the text of `engineFailed`.
    QString description() const {
        return kind == Kind::engineFailed ? text : QStringLiteral("microphone access denied");
    }

    friend bool operator==(const VoiceError&, const VoiceError&) = default;
};

// What voice notes and meetings ask of the speech engine. Work runs off the main thread;
// every completion runs on the main thread. Callers hold the engine through a shared_ptr.
class SpeechEngine {
public:
    struct Text {
        QString text;
        VoiceLang lang = VoiceLang::en;
    };
    struct Segments {
        std::vector<MeetingSegment> segments;
        VoiceLang lang = VoiceLang::en;
        // False when the model did not place the words in time: each result is then one
        // segment over the whole audio.
        bool timed = true;
    };

    virtual ~SpeechEngine() = default;

    // Downloads the model if needed and loads it; no error means loaded.
    virtual void ensureLoaded(std::function<void(std::optional<VoiceError>)> done) = 0;
    // One joined, cleaned text of audio of any length (a voice note). `locale` absent =
    // detect, else `fallback`.
    virtual void transcribe(std::vector<float> pcm, std::optional<VoiceLang> locale,
                            VoiceLang fallback,
                            std::function<void(std::variant<Text, VoiceError>)> done) = 0;
    // Timed segments relative to the first sample, cleaned, empty ones dropped (a meeting
    // window; the engine hears at most platform::longestSpeechSamples of it).
    virtual void
    transcribeSegments(std::vector<float> pcm, std::optional<VoiceLang> locale, VoiceLang fallback,
                       std::function<void(std::variant<Segments, VoiceError>)> done) = 0;
};

} // namespace razu
