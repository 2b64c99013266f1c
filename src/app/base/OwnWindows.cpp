#include "app/base/OwnWindows.h"

#include <QVariant>
#include <QWidget>
#include <QWindow>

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

} // namespace razu::OwnWindows
