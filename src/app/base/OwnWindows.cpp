#include "app/base/OwnWindows.h"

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
    Qt::WindowFlags flags = card->windowFlags();
    flags.setFlag(Qt::WindowDoesNotAcceptFocus, !keyboard);
    if (flags != card->windowFlags()) {
        card->overrideWindowFlags(flags);
        if (QWindow* window = card->windowHandle()) window->setFlags(flags);
    }
    // Qt writes its own window type when the flags change; the card's goes over it.
    if (card->isVisible() && platform::X11WindowRoles::changedForKeyboard(
                                 platform::WindowRole::card, before, keyboard)) {
        card->hide();
        prepare(card, platform::WindowRole::card, keyboard);
        card->show();
        return;
    }
    prepare(card, platform::WindowRole::card, keyboard);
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
