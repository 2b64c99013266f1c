#pragma once

#include "core/settings/SettingsTab.h"

#include <QTabWidget>

namespace razu {

class RewindSettingsModel;
class SettingsModel;

// The settings window's content: six tabs (General, Capture, Rewind, Toast, Voice,
// Account) at a fixed 520 × 420, each a column of sections over the two models and the
// user defaults. Tab icons come from the desktop's icon theme; without one the tabs show
// their titles alone.
class SettingsView : public QTabWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 520;
    static constexpr int contentHeight = 420;

    SettingsView(SettingsModel& model, RewindSettingsModel& rewind, QWidget* parent = nullptr);

    // Brings the tab to the front.
    void showTab(SettingsTab tab);
};

} // namespace razu
