#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace razu {

// The languages speech is decoded in.
enum class VoiceLang { cs, en };

namespace voiceLang {
// cs then en.
const QList<VoiceLang>& allCases();
// "cs" or "en".
QString rawValue(VoiceLang lang);
// Exactly "cs" or "en" (case matters); anything else gives nothing.
std::optional<VoiceLang> fromRawValue(const QString& raw);
} // namespace voiceLang

// The user's choice of voice language; no language means automatic detection.
struct VoiceLanguageSetting {
    static inline const QString key = QStringLiteral("voiceLanguage");

    // Nothing for an absent text, "auto" and every text that is not a language.
    static std::optional<VoiceLang> parse(const std::optional<QString>& stored);
    // "auto", "cs" or "en".
    static QString encode(std::optional<VoiceLang> lang);
};

} // namespace razu
