#include "app/base/OwnWindows.h"

#include "platform/linux/SwayCommands.h"

#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace razu::OwnWindows {

namespace {

const char* const kKeyboard = "razuTakesKeyboard";

} // namespace

void prepare(QWidget* window, platform::WindowRole role, bool keyboard) {
    window->winId();
    window->setProperty(kKeyboard, keyboard);
    platform::X11WindowRoles::prepare(window->windowHandle(), role, keyboard);
}

void setCardKeyboard(QWidget* card, bool keyboard) {
    const bool before = card->property(kKeyboard).toBool();
    // The compositor reads the change (the type; on sway whether it manages the window) as
    // the window is shown: a shown card is hidden before and shown again after.
    const bool again = card->isVisible() && platform::X11WindowRoles::changedForKeyboard(
                                                platform::WindowRole::card, before, keyboard);
    if (again) card->hide();
    const Qt::WindowFlags flags =
        platform::X11WindowRoles::cardFlags(card->windowFlags(), keyboard);
    if (flags != card->windowFlags()) {
        card->overrideWindowFlags(flags);
        if (QWindow* window = card->windowHandle()) window->setFlags(flags);
    }
    // Qt writes its own window type when the flags change; the card's goes over it.
    prepare(card, platform::WindowRole::card, keyboard);
    if (!again) return;
    card->show();
    if (keyboard) holdPlaceThroughCompositor(card);
}

void holdPlaceThroughCompositor(QWidget* card) {
    if (!platform::X11WindowRoles::unmanaged() || platform::SwayCommands::socketPath().isEmpty())
        return;
    // sway has the window only once it has mapped it, a moment after show(), and centres it.
    auto tries = std::make_shared<int>(25);
    auto* ask = new QTimer(card);
    ask->setInterval(40);
    QObject::connect(ask, &QTimer::timeout, card, [card, ask, tries] {
        // sway centres the window as it takes it in, also after a first move: asked
        // throughout the first second.
        if (card->isVisible())
            platform::SwayCommands::placeWindow(quint32(card->winId()), card->pos());
        if (!card->isVisible() || --*tries <= 0) {
            ask->stop();
            ask->deleteLater();
        }
    });
    ask->start();
}

void holdKeyboard(QWidget* field) {
    if (!platform::X11WindowRoles::unmanaged() || !field->isVisible()) return;
    field->grabKeyboard();
    // The X server grants the grab only once the window it was shown again in is on the
    // screen: asked again until it is, for a second at most.
    auto tries = std::make_shared<int>(20);
    auto* retry = new QTimer(field);
    retry->setInterval(50);
    QObject::connect(retry, &QTimer::timeout, field, [field, retry, tries] {
        QWindow* window = field->window()->windowHandle();
        const bool held =
            QWidget::keyboardGrabber() == field && window && window->setKeyboardGrabEnabled(true);
        if (held || --*tries <= 0) {
            retry->stop();
            retry->deleteLater();
        }
    });
    retry->start();
}

void letGoOfKeyboard(QWidget* field) {
    if (QWidget::keyboardGrabber() == field) field->releaseKeyboard();
}

} // namespace razu::OwnWindows
