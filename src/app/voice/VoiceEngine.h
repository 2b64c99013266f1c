#pragma once

#include "app/voice/ModelDownloads.h"
#include "app/voice/SpeechEngine.h"
#include "core/base/SerialQueue.h"
#include "core/voice/VoiceModels.h"
#include "platform/SpeechRecognizer.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace razu {

class Defaults;

// The speech engine for one model variant: downloads the variant on first use, builds its
// pipeline once and decodes with it. An actor on its own serial queue
// ("brisquel.razu.voice.engine"): `pipe` is touched only there; pipeline creation runs on
// the shared pool; every completion runs on the main thread. A load that arrives while
// another is under way waits for it instead of starting its own.
class VoiceEngine final : public SpeechEngine, public std::enable_shared_from_this<VoiceEngine> {
public:
    using Variant = VoiceVariant;
    // Hears download fractions (0...1), then one absent value once the files are in place.
    // Called from any thread.
    using ProgressSink = std::function<void(std::optional<double>)>;
    using Maker = std::function<std::shared_ptr<SpeechEngine>(QString variant, ProgressSink)>;

    struct Deps {
        std::shared_ptr<platform::SpeechPipelineFactory> pipelines;
        std::shared_ptr<ModelDownloader> downloads;
        QString modelsFolder; // empty: modelsFolder()
    };

    static inline const QString defaultVariant = voiceModels::defaultVariant;
    static const QList<Variant>& variants() { return voiceModels::variants(); }

    // Builds engines that share the dependencies.
    static Maker maker(Deps deps);

    VoiceEngine(Deps deps, QString variant, ProgressSink onProgress = {});
    // An engine with nothing to load from: every load fails with a clear error. Kept for
    // callers that only need the variant.
    explicit VoiceEngine(QString variant, std::function<void(double)> onProgress = {});
    ~VoiceEngine() override;

    const QString& variant() const { return variant_; }

    void ensureLoaded(std::function<void(std::optional<VoiceError>)> done) override;
    // Audio longer than the engine hears at once is decoded in windows that overlap by a
    // second, in the language of the first, and their texts are joined in order with the
    // overlap's words once.
    void transcribe(std::vector<float> pcm, std::optional<VoiceLang> locale, VoiceLang fallback,
                    std::function<void(std::variant<Text, VoiceError>)> done) override;
    void transcribeSegments(std::vector<float> pcm, std::optional<VoiceLang> locale,
                            VoiceLang fallback,
                            std::function<void(std::variant<Segments, VoiceError>)> done) override;

    // Application Support's "models" folder, where every variant lands in a folder named
    // after its id.
    static QString modelsFolder();
    // The variant the user chose ("voiceModel"), else the default one.
    static QString chosenVariant(const Defaults& defaults);

    // True when a folder named exactly the variant id exists at any depth below the models
    // folder (hidden folders and links not looked into). What is inside is not checked: a
    // folder of that name only ever appears once its download is complete.
    static bool isDownloaded(const QString& variant);
    static bool isDownloaded(const QString& variant, const QString& modelsFolder);

    // How far each window of a long note reaches back into the one before.
    static constexpr std::size_t longSpeechOverlapSamples = 16000;

    // A recognised text without bracketed or parenthesised asides ("[music]", "(laughs)"),
    // trimmed at both ends; inner spaces stay as they are.
    static QString cleaned(const QString& text);
    // The options of every decode: a fixed language, or detection when there is none.
    static platform::SpeechDecodingOptions decodingOptions(std::optional<VoiceLang> locale);

private:
    struct Decoded {
        std::vector<platform::SpeechResult> results;
        VoiceLang lang = VoiceLang::en;
    };
    using Loaded = std::function<void(std::optional<VoiceError>)>;

    // On the queue: runs `then` on the queue once a pipeline is there (or the load failed).
    void load(Loaded then);
    void loadFinished(const std::optional<VoiceError>& error);
    // On the queue, with a pipeline: the text of audio of any length.
    std::variant<Text, VoiceError> decodeText(const std::vector<float>& pcm,
                                              std::optional<VoiceLang> locale, VoiceLang fallback);
    // On the queue, with a pipeline: one decode (the engine hears at most
    // platform::longestSpeechSamples).
    std::variant<Decoded, VoiceError> decode(const std::vector<float>& pcm,
                                             std::optional<VoiceLang> locale, VoiceLang fallback);
    // On the queue: ensures the load, then decodes and hands the outcome to `finish`.
    void withDecode(std::vector<float> pcm, std::optional<VoiceLang> locale, VoiceLang fallback,
                    std::function<void(std::variant<Decoded, VoiceError>)> finish);

    Deps deps_;
    QString variant_;
    ProgressSink onProgress_;
    std::shared_ptr<platform::SpeechPipeline> pipe_;
    std::vector<Loaded> waiting_; // loads waiting for the one under way
    std::shared_ptr<SerialQueue> queue_;
};

} // namespace razu
