#include "core/settings/SettingsForms.h"

#include "core/base/Defaults.h"
#include "core/base/Text.h"
#include "core/settings/PreferenceKeys.h"

#include <QLocale>
#include <QUrl>

#include <cmath>
#include <limits>

namespace razu {

std::optional<QString> FieldCommit::apply(Defaults& defaults, const QString& key) const {
    switch (kind) {
    case Kind::remove:
        defaults.remove(key);
        return std::nullopt;
    case Kind::store:
        defaults.set(key, value);
        return std::nullopt;
    case Kind::refuse:
        break;
    }
    return reason;
}

namespace ToastForm {

const PickerOptions& corners() {
    static const PickerOptions table{
        {QStringLiteral("Bottom right"), QStringLiteral("bottomRight")},
        {QStringLiteral("Bottom left"), QStringLiteral("bottomLeft")},
        {QStringLiteral("Top right"), QStringLiteral("topRight")},
        {QStringLiteral("Top left"), QStringLiteral("topLeft")},
    };
    return table;
}

QString storedSeconds(const Defaults& defaults) {
    // The toast reads an unreadable value as unset, so the field shows it blank too.
    const std::optional<double> value = defaults.number(PreferenceKeys::toastSeconds);
    if (!value || std::isnan(*value)) return {};
    return QString::asprintf("%g", *value);
}

FieldCommit commitSeconds(const QString& text) {
    const QString trimmed = text::blankTrim(text);
    if (trimmed.isEmpty()) return FieldCommit::removeKey();
    // The whole text must be the number: the locale reader would skip a line break, and
    // the C locale's group separator would let "1,5" through as 15.
    for (const QChar c : trimmed)
        if (c.isSpace()) return FieldCommit::refuse(secondsReason);
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(trimmed, &ok);
    // A NaN fails both comparisons.
    if (!ok || !(value >= 0 && value <= 120)) return FieldCommit::refuse(secondsReason);
    return FieldCommit::store(value);
}

} // namespace ToastForm

namespace AccountForm {

FieldCommit commitBaseURL(const QString& text) {
    const QString trimmed = text::fullTrim(text);
    if (trimmed.isEmpty()) return FieldCommit::removeKey();
    // The URL parser lower-cases the scheme, so the scheme is judged as it was typed.
    const QString written = trimmed.left(trimmed.indexOf(QLatin1Char(':')));
    const QUrl url(trimmed, QUrl::StrictMode);
    if ((written == QLatin1String("http") || written == QLatin1String("https")) && url.isValid() &&
        !url.host().isEmpty())
        return FieldCommit::store(trimmed);
    return FieldCommit::refuse(baseURLReason);
}

std::optional<QString> tokenStays(const QString& sourceLabel) {
    if (sourceLabel != QLatin1String("$BRISQUEL_TOKEN")) return std::nullopt;
    return QStringLiteral("Still signed in \u2014 the token comes from $BRISQUEL_TOKEN in the "
                          "environment; unset it and restart to sign out.");
}

} // namespace AccountForm

namespace VoiceForm {

const QList<Variant>& variants() {
    return voiceModels::variants();
}

QString variantRow(const Variant& variant) {
    return variantShortRow(variant) + QStringLiteral(" — ") + variant.note;
}

QString variantShortRow(const Variant& variant) {
    return variant.label + QStringLiteral(" · ") + variant.sizeLabel;
}

QString selectedSize(const QString& id) {
    for (const Variant& variant : variants())
        if (variant.id == id) return variant.sizeLabel;
    return {};
}

const PickerOptions& languages() {
    static const PickerOptions table{
        {QStringLiteral("Auto-detect"), QStringLiteral("auto")},
        {QStringLiteral("Čeština"), QStringLiteral("cs")},
        {QStringLiteral("English"), QStringLiteral("en")},
    };
    return table;
}

const PickerOptions& transcribeOptions() {
    static const PickerOptions table{
        {QStringLiteral("on this computer"), QStringLiteral("local")},
        {QStringLiteral("on the server"), QStringLiteral("server")},
    };
    return table;
}

QString progressLine(std::optional<double> fraction) {
    if (!fraction) return QStringLiteral("loading model…");
    const double percent = *fraction * 100;
    // Only a number that fits a 64-bit integer is shown; 2^63 itself does not.
    if (!std::isfinite(percent) || percent <= -9223372036854775808.0 ||
        percent >= 9223372036854775808.0)
        return QStringLiteral("downloading… ");
    return QStringLiteral("downloading… ") +
           QString::number(static_cast<qint64>(std::trunc(percent))) + QStringLiteral(" %");
}

QString downloadedText(const QString& voiceHint) {
    return QStringLiteral("✓ downloaded — hold ") + voiceHint + QStringLiteral(" to talk");
}

QString downloadButton(const QString& sizeLabel) {
    return QStringLiteral("Download (~") + sizeLabel + QStringLiteral(")…");
}

QString meetingsFooter(const QString& transcribe, bool modelDownloaded) {
    if (transcribe != QLatin1String("local"))
        return QStringLiteral("the audio uploads without a transcript; the server transcribes "
                              "when its organization has Server transcription on");
    if (modelDownloaded)
        return QStringLiteral("rolling ~30 s decodes on this computer while the meeting runs — "
                              "live captions in the HUD; nothing leaves the computer until you "
                              "stop");
    return QStringLiteral("no model downloaded — meetings still record; the transcript is left "
                          "to the server until you download one");
}

} // namespace VoiceForm

namespace CaptureForm {

QString screenshotHint(bool nativeCombos) {
    const QString native = HotKeyMap::nativeCombosText();
    if (nativeCombos)
        return QStringLiteral("bound to ") + native +
               QStringLiteral(" — on this desktop they are ours from the start");
    return QStringLiteral("the desktop owns ") + native +
           QStringLiteral(" while its screenshot shortcuts are on, so Vuze uses ") +
           HotKeyMap::screenChord(false).display() + QStringLiteral(" / ") +
           HotKeyMap::areaChord(false).display() +
           QStringLiteral("; turn them off and relaunch to claim the native combos");
}

QString claimButton() {
    return QStringLiteral("Use native ") + HotKeyMap::nativeCombosText() + QStringLiteral("…");
}

QString recorderHint() {
    return HotKeyMap::recorderChordsText() +
           QStringLiteral(" stay free for the browser recorder (annotate, note, pause, stop) — "
                          "no Vuze combo can take them");
}

QString chordRow(const QString& chord, bool fires, bool desktopHasNone) {
    if (desktopHasNone) return QStringLiteral("none on this desktop");
    if (!fires) return chord + QStringLiteral(" — taken by another program");
    return chord;
}

QString desktopChordRow(const std::optional<QString>& confirmed) {
    return confirmed ? *confirmed : QStringLiteral("not confirmed by the desktop");
}

QString noScreenSnapsRow() {
    return QStringLiteral("no screenshot portal on this desktop");
}

QString calendarHint(bool on, bool windows) {
    if (on)
        return QStringLiteral("reads the event you are in from the desktop's calendars; never "
                              "attached to clipboard or voice unless on");
    if (!windows)
        return QStringLiteral("off — this desktop tells no program which window is active, so "
                              "snaps go without `App — Window`; the calendar event reads your "
                              "calendars, so it is opt-in");
    return QStringLiteral("off — the active window's app and title ride every snap as `App — "
                          "Window`; the calendar event reads your calendars, so it is opt-in");
}

QString windowContextRow(bool windows) {
    return windows ? QStringLiteral("always") : QStringLiteral("not told on this desktop");
}

} // namespace CaptureForm

QString heldByAnotherApp(const HotKeySpec& spec) {
    return spec.display() + QStringLiteral(" is held by another app");
}

QString pauseWithoutHotKeys() {
    return QStringLiteral("No hot keys on this desktop: pausing is in the tray menu and the hub");
}

QString meetingWithoutHotKeys() {
    return QStringLiteral("No hot keys on this desktop: meetings start and stop in the tray "
                          "menu and the hub");
}

QString rewindPrivacyFooter(bool wayland, bool pauseChordFires) {
    const QString who = wayland ? QStringLiteral("this desktop") : QStringLiteral("X11");
    return who + QStringLiteral(" shows no screen-recording indicator while Rewind captures — ") +
           (pauseChordFires ? QStringLiteral("Pause capture, the tray menu and the hub pause it")
                            : QStringLiteral("the tray menu and the hub pause it"));
}

QString desktopKeysHint() {
    return QStringLiteral("the desktop confirms each combo in a dialog of its own and may pick "
                          "others; its shortcut settings change them");
}

} // namespace razu
