#pragma once

#include "app/settings/SettingsWidgets.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace razu {

class HotKeyRecorder;
class SettingsModel;

// The fixed capture chords, the meeting chord, and the calendar event as capture context
// ("captureCalendarEvent"). Its parts carry the object names "area", "screen",
// "clipboard", "voice", "meetingRecorder", "meetingError", "screenshotHint",
// "claimNative", "calendarEvent" and "calendarHint".
class CaptureTab : public SettingsPage {
    Q_OBJECT
public:
    explicit CaptureTab(SettingsModel& model, QWidget* parent = nullptr);

private:
    void render();

    SettingsModel& model_;
    QLabel* area_;
    QLabel* screen_;
    QLabel* clipboard_;
    QLabel* voice_;
    HotKeyRecorder* meeting_;
    QLabel* meetingError_;
    QLabel* screenshotHint_;
    QLabel* recorderHint_ = nullptr;
    QPushButton* claimNative_;
    QCheckBox* calendarEvent_;
    QLabel* windowContext_ = nullptr; // whether snaps carry the app and window here
    QLabel* calendarHint_;
};

} // namespace razu
