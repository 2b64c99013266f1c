#pragma once

#include <QString>

namespace razu {

class Defaults;

// Every user-defaults key of the application, with its type and its default. All of them
// are read and written through `Defaults`, whose `changed` signal names the key; each key
// is read by the feature that owns it, and the readers below give the value that feature
// applies, so that a settings control shows what is in force.
namespace PreferenceKeys {

// Text, the service origin; absent: the built-in origin. Read once at start.
inline const QString baseURL = QStringLiteral("baseURL");
// Text, the workspace slug; written by the account while unset.
inline const QString workspace = QStringLiteral("workspace");
// Text, a legacy access token: read by the account, removed at sign-out, never written.
inline const QString token = QStringLiteral("token");
// Text; absent: the user's full name. Read by the upload client.
inline const QString actor = QStringLiteral("actor");
// The chords ("summonHotkey", "meetingHotkey", "rewindPauseHotkey" and the migration flag
// "hotkeysOffRecorderChords") are named in StoredHotKeys.
// Bool; absent: true.
inline const QString nudgeEnabled = QStringLiteral("nudgeEnabled");
// Int; absent: 18 and 0; clamped to 0-23 and 0-59 when read.
inline const QString nudgeHour = QStringLiteral("nudgeHour");
inline const QString nudgeMinute = QStringLiteral("nudgeMinute");
// Bool; absent: false.
inline const QString captureCalendarEvent = QStringLiteral("captureCalendarEvent");
// "bottomRight" (also when absent or any other text), "bottomLeft", "topRight", "topLeft".
inline const QString toastCorner = QStringLiteral("toastCorner");
// Floating-point seconds; absent: 10; 0 or less: a notification instead of the toast.
inline const QString toastSeconds = QStringLiteral("toastSeconds");
// "auto" (also when absent or any other text), "cs", "en".
inline const QString voiceLanguage = QStringLiteral("voiceLanguage");
// A speech model variant id; absent: the default variant.
inline const QString voiceModel = QStringLiteral("voiceModel");
// "local" (also when absent or any other text), "server" (only this exact text).
inline const QString meetingTranscribe = QStringLiteral("meetingTranscribe");
// Text "workspace/project" or "project": the hub's remembered promote target.
inline const QString promoteTarget = QStringLiteral("promoteTarget");
// Floating-point seconds since 1970; absent: not paused.
inline const QString rewindPausedUntil = QStringLiteral("rewindPausedUntil");
// Data: the per-owner envelope of the last Rewind settings document.
inline const QString rewindSettingsByOwner = QStringLiteral("rewindSettingsByOwner");
// Legacy keys, removed at start.
inline const QString rewindSettings = QStringLiteral("rewindSettings");
inline const QString widgetVisible = QStringLiteral("widgetVisible");
inline const QString workspaceBase = QStringLiteral("workspaceBase");

} // namespace PreferenceKeys

// The values of the keys above as their readers apply them.
namespace Preferences {

// The stored corner when it is one of the four, else "bottomRight".
QString toastCorner(const Defaults& defaults);
// A stored true or false; absent or unreadable: false.
bool captureCalendarEvent(const Defaults& defaults);
// "cs" or "en" for exactly those texts, else "auto".
QString voiceLanguage(const Defaults& defaults);
// "server" only for exactly that text, else "local".
QString meetingTranscribe(const Defaults& defaults);

} // namespace Preferences

} // namespace razu
