#pragma once

#include "app/settings/SettingsWidgets.h"
#include "core/rewind/RewindSettings.h"

#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QToolButton;

namespace razu {

class HotKeyRecorder;
class RewindSettingsModel;

// The server-side Rewind settings and the local Rewind controls: the pause chord, the
// forget buttons and the upload backlog. Every control reads one field of the model's
// draft and writes it back through the model's edit; bringing the draft into the controls
// never counts as an edit. Shown, it refreshes the model.
//
// Its parts carry object names: the switches "captureEnabled", "taviEnabled",
// "scrubSecrets", "pauseInMeetings", "visionEnabled" and the output and missed switches
// named after their fields ("dayMemory", ..., "missedMeetings"); the pickers "sampleSec",
// "retentionDays", "modelPass", "modelReview"; the steppers "checkEvery", "maxGap",
// "idleAfter", "passMin", "keyframes" (their labels with "Label" appended); "closeAt";
// the hints "rewindHint", "taviHint", "rewindLine", "cadenceHint", "pauseError",
// "forgetLine"; "neverCapture" (the rows of excluded applications and sites), "addApp",
// "siteField", "addSite", "pauseRecorder", "forgetButtons", "forget5", "forget15",
// "forget60", "backlog", "advanced" and "advancedGroup".
class RewindTab : public SettingsPage {
    Q_OBJECT
public:
    explicit RewindTab(RewindSettingsModel& model, QWidget* parent = nullptr);

    // Asks the user for applications never to capture, as desktop-file ids. By default
    // the application chooser; tests replace it.
    std::function<QStringList(QWidget* parent)> chooseApplications;

    // Adds the chosen applications by their identifiers.
    void pickApp();
    // Adds the site field's text as a never-capture site; the field empties when it was one.
    void addSite();

protected:
    void showEvent(QShowEvent* event) override;

private:
    using Getter = std::function<double(const RewindSettings&)>;
    using Setter = std::function<void(RewindSettings&, double)>;

    void render();
    void renderExclusions();
    QCheckBox* toggle(QFormLayout* form, const QString& text, const QString& name,
                      std::function<bool(const RewindSettings&)> get,
                      std::function<void(RewindSettings&, bool)> set);
    QSpinBox* stepper(QFormLayout* form, const QString& name, int minimum, int maximum, int step,
                      std::function<QString(const RewindSettings&)> label, Getter get, Setter set);
    QComboBox*
    choice(const QString& name,
           std::function<QList<std::pair<QString, QString>>(const RewindSettings&)> options,
           std::function<QString(const RewindSettings&)> current,
           std::function<void(RewindSettings&, const QString&)> set,
           std::function<QString(const QString&)> shortText = {});

    RewindSettingsModel& model_;
    // Bring the draft into the controls; each blocks its control's signals meanwhile.
    std::vector<std::function<void()>> syncers_;

    QCheckBox* captureEnabled_ = nullptr;
    QLabel* rewindHint_ = nullptr;
    QLabel* privacyFooter_ = nullptr;    // what pauses Rewind, since no desktop shows it records
    QLabel* recordingProblem_ = nullptr; // why this session cannot be recorded, if it cannot
    QLabel* taviHint_ = nullptr;
    QLabel* line_ = nullptr;
    QLabel* cadenceHint_ = nullptr;
    QWidget* neverCapture_ = nullptr;
    QFormLayout* exclusions_ = nullptr;
    QStringList shownApps_, shownSites_;
    bool exclusionsShown_ = false;
    QLineEdit* siteField_ = nullptr;
    QPushButton* addSite_ = nullptr;
    HotKeyRecorder* pause_ = nullptr;
    QLabel* pauseError_ = nullptr;
    QWidget* forgetButtons_ = nullptr;
    QLabel* forgetLine_ = nullptr;
    QLabel* backlog_ = nullptr;
    QFormLayout* advancedForm_ = nullptr;
    QSpinBox* keyframes_ = nullptr;
};

} // namespace razu
