#pragma once

#include "core/shell/HotKeyChords.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace razu {

class Account;
class Defaults;
class HotKeys;
class VoiceController;

// The local half of the settings: the account's status line, the device-code sign-in and
// the keychain retry, the login item, the choice and download of the speech model, and the
// summon and meeting chords (mirrors of the hot keys, which hold the chords in force).
// Emits `changed` after every write of a shown value. Main thread only.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    // A download of the chosen speech model: progress with the fraction done (absent once
    // the files are in and the model loads), then done with an error text or nothing.
    // Either callback may be called from any thread.
    using DownloadProgress = std::function<void(std::optional<double> fraction)>;
    using DownloadDone = std::function<void(std::optional<QString> error)>;
    using ModelDownload = std::function<void(DownloadProgress, DownloadDone)>;

    struct Dependencies {
        Defaults* defaults = nullptr; // null: the standard user defaults
        // Empty: the voice controller's download (none without a voice controller).
        ModelDownload download;
        // Whether the desktop takes no area or screen snaps for the program now; empty:
        // it takes them.
        std::function<bool()> screenSnapsUnavailable;
        // Whether this desktop tells the program no application or window a snap was taken
        // in (a Wayland desktop but sway and KDE Plasma); empty: it tells them.
        std::function<bool()> contextUnavailable;
    };

    static inline const QString keychainFoundLine =
        QStringLiteral("credential re-read — checking with the server…");
    static inline const QString keychainMissingLine =
        QStringLiteral("re-read the keyring — still no usable credential");
    static inline const QString noDownloadText =
        QStringLiteral("no voice controller to download the model");

    // Reads everything once. The voice controller and the hot keys may be absent (before
    // launch, and in tests); the model then shows the defaults and edits no chord.
    SettingsModel(std::shared_ptr<Account> account, VoiceController* voice, HotKeys* hotKeys,
                  QObject* parent = nullptr);
    SettingsModel(std::shared_ptr<Account> account, VoiceController* voice, HotKeys* hotKeys,
                  Dependencies dependencies, QObject* parent = nullptr);

    // After the summon or meeting chord was rebound; and the capture tab's question about
    // the desktop's own screenshot chords. Both do nothing until set.
    std::function<void()> onSummonRebound = [] {};
    std::function<void()> onExplainNativeCombos = [] {};

    const std::shared_ptr<Account>& account() const { return account_; }
    VoiceController* voice() const { return voice_; }
    HotKeys* hotKeys() const { return hotKeys_; }
    bool screenSnapsUnavailable() const { return snapsUnavailable_ && snapsUnavailable_(); }
    bool contextUnavailable() const { return contextUnavailable_ && contextUnavailable_(); }
    Defaults& defaults() const { return defaults_; }

    const QString& statusLine() const { return statusLine_; }
    bool isSignedIn() const { return isSignedIn_; }
    // A device-code sign-in started here runs, and its latest status line (also the
    // keychain retry's line).
    bool dancing() const { return dancing_; }
    const QString& danceLine() const { return danceLine_; }
    bool loginEnabled() const { return loginEnabled_; }
    const QString& loginHint() const { return loginHint_; }
    // The chosen speech model is on disk; a download started here runs, and its line.
    bool modelDownloaded() const { return modelDownloaded_; }
    bool downloading() const { return downloading_; }
    const QString& progressLine() const { return progressLine_; }
    // The chords in force, and why the last rebind of each failed.
    HotKeySpec summon() const { return summon_; }
    std::optional<HotKeySpec> meetingHotkey() const { return meetingHotkey_; }
    const std::optional<QString>& summonError() const { return summonError_; }
    const std::optional<QString>& meetingError() const { return meetingError_; }

    // The tabs write these two themselves: the sign-out clears the sign-in's line, a failed
    // login-item change shows why.
    void setDanceLine(const QString& line);
    void setLoginHint(const QString& hint);

    // Re-reads the account's status and sign-in, the login item, whether the chosen model
    // is on disk, and the chords in force.
    void refresh();
    // Starts a sign-in, or cancels the one running.
    void signInOrCancel();
    // Stops a running sign-in and clears its line; nothing when none runs.
    void cancelDance();
    // Drops the cached token, says whether a credential is there now, and asks the server.
    void retryKeychain();
    // Stores the chosen model, drops the engine built for the previous one and tells the
    // voice controller that readiness may have changed.
    void variantPicked(const QString& variant);
    // Downloads the chosen model, reporting in `progressLine`.
    void downloadModel();
    // Rebinds the chord and stores it; a chord held elsewhere leaves the old one in force
    // and says so in the error.
    void applySummon(const HotKeySpec& spec);
    void applyMeeting(const std::optional<HotKeySpec>& spec); // absent: unbind
    // The desktop changed which keys fire the actions, or whether any can: the tabs show
    // it again.
    void hotKeysChanged() { emit changed(); }

signals:
    void changed();

private:
    void downloadProgress(std::optional<double> fraction);
    void downloadDone(const std::optional<QString>& error);

    std::shared_ptr<Account> account_;
    VoiceController* voice_;
    HotKeys* hotKeys_;
    Defaults& defaults_;
    ModelDownload download_;
    std::function<bool()> snapsUnavailable_;
    std::function<bool()> contextUnavailable_;

    QString statusLine_;
    bool isSignedIn_ = false;
    QString danceLine_;
    bool dancing_ = false;
    bool loginEnabled_ = false;
    QString loginHint_;
    bool modelDownloaded_ = false;
    bool downloading_ = false;
    QString progressLine_;
    HotKeySpec summon_ = HotKeySpec::defaultSummon;
    std::optional<HotKeySpec> meetingHotkey_;
    std::optional<QString> meetingError_;
    std::optional<QString> summonError_;
};

} // namespace razu
