#pragma once

#include "app/settings/SettingsWidgets.h"

class QCheckBox;
class QLabel;
class QTimeEdit;

namespace razu {

class HotKeyRecorder;
class SettingsModel;

// Start at login, the summon chord of the hub, and the end-of-day nudge ("nudgeEnabled",
// "nudgeHour", "nudgeMinute"). Its parts carry the object names "startAtLogin",
// "loginHint", "summonRecorder", "summonError", "nudgeEnabled" and "nudgeTime".
class GeneralTab : public SettingsPage {
    Q_OBJECT
public:
    explicit GeneralTab(SettingsModel& model, QWidget* parent = nullptr);

private:
    void render();
    void loginSwitched(bool enabled);

    SettingsModel& model_;
    QCheckBox* startAtLogin_;
    QLabel* loginHint_;
    HotKeyRecorder* summon_;
    QLabel* recorderHelp_ = nullptr;
    QLabel* summonError_;
    QCheckBox* nudgeEnabled_;
    QLabel* nudgeLabel_;
    QTimeEdit* nudgeTime_;
};

} // namespace razu
