#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace razu {

class RewindSettingsModel;
class SettingsModel;

// The settings window's content, 520 × 420: for now the account's status with sign-in and
// sign-out, and the start-at-login switch. Its parts carry the object names "statusLine",
// "signIn", "signOut", "danceLine", "startAtLogin" and "loginHint".
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 520;
    static constexpr int contentHeight = 420;

    // The Rewind model is for the Rewind tab, which does not exist yet.
    SettingsView(SettingsModel& model, RewindSettingsModel& rewind, QWidget* parent = nullptr);

private:
    void render();
    void signOut();
    void loginSwitched(bool enabled);

    SettingsModel& model_;
    QLabel* statusLine_;
    QPushButton* signIn_;
    QPushButton* signOut_;
    QLabel* danceLine_;
    QCheckBox* startAtLogin_;
    QLabel* loginHint_;
};

} // namespace razu
