#include "core/voice/VoiceLanguage.h"

namespace razu {

namespace voiceLang {

const QList<VoiceLang>& allCases() {
    static const QList<VoiceLang> cases{VoiceLang::cs, VoiceLang::en};
    return cases;
}

QString rawValue(VoiceLang lang) {
    switch (lang) {
    case VoiceLang::cs:
        return QStringLiteral("cs");
    case VoiceLang::en:
        return QStringLiteral("en");
    }
    Q_UNREACHABLE();
}

std::optional<VoiceLang> fromRawValue(const QString& raw) {
    for (VoiceLang lang : allCases())
        if (rawValue(lang) == raw) return lang;
    return std::nullopt;
}

} // namespace voiceLang

std::optional<VoiceLang> VoiceLanguageSetting::parse(const std::optional<QString>& stored) {
    if (!stored) return std::nullopt;
    return voiceLang::fromRawValue(*stored);
}

QString VoiceLanguageSetting::encode(std::optional<VoiceLang> lang) {
    return lang ? voiceLang::rawValue(*lang) : QStringLiteral("auto");
}

} // namespace razu
