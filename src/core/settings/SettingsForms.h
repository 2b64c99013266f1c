#pragma once

#include "core/shell/HotKeyChords.h"
#include "core/voice/VoiceModels.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

namespace razu {

class Defaults;

// What committing a settings text field does to its key: remove it (blank field), store
// a value, or store nothing and show why.
struct FieldCommit {
    enum class Kind { remove, store, refuse };

    Kind kind = Kind::remove;
    QVariant value; // store
    QString reason; // refuse

    static FieldCommit removeKey() { return {}; }
    static FieldCommit store(QVariant value) { return {Kind::store, std::move(value), {}}; }
    static FieldCommit refuse(QString reason) { return {Kind::refuse, {}, std::move(reason)}; }

    // Carries the commit out on the key; the reason for a refusal, else nothing.
    std::optional<QString> apply(Defaults& defaults, const QString& key) const;
};

// A picker's rows: what it shows and what it stores.
using PickerOptions = QList<std::pair<QString, QString>>;

// The rules and texts of the toast settings.
namespace ToastForm {

inline const QString secondsReason = QStringLiteral("0 \u2013 120 seconds");

// "Bottom right" / "bottomRight", then bottom left, top right, top left.
const PickerOptions& corners();

// The stored linger time as the field shows it ("%g"); blank when nothing usable is
// stored, which the toast reads as 10 s.
QString storedSeconds(const Defaults& defaults);
// Blank removes the key; a number from 0 to 120 written in the C locale (a decimal point
// and an exponent allowed) is stored; anything else is refused.
FieldCommit commitSeconds(const QString& text);

} // namespace ToastForm

// The rules of the account settings.
namespace AccountForm {

inline const QString baseURLReason = QStringLiteral("needs an http(s) URL");

// Blank removes the key; an http or https URL (the scheme written exactly so) with a
// host is stored as trimmed; anything else is refused.
FieldCommit commitBaseURL(const QString& text);

// What Sign Out tells the user when a token stays in force that no sign-out can remove,
// from the label of its source: the environment's token ("$BRISQUEL_TOKEN"). Nothing for
// any other source.
std::optional<QString> tokenStays(const QString& sourceLabel);

} // namespace AccountForm

// The texts of the voice settings.
namespace VoiceForm {

// A speech model the user may choose (the speech engine's table).
using Variant = VoiceVariant;
// The three models, the default first.
const QList<Variant>& variants();
// "<label> · <size> — <note>".
QString variantRow(const Variant& variant);
// "<label> · <size>": the row where the whole of it does not fit.
QString variantShortRow(const Variant& variant);
// The size of the variant with the id; blank for an id that is not in the table.
QString selectedSize(const QString& id);

// "Auto-detect" / "auto", "Čeština" / "cs", "English" / "en".
const PickerOptions& languages();
// "on this computer" / "local", "on the server" / "server".
const PickerOptions& transcribeOptions();

// The line of a model download: "downloading… 42 %" for a fraction (the number left out
// when it cannot be one), "loading model…" once the download is done.
QString progressLine(std::optional<double> fraction);

// The Status row when the model is present: "✓ downloaded — hold <chord> to talk".
QString downloadedText(const QString& voiceHint);
inline const QString notDownloadedText = QStringLiteral("not downloaded \u2014 voice is off");
// "Download (~<size>)…".
QString downloadButton(const QString& sizeLabel);

// The MEETINGS footer for the stored transcription place and the model's presence.
QString meetingsFooter(const QString& transcribe, bool modelDownloaded);

} // namespace VoiceForm

// The texts of the capture settings.
namespace CaptureForm {

// The footer's lines: about the screenshot chords (which depends on whether the
// desktop's own shortcuts leave them to us) and about the browser recorder's chords.
QString screenshotHint(bool nativeCombos);
// "Use native Shift+Super+3 / Shift+Super+4…".
QString claimButton();
QString recorderHint();

// The CONTEXT footer for the calendar switch; `windows` tells whether this desktop tells
// the program the application and window a snap was taken in.
QString calendarHint(bool on, bool windows = true);
// The CONTEXT row "App and window title": "always", or what a desktop that tells no
// program its windows (a Wayland desktop but sway and KDE Plasma) leaves.
QString windowContextRow(bool windows);

// A fixed chord as the HOTKEYS rows show it: the chord when it fires; "none on this
// desktop" when the desktop lets no chord fire; else the chord, taken by another program.
QString chordRow(const QString& chord, bool fires, bool desktopHasNone);
// The same row where the desktop decides the keys: its words for the keys it confirmed,
// else "not confirmed by the desktop".
QString desktopChordRow(const std::optional<QString>& confirmed);
// The Area and Focused screen rows where the desktop takes no screenshots for the program.
QString noScreenSnapsRow();

} // namespace CaptureForm

// Under the Rewind pause and the meeting recorders where the desktop lets no chord fire:
// where the action is instead (the tray menu and the hub).
QString pauseWithoutHotKeys();
QString meetingWithoutHotKeys();

// The Rewind tab's PRIVACY footer: no desktop the program records on shows that a program
// records the screen, so what pauses Rewind: the Pause capture chord where it can fire,
// the tray menu and the hub always. Said of X11 on an X11 session, of the desktop on a
// Wayland one.
QString rewindPrivacyFooter(bool wayland, bool pauseChordFires);

// Under a chord recorder where the desktop decides the keys: the recorded combo is only a
// proposal, which the desktop confirms or replaces, and its own settings change the keys.
QString desktopKeysHint();

// Why a chord could not be had: "<chord> is held by another app".
QString heldByAnotherApp(const HotKeySpec& spec);

} // namespace razu
