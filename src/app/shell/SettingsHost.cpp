#include "app/shell/SettingsHost.h"

#include "app/settings/RewindSettingsModel.h"
#include "app/settings/SettingsModel.h"
#include "app/settings/SettingsView.h"
#include "core/base/MainQueue.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace razu {
namespace {

// A plain titled window that tells its host when it is closed; closing only hides it.
class SettingsWindow : public QWidget {
public:
    explicit SettingsWindow(std::function<void()> onClose)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint)
        , onClose_(std::move(onClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        if (onClose_) onClose_();
        event->accept();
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

void SettingsHost::show() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!window_) {
        auto window = std::make_unique<SettingsWindow>([this] { windowWillClose(); });
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SettingsView(*model_, *rewind_, window.get()));
        window->setWindowTitle(title);
        window->setFixedSize(SettingsView::contentWidth, SettingsView::contentHeight);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        window_ = std::move(window);
    }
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
