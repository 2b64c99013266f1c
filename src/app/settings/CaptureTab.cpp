#include "app/settings/CaptureTab.h"

#include "app/settings/HotKeyBindings.h"
#include "app/settings/SettingsModel.h"
#include "app/shell/HotKeyRecorder.h"
#include "app/shell/HotKeys.h"
#include "core/base/Defaults.h"
#include "core/settings/PreferenceKeys.h"
#include "core/settings/SettingsForms.h"
#include "core/shell/StatusItemText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace razu {

using namespace SettingsWidgets;

CaptureTab::CaptureTab(SettingsModel& model, QWidget* parent)
    : SettingsPage(parent)
    , model_(model) {
    QFormLayout* hotkeys = section(QStringLiteral("HOTKEYS"));
    area_ = value({}, QStringLiteral("area"));
    screen_ = value({}, QStringLiteral("screen"));
    clipboard_ = value({}, QStringLiteral("clipboard"));
    voice_ = value({}, QStringLiteral("voice"));
    hotkeys->addRow(QStringLiteral("Area"), area_);
    hotkeys->addRow(QStringLiteral("Focused screen"), screen_);
    hotkeys->addRow(QStringLiteral("Clipboard"), clipboard_);
    hotkeys->addRow(QStringLiteral("Voice (hold)"), voice_);
    HotKeys* hotKeys = model_.hotKeys();
    meeting_ =
        chordRecorder(hotKeys, HotKeys::Bindable::meeting, model_.meetingHotkey(), std::nullopt);
    meeting_->setObjectName(QStringLiteral("meetingRecorder"));
    hotkeys->addRow(QStringLiteral("Record meeting"), meeting_);
    meetingError_ = hint({}, QStringLiteral("meetingError"));
    hotkeys->addRow(meetingError_);

    QVBoxLayout* notes = footer();
    screenshotHint_ = hint({}, QStringLiteral("screenshotHint"));
    notes->addWidget(screenshotHint_);
    claimNative_ = linkButton(CaptureForm::claimButton(), QStringLiteral("claimNative"));
    notes->addWidget(claimNative_, 0, Qt::AlignLeft);
    recorderHint_ = hint(CaptureForm::recorderHint(), QStringLiteral("recorderHint"));
    notes->addWidget(recorderHint_);

    QFormLayout* context = section(QStringLiteral("CONTEXT"));
    windowContext_ = value({}, QStringLiteral("windowContext"));
    context->addRow(QStringLiteral("App and window title"), windowContext_);
    calendarEvent_ = new QCheckBox(QStringLiteral("Calendar event"));
    calendarEvent_->setObjectName(QStringLiteral("calendarEvent"));
    context->addRow(calendarEvent_);
    calendarHint_ = hint({}, QStringLiteral("calendarHint"));
    footer()->addWidget(calendarHint_);
    finish();

    meeting_->onChange = [this](const std::optional<HotKeySpec>& spec) {
        model_.applyMeeting(spec);
        meeting_->setSpec(model_.meetingHotkey());
    };
    connect(claimNative_, &QPushButton::clicked, this, [this] { model_.onExplainNativeCombos(); });
    connect(calendarEvent_, &QCheckBox::toggled, this,
            [this](bool on) { model_.defaults().set(PreferenceKeys::captureCalendarEvent, on); });
    connect(&model_, &SettingsModel::changed, this, &CaptureTab::render);
    followKeys(model_.defaults(), this, {PreferenceKeys::captureCalendarEvent},
               [this] { render(); });
    render();
}

void CaptureTab::render() {
    const HotKeys* hotKeys = model_.hotKeys();
    const bool native =
        hotKeys ? hotKeys->nativeCombos() : !HotKeys::systemScreenshotHotkeysEnabled();
    // A chord that cannot fire here says so rather than being offered dead; where the
    // desktop decides the keys, the row shows those it confirmed.
    const std::optional<QString> none = hotKeys ? hotKeys->unavailableReason() : std::nullopt;
    const auto row = [&](HotKeys::ID id, const QString& chord) {
        if (hotKeys && hotKeys->desktopChoosesKeys() && !none)
            return CaptureForm::desktopChordRow(hotKeys->shownChord(id));
        return CaptureForm::chordRow(chord, !hotKeys || hotKeys->fires(id), none.has_value());
    };
    const bool noShots = model_.screenSnapsUnavailable();
    area_->setText(noShots ? CaptureForm::noScreenSnapsRow()
                           : row(HotKeys::ID::region, StatusItemText::areaHint(native)));
    screen_->setText(noShots ? CaptureForm::noScreenSnapsRow()
                             : row(HotKeys::ID::fullScreen, StatusItemText::screenHint(native)));
    clipboard_->setText(row(HotKeys::ID::clipboard,
                            hotKeys ? hotKeys->clipboardHint() : HotKeyMap::clipboard.display()));
    voice_->setText(
        row(HotKeys::ID::voice, hotKeys ? hotKeys->voiceHint() : HotKeyMap::voice.display()));
    renderRecorder(*meeting_, *meetingError_, hotKeys, HotKeys::ID::meeting, model_.meetingHotkey(),
                   model_.meetingError());
    // What the desktop's own screenshot chords mean is for chords the program grabs itself.
    const bool ownChords = hotKeys && !none && !hotKeys->desktopChoosesKeys();
    screenshotHint_->setText(CaptureForm::screenshotHint(native));
    screenshotHint_->setVisible(!hotKeys || ownChords);
    claimNative_->setVisible(!native && (!hotKeys || ownChords));
    // Which chords stay free for the browser recorder means nothing where none can be had.
    recorderHint_->setVisible(!none);

    const bool calendar = Preferences::captureCalendarEvent(model_.defaults());
    {
        const QSignalBlocker quiet(calendarEvent_);
        calendarEvent_->setChecked(calendar);
    }
    const bool windows = !model_.contextUnavailable();
    windowContext_->setText(CaptureForm::windowContextRow(windows));
    calendarHint_->setText(CaptureForm::calendarHint(calendar, windows));
}

} // namespace razu
