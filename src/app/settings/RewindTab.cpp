#include "app/settings/RewindTab.h"

#include "app/rewind/RewindCapture.h"
#include "app/settings/ApplicationChooser.h"
#include "app/settings/HotKeyBindings.h"
#include "app/settings/RewindSettingsModel.h"
#include "app/shell/HotKeyRecorder.h"
#include "app/shell/HotKeys.h"
#include "core/settings/RewindSettingsRules.h"
#include "core/settings/SettingsForms.h"
#include "core/shell/DesktopSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace razu {

using namespace SettingsWidgets;
namespace Rules = RewindSettingsRules;

namespace {

using Options = QList<std::pair<QString, QString>>;

// A picker of whole numbers: the fixed values plus the current one, each with its label.
Options numberOptions(const QList<int>& fixed, int current, QString (*label)(int)) {
    Options options;
    for (int value : Rules::options(fixed, current))
        options.append({label(value), QString::number(value)});
    return options;
}

// A stored whole number of days as the picker holds it.
int days(qint64 value) {
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

} // namespace

RewindTab::RewindTab(RewindSettingsModel& model, QWidget* parent)
    : SettingsPage(parent)
    , chooseApplications(&ApplicationChooser::choose)
    , model_(model) {
    // REWIND
    QFormLayout* rewind = section(QStringLiteral("REWIND"));
    captureEnabled_ = toggle(
        rewind, QStringLiteral("Capture my screen through the day"),
        QStringLiteral("captureEnabled"), [](const RewindSettings& s) { return s.capture.enabled; },
        [](RewindSettings& s, bool v) { s.capture.enabled = v; });
    recordingProblem_ = hint({}, QStringLiteral("recordingProblem"));
    rewind->addRow(recordingProblem_);
    rewindHint_ = hint({}, QStringLiteral("rewindHint"));
    rewind->addRow(rewindHint_);
    toggle(
        rewind, QStringLiteral("Let tavi keep my Today board"), QStringLiteral("taviEnabled"),
        [](const RewindSettings& s) { return s.tavi.enabled; },
        [](RewindSettings& s, bool v) { s.tavi.enabled = v; });
    taviHint_ = hint({}, QStringLiteral("taviHint"));
    rewind->addRow(taviHint_);
    line_ = hint({}, QStringLiteral("rewindLine"));
    rewind->addRow(line_);

    // CADENCE
    QFormLayout* cadence = section(QStringLiteral("CADENCE"));
    cadence->addRow(
        QStringLiteral("Look for changes"),
        choice(
            QStringLiteral("sampleSec"),
            [](const RewindSettings& s) {
                return numberOptions({3, 10, 30}, Rules::whole(s.capture.sampleSec),
                                     &Rules::cadenceLabel);
            },
            [](const RewindSettings& s) {
                return QString::number(Rules::whole(s.capture.sampleSec));
            },
            [](RewindSettings& s, const QString& v) { s.capture.sampleSec = v.toInt(); }));
    cadenceHint_ = hint({}, QStringLiteral("cadenceHint"));
    cadence->addRow(cadenceHint_);
    cadence->addRow(
        QStringLiteral("Keep frames for"),
        choice(
            QStringLiteral("retentionDays"),
            [](const RewindSettings& s) {
                return numberOptions({7, 30, 90}, days(s.retentionDays), &Rules::retentionLabel);
            },
            [](const RewindSettings& s) { return QString::number(days(s.retentionDays)); },
            [](RewindSettings& s, const QString& v) { s.retentionDays = v.toInt(); }));
    cadence->addRow(
        hint(QStringLiteral("tavi's notes, todos and links stay; a frame you pin to Today stays")));

    // NEVER CAPTURE
    QFormLayout* never = section(QStringLiteral("NEVER CAPTURE"));
    neverCapture_ = new QWidget;
    neverCapture_->setObjectName(QStringLiteral("neverCapture"));
    exclusions_ = new QFormLayout(neverCapture_);
    exclusions_->setContentsMargins(0, 0, 0, 0);
    exclusions_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    exclusions_->setVerticalSpacing(2);
    never->addRow(neverCapture_);
    auto* addApp = new QPushButton(QStringLiteral("Add app…"));
    addApp->setObjectName(QStringLiteral("addApp"));
    siteField_ = new QLineEdit;
    siteField_->setObjectName(QStringLiteral("siteField"));
    siteField_->setPlaceholderText(QStringLiteral("site, e.g. ") + Rules::exampleSite);
    addSite_ = new QPushButton(QStringLiteral("Add site"));
    addSite_->setObjectName(QStringLiteral("addSite"));
    addSite_->setEnabled(false);
    auto* adders = new QHBoxLayout;
    adders->setSpacing(6);
    adders->addWidget(addApp);
    adders->addWidget(siteField_, 1);
    adders->addWidget(addSite_);
    never->addRow(adders);
    footer()->addWidget(
        hint(QStringLiteral("an excluded app's windows are painted out before a frame is made — "
                            "their pixels never exist in a frame; a blocked site's frames are "
                            "dropped on this computer")));

    // PRIVACY
    QFormLayout* privacy = section(QStringLiteral("PRIVACY"));
    toggle(
        privacy, QStringLiteral("Blur secrets in frames"), QStringLiteral("scrubSecrets"),
        [](const RewindSettings& s) { return s.capture.scrubSecrets; },
        [](RewindSettings& s, bool v) { s.capture.scrubSecrets = v; });
    HotKeys* hotKeys = model_.hotKeys();
    pause_ = chordRecorder(hotKeys, HotKeys::Bindable::rewindPause, model_.pauseHotkey(),
                           HotKeyMap::defaultRewindPause);
    pause_->setObjectName(QStringLiteral("pauseRecorder"));
    privacy->addRow(QStringLiteral("Pause capture"), pause_);
    pauseError_ = hint({}, QStringLiteral("pauseError"));
    privacy->addRow(pauseError_);
    forgetButtons_ = new QWidget;
    forgetButtons_->setObjectName(QStringLiteral("forgetButtons"));
    auto* forgets = new QHBoxLayout(forgetButtons_);
    forgets->setContentsMargins(0, 0, 0, 0);
    forgets->setSpacing(6);
    for (const auto& [label, minutes] :
         {std::pair{"Last 5 min", 5}, std::pair{"15 min", 15}, std::pair{"1 hour", 60}}) {
        auto* button = new QPushButton(QLatin1String(label));
        button->setObjectName(QStringLiteral("forget") + QString::number(minutes));
        forgets->addWidget(button);
        connect(button, &QPushButton::clicked, this,
                [this, minutes = minutes] { model_.forget(minutes); });
    }
    forgets->addStretch(1);
    privacy->addRow(QStringLiteral("Forget recent frames"), forgetButtons_);
    forgetLine_ = hint({}, QStringLiteral("forgetLine"));
    privacy->addRow(forgetLine_);
    backlog_ = value({}, QStringLiteral("backlog"));
    privacy->addRow(QStringLiteral("Waiting to upload"), backlog_);
    privacyFooter_ = hint({}, QStringLiteral("privacyFooter"));
    footer()->addWidget(privacyFooter_);

    // Advanced
    QFormLayout* advanced = section(QString());
    auto* disclosure = new QToolButton;
    disclosure->setObjectName(QStringLiteral("advanced"));
    disclosure->setText(QStringLiteral("Advanced"));
    disclosure->setCheckable(true);
    disclosure->setChecked(false);
    disclosure->setAutoRaise(true);
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure->setArrowType(Qt::RightArrow);
    advanced->addRow(disclosure);
    auto* group = new QWidget;
    group->setObjectName(QStringLiteral("advancedGroup"));
    group->setVisible(false);
    advancedForm_ = new QFormLayout(group);
    advancedForm_->setContentsMargins(12, 0, 0, 0);
    advancedForm_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    advanced->addRow(group);
    connect(disclosure, &QToolButton::toggled, this, [disclosure, group](bool open) {
        disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        group->setVisible(open);
    });

    QFormLayout* a = advancedForm_;
    stepper(
        a, QStringLiteral("checkEvery"), 1, 30, 1,
        [](const RewindSettings& s) {
            return QStringLiteral("Check every %1 s").arg(Rules::truncated(s.capture.sampleSec));
        },
        [](const RewindSettings& s) { return s.capture.sampleSec; },
        [](RewindSettings& s, double v) { s.capture.sampleSec = v; });
    stepper(
        a, QStringLiteral("maxGap"), 1, 30, 1,
        [](const RewindSettings& s) {
            return QStringLiteral("At least one frame every %1 min")
                .arg(Rules::truncated(s.capture.maxGapMin));
        },
        [](const RewindSettings& s) { return s.capture.maxGapMin; },
        [](RewindSettings& s, double v) { s.capture.maxGapMin = v; });
    stepper(
        a, QStringLiteral("idleAfter"), 30, 900, 30,
        [](const RewindSettings& s) {
            return QStringLiteral("Idle after %1 s without input")
                .arg(Rules::truncated(s.capture.idleSec));
        },
        [](const RewindSettings& s) { return s.capture.idleSec; },
        [](RewindSettings& s, double v) { s.capture.idleSec = v; });
    toggle(
        a, QStringLiteral("Pause during recorded meetings"), QStringLiteral("pauseInMeetings"),
        [](const RewindSettings& s) { return s.capture.pauseInMeetings; },
        [](RewindSettings& s, bool v) { s.capture.pauseInMeetings = v; });
    stepper(
        a, QStringLiteral("passMin"), 10, 240, 5,
        [](const RewindSettings& s) {
            return QStringLiteral("tavi passes every %1 active min").arg(s.tavi.passMin);
        },
        [](const RewindSettings& s) { return double(s.tavi.passMin); },
        [](RewindSettings& s, double v) { s.tavi.passMin = qint64(v); });

    auto* closeAt = new QTimeEdit;
    closeAt->setObjectName(QStringLiteral("closeAt"));
    closeAt->setDisplayFormat(QStringLiteral("HH:mm"));
    closeAt->setFont(mono());
    closeAt->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    a->addRow(QStringLiteral("End-of-day close at"), closeAt);
    trackTyping(closeAt);
    syncers_.push_back([this, closeAt] {
        if (isTyping(closeAt)) return;
        const QSignalBlocker quiet(closeAt);
        // A time of day the calendar has no date for shows the current time.
        closeAt->setTime(
            Rules::closeAt(model_.draft().tavi.closeAt).value_or(QTime::currentTime()));
    });
    connect(closeAt, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        const QString text = Rules::closeAtText(time.hour(), time.minute());
        model_.edit([text](RewindSettings& s) { s.tavi.closeAt = text; });
    });

    toggle(
        a, QStringLiteral("tavi looks at keyframes (vision)"), QStringLiteral("visionEnabled"),
        [](const RewindSettings& s) { return s.tavi.vision.enabled; },
        [](RewindSettings& s, bool v) { s.tavi.vision.enabled = v; });
    keyframes_ = stepper(
        a, QStringLiteral("keyframes"), 0, 24, 1,
        [](const RewindSettings& s) {
            return QStringLiteral("Up to %1 keyframes per pass")
                .arg(s.tavi.vision.keyframesPerWindow);
        },
        [](const RewindSettings& s) { return double(s.tavi.vision.keyframesPerWindow); },
        [](RewindSettings& s, double v) { s.tavi.vision.keyframesPerWindow = qint64(v); });

    const auto models = [](QString RewindSettings::Models::*field) {
        return [field](const RewindSettings& s) {
            Options options;
            for (const QString& id : Rules::modelOptions(s.tavi.models.*field))
                options.append({Rules::modelLabel(id), id});
            return options;
        };
    };
    a->addRow(QStringLiteral("Model for passes"),
              choice(
                  QStringLiteral("modelPass"), models(&RewindSettings::Models::pass),
                  [](const RewindSettings& s) { return s.tavi.models.pass; },
                  [](RewindSettings& s, const QString& v) { s.tavi.models.pass = v; },
                  Rules::modelShortLabel));
    a->addRow(QStringLiteral("Model for re-review / rewrite"),
              choice(
                  QStringLiteral("modelReview"), models(&RewindSettings::Models::review),
                  [](const RewindSettings& s) { return s.tavi.models.review; },
                  [](RewindSettings& s, const QString& v) { s.tavi.models.review = v; },
                  Rules::modelShortLabel));

    using Outputs = RewindSettings::Outputs;
    using Missed = RewindSettings::Missed;
    const auto output = [this, a](const QString& text, const QString& name, bool Outputs::*field) {
        toggle(
            a, text, name, [field](const RewindSettings& s) { return s.tavi.outputs.*field; },
            [field](RewindSettings& s, bool v) { s.tavi.outputs.*field = v; });
    };
    const auto missed = [this, a](const QString& text, const QString& name, bool Missed::*field) {
        toggle(
            a, text, name, [field](const RewindSettings& s) { return s.tavi.missed.*field; },
            [field](RewindSettings& s, bool v) { s.tavi.missed.*field = v; });
    };
    a->addRow(micro(QStringLiteral("WHAT TAVI WRITES")));
    output(QStringLiteral("Day memory page"), QStringLiteral("dayMemory"), &Outputs::dayMemory);
    output(QStringLiteral("Unfinished checklist"), QStringLiteral("unfinished"),
           &Outputs::unfinished);
    output(QStringLiteral("Links to your epics and tasks"), QStringLiteral("links"),
           &Outputs::links);
    output(QStringLiteral("New-task drafts into intake"), QStringLiteral("intake"),
           &Outputs::intake);
    output(QStringLiteral("Memory-page updates"), QStringLiteral("memory"), &Outputs::memory);
    output(QStringLiteral("Time on tasks (My Time)"), QStringLiteral("worktime"),
           &Outputs::worktime);
    a->addRow(micro(QStringLiteral("WHAT YOU MISSED")));
    missed(QStringLiteral("Team activity while heads-down"), QStringLiteral("missedTeam"),
           &Missed::team);
    missed(QStringLiteral("Seen on screen, not acted on"), QStringLiteral("missedSeen"),
           &Missed::seen);
    missed(QStringLiteral("Meeting commitments"), QStringLiteral("missedMeetings"),
           &Missed::meetings);
    footer()->addWidget(hint(QStringLiteral("every switch here lives in your personal settings "
                                            "on the server — the web Settings edits the same "
                                            "document")));
    finish();

    connect(addApp, &QPushButton::clicked, this, &RewindTab::pickApp);
    connect(addSite_, &QPushButton::clicked, this, &RewindTab::addSite);
    connect(siteField_, &QLineEdit::returnPressed, this, &RewindTab::addSite);
    connect(siteField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { addSite_->setEnabled(!text.isEmpty()); });
    pause_->onChange = [this](const std::optional<HotKeySpec>& spec) {
        model_.applyPause(spec);
        pause_->setSpec(model_.pauseHotkey());
    };
    connect(&model_, &RewindSettingsModel::changed, this, &RewindTab::render);
    render();
}

QCheckBox* RewindTab::toggle(QFormLayout* form, const QString& text, const QString& name,
                             std::function<bool(const RewindSettings&)> get,
                             std::function<void(RewindSettings&, bool)> set) {
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    form->addRow(box);
    syncers_.push_back([this, box, get] {
        const QSignalBlocker quiet(box);
        box->setChecked(get(model_.draft()));
    });
    connect(box, &QCheckBox::toggled, this,
            [this, set](bool on) { model_.edit([set, on](RewindSettings& s) { set(s, on); }); });
    return box;
}

QSpinBox* RewindTab::stepper(QFormLayout* form, const QString& name, int minimum, int maximum,
                             int step, std::function<QString(const RewindSettings&)> label,
                             Getter get, Setter set) {
    auto* box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    // Typing a number is one change, not one per digit.
    box->setKeyboardTracking(false);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* text = new QLabel;
    text->setObjectName(name + QStringLiteral("Label"));
    text->setTextFormat(Qt::PlainText);
    form->addRow(text, box);
    trackTyping(box);
    syncers_.push_back([this, box, text, label, get] {
        text->setText(label(model_.draft()));
        // A number being typed is the user's until it is taken.
        if (isTyping(box)) return;
        const QSignalBlocker quiet(box);
        // The box keeps the value within its range; showing it so is no edit.
        box->setValue(Rules::whole(get(model_.draft())));
    });
    connect(box, &QSpinBox::valueChanged, this, [this, set](int value) {
        model_.edit([set, value](RewindSettings& s) { set(s, double(value)); });
    });
    return box;
}

QComboBox*
RewindTab::choice(const QString& name,
                  std::function<QList<std::pair<QString, QString>>(const RewindSettings&)> options,
                  std::function<QString(const RewindSettings&)> current,
                  std::function<void(RewindSettings&, const QString&)> set,
                  std::function<QString(const QString&)> shortText) {
    QComboBox* box = picker(name);
    syncers_.push_back([this, box, options, current, shortText] {
        const QSignalBlocker quiet(box);
        box->clear();
        for (const auto& [label, value] : options(model_.draft())) {
            box->addItem(label, value);
            if (shortText) box->setItemData(box->count() - 1, shortText(value), shortTextRole);
        }
        box->setCurrentIndex(box->findData(current(model_.draft())));
    });
    connect(box, &QComboBox::activated, this, [this, box, set](int index) {
        const QString value = box->itemData(index).toString();
        model_.edit([set, value](RewindSettings& s) { set(s, value); });
    });
    return box;
}

void RewindTab::render() {
    const RewindSettings& draft = model_.draft();
    for (const auto& sync : syncers_)
        sync();
    captureEnabled_->setEnabled(!model_.orgForbidden());
    // Said before anything else: switched on here, Rewind would still record nothing.
    showHint(recordingProblem_, model_.capture()
                                    ? model_.capture()->recordingProblem().value_or(QString())
                                    : QString());
    rewindHint_->setText(model_.orgForbidden() ? Rules::forbiddenHint : Rules::personalSpaceHint);
    taviHint_->setText(Rules::taviHint(draft.tavi.passMin, draft.tavi.vision.enabled));
    showHint(line_, model_.line());
    cadenceHint_->setText(Rules::cadenceHint(draft.capture.maxGapMin));
    renderExclusions();
    // Put to the desktop only while Rewind may capture.
    const HotKeys* hotKeys = model_.hotKeys();
    renderRecorder(*pause_, *pauseError_, hotKeys, HotKeys::ID::rewindPause, model_.pauseHotkey(),
                   model_.pauseError(), hotKeys && hotKeys->rewindPauseActive());
    privacyFooter_->setText(rewindPrivacyFooter(
        DesktopSession::isWayland(qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE")),
        !pause_->isUnavailable()));
    forgetButtons_->setEnabled(draft.capture.enabled);
    forgetLine_->setText(model_.forgetLine().isEmpty()
                             ? QStringLiteral("removes them here and on the server")
                             : model_.forgetLine());
    backlog_->setText(Rules::backlogLine(model_.waitingFrames(), model_.waitingBytes()));
    advancedForm_->setRowVisible(keyframes_, draft.tavi.vision.enabled);
}

void RewindTab::renderExclusions() {
    const QStringList& apps = model_.draft().capture.exclusions.apps;
    const QStringList& sites = model_.draft().capture.exclusions.sites;
    if (exclusionsShown_ && apps == shownApps_ && sites == shownSites_) return;
    exclusionsShown_ = true;
    shownApps_ = apps;
    shownSites_ = sites;
    // A remove button may be the one being clicked right now: its row goes later.
    while (exclusions_->rowCount() > 0) {
        const QFormLayout::TakeRowResult row = exclusions_->takeRow(0);
        for (QLayoutItem* item : {row.labelItem, row.fieldItem}) {
            if (!item) continue;
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    }

    QStringList builtIn = RewindSettingsModel::builtInLabels();
    builtIn.append(QStringLiteral("Private and incognito windows"));
    for (const QString& name : builtIn) {
        QLabel* value = SettingsWidgets::value(QStringLiteral("built in"));
        SettingsWidgets::dim(value, 120 / 255.0);
        auto* label = new QLabel(name);
        label->setTextFormat(Qt::PlainText);
        exclusions_->addRow(label, value);
    }
    const auto removable = [this](const QString& name, const QString& objectName,
                                  std::function<void()> remove) {
        auto* label = new QLabel(name);
        label->setTextFormat(Qt::PlainText);
        QPushButton* button = linkButton(QStringLiteral("remove"), objectName);
        connect(button, &QPushButton::clicked, this, std::move(remove));
        exclusions_->addRow(label, button);
    };
    for (const QString& app : apps)
        removable(RewindSettingsModel::appName(app), QStringLiteral("removeApp ") + app,
                  [this, app] { model_.removeApp(app); });
    for (const QString& site : sites)
        removable(site, QStringLiteral("removeSite ") + site,
                  [this, site] { model_.removeSite(site); });
}

void RewindTab::pickApp() {
    if (!chooseApplications) return;
    for (const QString& id : chooseApplications(this))
        model_.addApp(id);
}

void RewindTab::addSite() {
    if (model_.addSite(siteField_->text())) siteField_->clear();
}

void RewindTab::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    model_.refresh();
}

} // namespace razu
