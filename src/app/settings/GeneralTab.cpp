#include "app/settings/GeneralTab.h"

#include "app/settings/HotKeyBindings.h"
#include "app/settings/SettingsModel.h"
#include "app/shell/HotKeyRecorder.h"
#include "app/shell/HotKeys.h"
#include "app/shell/LoginItem.h"
#include "app/shell/NudgeScheduler.h"
#include "core/base/Defaults.h"
#include "core/settings/PreferenceKeys.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace razu {

using namespace SettingsWidgets;

GeneralTab::GeneralTab(SettingsModel& model, QWidget* parent)
    : SettingsPage(parent)
    , model_(model) {
    QFormLayout* startup = section(QStringLiteral("STARTUP"));
    startAtLogin_ = new QCheckBox(QStringLiteral("Start at login"));
    startAtLogin_->setObjectName(QStringLiteral("startAtLogin"));
    startup->addRow(startAtLogin_);
    loginHint_ = hint({}, QStringLiteral("loginHint"));
    startup->addRow(loginHint_);

    QFormLayout* hotkey = section(QStringLiteral("HOTKEY"));
    HotKeys* hotKeys = model_.hotKeys();
    summon_ = chordRecorder(hotKeys, HotKeys::Bindable::summon, model_.summon(),
                            HotKeySpec::defaultSummon);
    summon_->setObjectName(QStringLiteral("summonRecorder"));
    hotkey->addRow(QStringLiteral("Summon the HUD"), summon_);
    summonError_ = hint({}, QStringLiteral("summonError"));
    hotkey->addRow(summonError_);
    recorderHelp_ = hint(QStringLiteral("click the combo, press the new one · ") +
                             HotKeySpec::keyLabel(QStringLiteral("escape")) +
                             QStringLiteral(" cancels · capture combos stay fixed"),
                         QStringLiteral("recorderHelp"));
    footer()->addWidget(recorderHelp_);

    QFormLayout* nudge = section(QStringLiteral("NUDGE"));
    nudgeEnabled_ = new QCheckBox(QStringLiteral("End-of-day nudge"));
    nudgeEnabled_->setObjectName(QStringLiteral("nudgeEnabled"));
    nudge->addRow(nudgeEnabled_);
    nudgeTime_ = new QTimeEdit;
    nudgeTime_->setObjectName(QStringLiteral("nudgeTime"));
    nudgeTime_->setDisplayFormat(QStringLiteral("HH:mm"));
    nudgeTime_->setFont(mono());
    nudgeTime_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    nudge->addRow(QStringLiteral("At"), nudgeTime_);
    nudgeLabel_ = qobject_cast<QLabel*>(nudge->labelForField(nudgeTime_));
    footer()->addWidget(
        hint(QStringLiteral("one local notification with today's count; a tap opens the HUD")));
    finish();

    connect(startAtLogin_, &QCheckBox::toggled, this, &GeneralTab::loginSwitched);
    summon_->onChange = [this](const std::optional<HotKeySpec>& spec) {
        // The summon chord is never unbound; the recorder offers only the reset.
        if (spec) model_.applySummon(*spec);
        summon_->setSpec(model_.summon());
    };
    connect(nudgeEnabled_, &QCheckBox::toggled, this,
            [this](bool on) { model_.defaults().set(PreferenceKeys::nudgeEnabled, on); });
    connect(nudgeTime_, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        model_.defaults().set(PreferenceKeys::nudgeHour, time.hour());
        model_.defaults().set(PreferenceKeys::nudgeMinute, time.minute());
    });
    connect(&model_, &SettingsModel::changed, this, &GeneralTab::render);
    followKeys(
        model_.defaults(), this,
        {PreferenceKeys::nudgeEnabled, PreferenceKeys::nudgeHour, PreferenceKeys::nudgeMinute},
        [this] { render(); });
    render();
}

void GeneralTab::render() {
    {
        // The switch shows what the system reports, not what was asked for.
        const QSignalBlocker quiet(startAtLogin_);
        startAtLogin_->setChecked(model_.loginEnabled());
    }
    showHint(loginHint_, model_.loginHint());
    renderRecorder(*summon_, *summonError_, model_.hotKeys(), HotKeys::ID::summon, model_.summon(),
                   model_.summonError());
    // How to record a chord means nothing where no chord can be had.
    recorderHelp_->setVisible(!summon_->isUnavailable());

    const Defaults& defaults = model_.defaults();
    const bool enabled = NudgeScheduler::isEnabled(defaults);
    const NudgeSchedule schedule = NudgeScheduler::schedule(defaults);
    {
        const QSignalBlocker quietSwitch(nudgeEnabled_);
        const QSignalBlocker quietTime(nudgeTime_);
        nudgeEnabled_->setChecked(enabled);
        nudgeTime_->setTime(QTime(schedule.hour, schedule.minute));
    }
    nudgeTime_->setVisible(enabled);
    if (nudgeLabel_) nudgeLabel_->setVisible(enabled);
}

void GeneralTab::loginSwitched(bool enabled) {
    const std::optional<QString> error = LoginItem::setEnabled(enabled);
    model_.refresh();
    if (error) model_.setLoginHint(*error);
}

} // namespace razu
