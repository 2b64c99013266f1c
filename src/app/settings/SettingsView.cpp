#include "app/settings/SettingsView.h"

#include "app/settings/AccountTab.h"
#include "app/settings/CaptureTab.h"
#include "app/settings/GeneralTab.h"
#include "app/settings/RewindTab.h"
#include "app/settings/SettingsModel.h"
#include "app/settings/SettingsWidgets.h"
#include "app/settings/ToastTab.h"
#include "app/settings/VoiceTab.h"

#include <QEvent>
#include <QIcon>
#include <QKeySequence>
#include <QShortcut>
#include <QTabBar>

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
    // The default size, and the least: a theme whose controls need more room can have it by
    // making the window larger.
    setMinimumSize(contentWidth, contentHeight);
    setDocumentMode(true);
    addTab(new GeneralTab(model), QStringLiteral("General"));
    addTab(new CaptureTab(model), QStringLiteral("Capture"));
    addTab(new RewindTab(rewind), QStringLiteral("Rewind"));
    addTab(new ToastTab(model.defaults()), QStringLiteral("Toast"));
    addTab(new VoiceTab(model), QStringLiteral("Voice"));
    addTab(new AccountTab(model), QStringLiteral("Account"));
    icons_ = {themed({"preferences-system", "preferences-other"}),
              themed({"camera-photo", "applets-screenshooter"}),
              themed({"document-open-recent", "video-x-generic"}),
              themed({"preferences-desktop-notification", "dialog-information"}),
              themed({"audio-input-microphone", "audio-card"}),
              themed({"system-users", "avatar-default", "user-identity"})};
    fitTabs();
    // The tab keys work from anywhere in the window, also while a picker has the focus (a
    // picker would otherwise take Ctrl+PgDown as PgDown and change its choice). A chord
    // being recorded claims its keys before these.
    const auto switchBy = [this](int step) {
        setCurrentIndex((currentIndex() + step + count()) % count());
    };
    const std::pair<QList<QKeySequence>, int> tabKeys[] = {
        {{QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1},
        {{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
          QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
         -1},
    };
    for (const auto& [keys, step] : tabKeys) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [switchBy, step = step] { switchBy(step); });
    }
    // Scrolling a tab must never edit a setting on the way.
    SettingsWidgets::wheelOnlyWhenFocused(this);
}

void SettingsView::showTab(SettingsTab tab) {
    // The tabs were added in the order of the enumeration.
    setCurrentIndex(static_cast<int>(tab));
}

void SettingsView::fitTabs() {
    // A desktop theme's icons and fonts can make the six tabs wider than the window, and the
    // tab bar would then hide some behind scroll arrows: the icons go first.
    for (int i = 0; i < count() && i < icons_.size(); ++i)
        setTabIcon(i, icons_[i]);
    if (tabBar()->sizeHint().width() <= contentWidth) return;
    for (int i = 0; i < count(); ++i)
        setTabIcon(i, QIcon());
}

void SettingsView::changeEvent(QEvent* event) {
    QTabWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) fitTabs();
}

} // namespace razu
