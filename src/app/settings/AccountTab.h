#pragma once

#include "app/settings/SettingsWidgets.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace razu {

class SettingsModel;

// The sign-in state with sign-in, sign-out and the keychain retry, and the service's base
// URL ("baseURL", used from the next launch). The field is committed on Return and when the
// tab is left. Its parts carry the object names "statusLine", "signIn", "signOut",
// "retryKeychain", "danceLine", "baseURL", "baseURLError" and "serverFooter".
class AccountTab : public SettingsPage {
    Q_OBJECT
public:
    explicit AccountTab(SettingsModel& model, QWidget* parent = nullptr);

    // Validates the base URL field and stores it, or shows why not.
    void commitBaseURL();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void signOut();

    SettingsModel& model_;
    QLabel* statusLine_;
    QPushButton* signIn_;
    QPushButton* signOut_;
    QLabel* danceLine_;
    QLineEdit* baseURL_;
    QLabel* baseURLError_;
};

} // namespace razu
