#include "app/base/OwnWindows.h"

#include "platform/linux/SwayCommands.h"

#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <utility>

namespace razu::OwnWindows {

namespace {

const char* const kKeyboard = "razuTakesKeyboard";

class PlaceKeeper : public QTimer {
public:
    explicit PlaceKeeper(QWidget* window)
        : QTimer(window)
        , window_(window) {
        setInterval(50);
        connect(this, &QTimer::timeout, this, &PlaceKeeper::check);
    }

    void keep(std::function<std::optional<QPoint>()> wanted) {
        wanted_ = std::move(wanted);
        ticks_ = 40;
        inPlace_ = 0;
        start();
    }

private:
    void check() {
        const std::optional<QPoint> wanted = wanted_ ? wanted_() : std::nullopt;
        if (!wanted || !window_->isVisible() || --ticks_ < 0) {
            stop();
            return;
        }
        const auto id = quint32(window_->winId());
        // Not in sway's tree yet: it has not mapped the window.
        const std::optional<SwayTreePlace> place = platform::SwayCommands::placeOf(id);
        if (!place) return;
        // sway's layout is in the desktop's pixels; Qt's are those divided by its scale.
        const double ratio = window_->devicePixelRatioF() > 0 ? window_->devicePixelRatioF() : 1;
        const bool inTree = (place->window.topLeft() / ratio).toPoint() == *wanted;
        // The X server's word, not Qt's: Qt has a move of its own done as it asks for it,
        // while sway may answer it by centring the window.
        const std::optional<QPoint> onServer = platform::X11WindowRoles::placeOnServer(id);
        const QPoint shown = onServer ? (QPointF(*onServer) / ratio).toPoint() : window_->pos();
        if (inTree && shown == *wanted) {
            if (++inPlace_ >= 4) stop();
            return;
        }
        inPlace_ = 0;
        // In sway's tree but not on the X server: sway passes a move on to the X window only
        // when it changes the place it last passed on, which the centring in between did
        // not. A step aside first; the next check moves it back, a change sway passes on.
        platform::SwayCommands::moveWindow(id, inTree ? *wanted + QPoint(0, 1) : *wanted);
    }

    QWidget* window_;
    std::function<std::optional<QPoint>()> wanted_;
    int ticks_ = 0;   // checks left before it gives up
    int inPlace_ = 0; // checks in a row with the window at its place
};

} // namespace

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

// The window's keeper, once it has one; by its own type: the window's other timers are
// QTimers too.
PlaceKeeper* keeperOf(QWidget* window) {
    for (QObject* child : window->children())
        if (auto* keeper = dynamic_cast<PlaceKeeper*>(child)) return keeper;
    return nullptr;
}

} // namespace

void keepPlaceThroughCompositor(QWidget* window, std::function<std::optional<QPoint>()> wanted) {
    if (!platform::X11WindowRoles::unmanaged() || platform::SwayCommands::socketPath().isEmpty())
        return;
    PlaceKeeper* keeper = keeperOf(window);
    if (!keeper) keeper = new PlaceKeeper(window);
    keeper->keep(std::move(wanted));
}

bool keepingPlace(QWidget* window) {
    const PlaceKeeper* keeper = keeperOf(window);
    return keeper && keeper->isActive();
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
