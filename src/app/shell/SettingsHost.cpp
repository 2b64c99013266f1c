#include "app/shell/SettingsHost.h"

#include "app/settings/RewindSettingsModel.h"
#include "app/settings/SettingsModel.h"
#include "app/settings/SettingsView.h"
#include "app/shell/StatusItem.h"
#include "core/base/MainQueue.h"
#include "platform/linux/X11WindowRoles.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace razu {
namespace {

// A plain titled window that tells its host when it is closed; closing only hides it. On
// a desktop that tiles its windows (sway), which would give a plain window the whole
// screen with the controls in its top-left corner, it is a dialog, which sway floats at
// its own size and still lets the user resize.
class SettingsWindow : public QWidget {
public:
    explicit SettingsWindow(std::function<void()> onClose)
        : QWidget(nullptr, (platform::X11WindowRoles::unmanaged() ? Qt::Dialog : Qt::Window) |
                               Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint)
        , onClose_(std::move(onClose)) {
        // Ctrl+W (and the desktop's other Close keys) as a shortcut, since a picker takes
        // the key press for its type-ahead; a chord being recorded claims it first.
        QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
        const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
        if (!keys.contains(ctrlW)) keys << ctrlW;
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (onClose_) onClose_();
        event->accept();
    }

    // Escape closes it, as it closes a preferences window on this desktop. It comes here only
    // when the control with the focus left it alone: a chord being recorded, an open list or
    // a cell being edited takes its own Escape.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> onClose_;
};

} // namespace

SettingsHost::SettingsHost(std::unique_ptr<SettingsModel> model,
                           std::unique_ptr<RewindSettingsModel> rewind, QObject* parent)
    : QObject(parent)
    , model_(std::move(model))
    , rewind_(std::move(rewind)) {}

SettingsHost::~SettingsHost() = default;

void SettingsHost::show(std::optional<SettingsTab> tab) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!window_) {
        auto window = std::make_unique<SettingsWindow>([this] { windowWillClose(); });
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new SettingsView(*model_, *rewind_, window.get());
        layout->addWidget(view_);
        window->setWindowTitle(title);
        // The program's own picture, the tray's sparkle, for the window list and the
        // switcher; the chooser and other windows opened from here take it on.
        window->setWindowIcon(StatusItem::applicationIcon(window->palette()));
        // The content's size at first and at least; a theme whose controls need more room
        // has it as the user makes the window larger.
        window->setMinimumSize(SettingsView::contentWidth, SettingsView::contentHeight);
        window->resize(SettingsView::contentWidth, SettingsView::contentHeight);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        window_ = std::move(window);
    }
    if (tab) view_->showTab(*tab);
    model_->refresh();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SettingsHost::windowWillClose() {
    RAZU_ASSERT_MAIN_THREAD();
    if (model_->dancing()) model_->cancelDance();
}

} // namespace razu
