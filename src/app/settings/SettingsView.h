#pragma once

#include "core/settings/SettingsTab.h"

#include <QIcon>
#include <QList>
#include <QTabWidget>

namespace razu {

class RewindSettingsModel;
class SettingsModel;

// The settings window's content: six tabs (General, Capture, Rewind, Toast, Voice,
// Account), 520 × 420 at first and at least, larger as the user makes the window, each a
// column of sections over the two models and the user defaults. Tab icons come from the desktop's
// icon theme; without one, or when the theme's icons and font would make the six tabs wider than
// the window, the tabs show their titles alone, so that every title reads whole.
class SettingsView : public QTabWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 520;
    static constexpr int contentHeight = 420;

    SettingsView(SettingsModel& model, RewindSettingsModel& rewind, QWidget* parent = nullptr);

    // Brings the tab to the front.
    void showTab(SettingsTab tab);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The tabs with their icons when all six fit the width so, else without.
    void fitTabs();

    QList<QIcon> icons_;
};

} // namespace razu
