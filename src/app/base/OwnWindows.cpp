#include "app/base/OwnWindows.h"

#include "app/base/PlaceKeeper.h"
#include "core/base/MainQueue.h"
#include "platform/linux/SwayCommands.h"
#include "platform/linux/SwayWindowPlacement.h"

#include <QGuiApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <utility>

namespace razu::OwnWindows {

namespace {

const char* const kKeyboard = "razuTakesKeyboard";

// The placement given by a test, else sway's once asked for where sway places the windows.
std::shared_ptr<platform::WindowPlacement>& chosenPlacement() {
    // Kept past static destruction, with its thread, as the shared queues are.
    static auto* placement = new std::shared_ptr<platform::WindowPlacement>;
    return *placement;
}

bool placementChosen = false;

} // namespace

void usePlacement(std::shared_ptr<platform::WindowPlacement> placement) {
    chosenPlacement() = std::move(placement);
    placementChosen = true;
}

std::shared_ptr<platform::WindowPlacement> placement() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!placementChosen) {
        placementChosen = true;
        if (platform::X11WindowRoles::unmanaged() &&
            QGuiApplication::platformName() == QLatin1String("xcb") &&
            !platform::SwayCommands::socketPath().isEmpty())
            chosenPlacement() = std::make_shared<platform::SwayWindowPlacement>();
    }
    return chosenPlacement();
}

void prepare(QWidget* window, platform::WindowRole role, bool keyboard) {
    window->winId();
    window->setProperty(kKeyboard, keyboard);
    platform::X11WindowRoles::prepare(window->windowHandle(), role, keyboard);
}

void restateCard(QWidget* card) {
    prepare(card, platform::WindowRole::card, card->property(kKeyboard).toBool());
}

void setCardKeyboard(QWidget* card, bool keyboard) {
    // The place the program gave the card; sway centres it as it takes it in.
    const QPoint at = card->pos();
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
    if (keyboard) keepPlaceThroughCompositor(card, [at]() -> std::optional<QPoint> { return at; });
}

namespace {

// The window's keeper, once it has one.
PlaceKeeper* keeperOf(QWidget* window) {
    return window->findChild<PlaceKeeper*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

void keepPlaceThroughCompositor(QWidget* window, std::function<std::optional<QPoint>()> wanted) {
    const std::shared_ptr<platform::WindowPlacement> to = placement();
    if (!to) return;
    PlaceKeeper* keeper = keeperOf(window);
    if (!keeper) {
        keeper = new PlaceKeeper(to, quint32(window->winId()), window);
        window->installEventFilter(keeper);
    }
    // The compositor's layout is in the desktop's pixels, Qt's in those divided by the
    // window's device pixel ratio.
    keeper->keep([window, wanted = std::move(wanted)]() -> std::optional<QPoint> {
        const std::optional<QPoint> at = window->isVisible() ? wanted() : std::nullopt;
        if (!at) return std::nullopt;
        const double ratio = window->devicePixelRatioF() > 0 ? window->devicePixelRatioF() : 1;
        return (QPointF(*at) * ratio).toPoint();
    });
}

bool keepingPlace(QWidget* window) {
    const PlaceKeeper* keeper = keeperOf(window);
    return keeper && keeper->active();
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
