#pragma once

#include <QString>

#include <functional>

namespace razu {

class Defaults;

// The speech engine for one model variant. Only the model-present test exists so far:
// nothing downloads or transcribes yet.
class VoiceEngine {
public:
    static inline const QString defaultVariant =
        QStringLiteral("openai_whisper-large-v3-v20240930_turbo_632MB");

    // Loads nothing until first used. onProgress will hear of the model's download, which
    // does not exist yet.
    explicit VoiceEngine(QString variant, std::function<void(double)> onProgress = {});

    const QString& variant() const { return variant_; }

    // Application Support's "models" folder, where every variant lands in a folder named
    // after its id.
    static QString modelsFolder();
    // The variant the user chose ("voiceModel"), else the default one.
    static QString chosenVariant(const Defaults& defaults);

    // True when a folder named exactly the variant id exists at any depth below the models
    // folder (hidden folders and links not looked into). What is inside is not checked.
    static bool isDownloaded(const QString& variant);
    static bool isDownloaded(const QString& variant, const QString& modelsFolder);

private:
    QString variant_;
};

} // namespace razu
