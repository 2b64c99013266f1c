#include "app/settings/SettingsView.h"

#include "app/settings/AccountTab.h"
#include "app/settings/CaptureTab.h"
#include "app/settings/GeneralTab.h"
#include "app/settings/RewindTab.h"
#include "app/settings/SettingsModel.h"
#include "app/settings/SettingsWidgets.h"
#include "app/settings/ToastTab.h"
#include "app/settings/VoiceTab.h"

#include <QIcon>

namespace razu {
namespace {

// The first icon the theme has of the names; a null icon leaves the tab text-only.
QIcon themed(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const QIcon icon = QIcon::fromTheme(QLatin1String(name));
        if (!icon.isNull()) return icon;
    }
    return {};
}

} // namespace

SettingsView::SettingsView(SettingsModel& model, RewindSettingsModel& rewind, QWidget* parent)
    : QTabWidget(parent) {
    setObjectName(QStringLiteral("settingsTabs"));
    setFixedSize(contentWidth, contentHeight);
    setDocumentMode(true);
    addTab(new GeneralTab(model), themed({"preferences-system", "preferences-other"}),
           QStringLiteral("General"));
    addTab(new CaptureTab(model), themed({"camera-photo", "applets-screenshooter"}),
           QStringLiteral("Capture"));
    addTab(new RewindTab(rewind), themed({"document-open-recent", "video-x-generic"}),
           QStringLiteral("Rewind"));
    addTab(new ToastTab(model.defaults()),
           themed({"preferences-desktop-notification", "dialog-information"}),
           QStringLiteral("Toast"));
    addTab(new VoiceTab(model), themed({"audio-input-microphone", "audio-card"}),
           QStringLiteral("Voice"));
    addTab(new AccountTab(model), themed({"system-users", "avatar-default", "user-identity"}),
           QStringLiteral("Account"));
    // Scrolling a tab must never edit a setting on the way.
    SettingsWidgets::wheelOnlyWhenFocused(this);
}

void SettingsView::showTab(SettingsTab tab) {
    // The tabs were added in the order of the enumeration.
    setCurrentIndex(static_cast<int>(tab));
}

} // namespace razu
