#pragma once

#include "app/settings/SettingsWidgets.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace razu {

class Defaults;

// Where the upload toast appears ("toastCorner") and how long it stays ("toastSeconds").
// The linger field is committed on Return and when the tab is left. Its parts carry the
// object names "corner", "seconds" and "secondsError".
class ToastTab : public SettingsPage {
    Q_OBJECT
public:
    explicit ToastTab(Defaults& defaults, QWidget* parent = nullptr);

    // Validates the linger field and stores it, or shows why not.
    void commitSeconds();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void render();

    Defaults& defaults_;
    QComboBox* corner_;
    QLineEdit* seconds_;
    QLabel* secondsError_;
};

} // namespace razu
