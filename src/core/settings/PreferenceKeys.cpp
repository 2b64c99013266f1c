#include "core/settings/PreferenceKeys.h"

#include "core/base/Defaults.h"
#include "core/voice/Meeting.h"
#include "core/voice/VoiceLanguage.h"

namespace razu::Preferences {

QString toastCorner(const Defaults& defaults) {
    const QString stored = defaults.string(PreferenceKeys::toastCorner).value_or(QString());
    for (const char* corner : {"bottomLeft", "topRight", "topLeft"})
        if (stored == QLatin1String(corner)) return stored;
    return QStringLiteral("bottomRight");
}

bool captureCalendarEvent(const Defaults& defaults) {
    return defaults.boolean(PreferenceKeys::captureCalendarEvent).value_or(false);
}

QString voiceLanguage(const Defaults& defaults) {
    return VoiceLanguageSetting::encode(
        VoiceLanguageSetting::parse(defaults.string(PreferenceKeys::voiceLanguage)));
}

QString meetingTranscribe(const Defaults& defaults) {
    return meetingTranscribe::rawValue(
        meetingTranscribe::parse(defaults.string(PreferenceKeys::meetingTranscribe)));
}

} // namespace razu::Preferences
