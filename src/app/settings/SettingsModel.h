#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace razu {

class Account;
class HotKeys;
class VoiceController;

// The local half of the settings: the account's status and its device-code sign-in, and
// the login item. The chords, the speech model and the keychain retry come with the real
// settings tabs. Emits `changed` after every write of a shown value. Main thread only.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    // Reads everything once.
    SettingsModel(std::shared_ptr<Account> account, VoiceController* voice, HotKeys* hotKeys,
                  QObject* parent = nullptr);

    // After the summon or meeting chord was rebound; and the capture tab's question about
    // the desktop's own screenshot chords. Both do nothing until set.
    std::function<void()> onSummonRebound = [] {};
    std::function<void()> onExplainNativeCombos = [] {};

    const std::shared_ptr<Account>& account() const { return account_; }
    VoiceController* voice() const { return voice_; }
    HotKeys* hotKeys() const { return hotKeys_; }
    const QString& statusLine() const { return statusLine_; }
    bool isSignedIn() const { return isSignedIn_; }
    // A device-code sign-in started here runs, and its latest status line.
    bool dancing() const { return dancing_; }
    const QString& danceLine() const { return danceLine_; }
    bool loginEnabled() const { return loginEnabled_; }
    const QString& loginHint() const { return loginHint_; }

    // The tabs write these two themselves: the sign-out clears the sign-in's line, a failed
    // login-item change shows why.
    void setDanceLine(const QString& line);
    void setLoginHint(const QString& hint);

    // Re-reads the account's status and sign-in, and the login item.
    void refresh();
    // Starts a sign-in, or cancels the one running.
    void signInOrCancel();
    // Stops a running sign-in and clears its line; nothing when none runs.
    void cancelDance();

signals:
    void changed();

private:
    template <typename T> void write(T& field, const T& value);

    std::shared_ptr<Account> account_;
    VoiceController* voice_;
    HotKeys* hotKeys_;
    QString statusLine_;
    bool isSignedIn_ = false;
    QString danceLine_;
    bool dancing_ = false;
    bool loginEnabled_ = false;
    QString loginHint_;
};

} // namespace razu
