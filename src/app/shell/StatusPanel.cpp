#include "app/shell/StatusPanel.h"

#include "app/base/OwnWindows.h"
#include "core/base/MainQueue.h"
#include "platform/WindowManager.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace razu {

namespace {

constexpr double kRadius = 10;

QPainterPath roundedOutline(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, kRadius, kRadius);
    return path;
}

} // namespace

StatusPanel::StatusPanel(QWidget* content, platform::WindowManager* windowManager)
    : QWidget(nullptr, platform::X11WindowRoles::flags(platform::WindowRole::panel))
    , content_(content)
    , windowManager_(windowManager)
    , resize_([this](std::function<void()> work) { QTimer::singleShot(0, this, std::move(work)); },
              [this] { return QRectF(geometry()); },
              [this](const QRectF& frame) {
                  setGeometry(frame.toRect());
                  applyPin();
              }) {
    RAZU_ASSERT_MAIN_THREAD();
    setAttribute(Qt::WA_QuitOnClose, false);
    // Without a compositor the see-through corners would come out black: the panel is
    // then opaque and cut to its rounded shape instead.
    translucent_ = windowManager_ && windowManager_->compositing();
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The panel follows the content's size hint itself, through the coalescer; a layout
    // constraint would resize the window behind its back.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(content_);
}

StatusPanel::~StatusPanel() = default;

bool StatusPanel::showFromTray(const std::optional<QRect>& icon,
                               const std::optional<QPoint>& pointer) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!icon && !pointer) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return false;
        const QRectF available(screen->availableGeometry());
        const PanelPin pin = PanelPlacement::trayCorner(QRectF(screen->geometry()), available);
        takeRoom(pin, available);
        sizeToContent();
        place(pin);
        if (compositorFindsPointer()) findPointerThroughCompositor();
        return true;
    }
    const QRectF anchor = icon ? QRectF(*icon) : QRectF(QPointF(*pointer), QSizeF(0, 0));
    QScreen* screen = screenAt(anchor.center().toPoint());
    if (!screen) return false;
    // The available geometry is the work area the window manager announces.
    const QRectF available(screen->availableGeometry());
    // Which edge is held does not depend on the size; the room does not either.
    takeRoom(PanelPlacement::fromTray(anchor, QSizeF(0, 0), available), available);
    sizeToContent();
    place(PanelPlacement::fromTray(anchor, QSizeF(size()), available));
    return true;
}

bool StatusPanel::showCentered() {
    RAZU_ASSERT_MAIN_THREAD();
    QScreen* screen = screenAt(QCursor::pos());
    if (!screen) return false;
    const QRectF available(screen->availableGeometry());
    const PanelPin pin = PanelPlacement::centered(available);
    takeRoom(pin, available);
    sizeToContent();
    place(pin);
    return true;
}

void StatusPanel::requestClose() {
    closePanel();
}

void StatusPanel::closePanel() {
    if (!open_) return;
    open_ = false;
    keepingPlace_ = false;
    const quint32 previous = std::exchange(previousWindow_, 0);
    platform::WindowManager* const manager = windowManager_;
    // Decided before hiding: once the panel is gone the window manager picks a window of
    // its own choosing, and that must not count as someone else taking the focus.
    bool giveBack = false;
    if (manager && previous != 0) {
        const quint32 panel = testAttribute(Qt::WA_WState_Created) ? quint32(winId()) : 0;
        giveBack = PanelPlacement::shouldReturnFocus(previous, manager->isOwnWindow(previous),
                                                     manager->activeWindow(), panel);
    }
    hide();
    if (onClose) onClose();
    // The panel may be on its way out now; only locals from here on.
    if (giveBack) manager->activate(previous);
}

void StatusPanel::cancel() {
    requestClose();
}

bool StatusPanel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        // Another window took the focus: a click elsewhere, or the window manager. Lost to
        // no window just as it opened, it is the window manager settling: taken back.
        if (open_ && settlingWithoutFocus()) {
            activateWindow();
            // sway gives a window of XWayland its own focus only when asked itself.
            if (const auto placement = OwnWindows::placement()) placement->focus(quint32(winId()));
            break;
        }
        if (open_) requestClose();
        break;
    case QEvent::LayoutRequest: {
        // The layout has already taken the content's new size hint when this arrives.
        const bool handled = QWidget::event(event);
        if (open_) resize_.schedule(QSizeF(fitted()));
        return handled;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void StatusPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StatusPanel::closeEvent(QCloseEvent* event) {
    // A close from the window manager asks like any other close request.
    event->ignore();
    requestClose();
}

void StatusPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Window));
    if (translucent_)
        painter.drawPath(roundedOutline(area));
    else
        painter.drawRect(area);
}

void StatusPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A move or resize of Qt's reaches sway through the X server, and can do so after the
    // keeper saw the panel at its pin and stopped: sway centres it then. The keeper takes
    // it back whenever the panel leaves its pin, unless the user moved it there.
    if (keepingPlace_ && open_ && pin_ && pos() != pin_->topLeftFor(QSizeF(size())).toPoint() &&
        !OwnWindows::keepingPlace(this))
        confirmPlaceThroughCompositor();
}

bool StatusPanel::compositorFindsPointer() {
    return platform::X11WindowRoles::unmanaged() &&
           QGuiApplication::platformName() == QLatin1String("xcb") && OwnWindows::placement();
}

void StatusPanel::findPointerThroughCompositor() {
    // sway has the window in its tree only once it has mapped it, a moment after show().
    // Five seconds at most: on a loaded machine XWayland and sway can take that long to map it.
    askPointer(125);
}

void StatusPanel::askPointer(int triesLeft) {
    const std::shared_ptr<platform::WindowPlacement> placement = OwnWindows::placement();
    if (!open_ || !placement || triesLeft <= 0) return;
    placement->centreOnPointer(
        quint32(winId()), this,
        [this, triesLeft](const std::optional<platform::WindowPlacement::Place>& place) {
            if (!open_) return;
            if (place)
                followPointer(*place);
            else
                QTimer::singleShot(40, this, [this, triesLeft] { askPointer(triesLeft - 1); });
        });
}

void StatusPanel::followPointer(const platform::WindowPlacement::Place& place) {
    // sway's layout is in the desktop's pixels; Qt's are those divided by its scale.
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
    const auto own = [ratio](const QRectF& r) {
        return QRectF(r.topLeft() / ratio, r.size() / ratio);
    };
    const QRectF work = own(place.workArea);
    const QRectF anchor =
        PanelPlacement::barAnchor(own(place.window).center(), own(place.output), work);
    takeRoom(PanelPlacement::fromTray(anchor, QSizeF(0, 0), work), work);
    sizeToContent();
    pin_ = PanelPlacement::fromTray(anchor, QSizeF(size()), work);
    applyPin();
    // sway has the panel on the pointer, whatever Qt's own idea of its place: the keeper
    // takes it to the pin.
    confirmPlaceThroughCompositor();
}

void StatusPanel::confirmPlaceThroughCompositor() {
    keepingPlace_ = true;
    OwnWindows::keepPlaceThroughCompositor(this, [this]() -> std::optional<QPoint> {
        if (!open_ || !pin_) return std::nullopt;
        return pin_->topLeftFor(QSizeF(size())).toPoint();
    });
}

void StatusPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!translucent_) setMask(QRegion(roundedOutline(QRectF(rect())).toFillPolygon().toPolygon()));
    // sway centres a window again when it is resized.
    if (open_ && pin_ && keepingPlace_) confirmPlaceThroughCompositor();
}

void StatusPanel::sizeToContent() {
    if (QLayout* box = layout()) box->activate();
    const QSize hint = fitted();
    if (hint.width() > 0 && hint.height() > 0) resize(hint);
}

QSize StatusPanel::fitted() const {
    QSize hint = sizeHint();
    if (room_ && hint.height() > *room_) hint.setHeight(*room_);
    return hint;
}

void StatusPanel::takeRoom(const PanelPin& pin, const QRectF& available) {
    room_ = int(PanelPlacement::room(pin, available));
    if (onRoom) onRoom(*room_);
}

void StatusPanel::place(const PanelPin& pin) {
    pin_ = pin;
    applyPin();
    present();
}

void StatusPanel::present() {
    previousWindow_ = windowManager_ ? windowManager_->activeWindow() : 0;
    open_ = true;
    presented_.start();
    OwnWindows::prepare(this, platform::WindowRole::panel, true);
    show();
    raise();
    activateWindow();
}

bool StatusPanel::settlingWithoutFocus() const {
    // On Wayland itself a program cannot take the focus: a click elsewhere must close it.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    if (!presented_.isValid() || presented_.hasExpired(settleMs)) return false;
    if (QGuiApplication::focusWindow()) return false;
    return !windowManager_ || windowManager_->activeWindow() == 0;
}

void StatusPanel::applyPin() {
    if (!pin_) return;
    if (const auto to = PanelPlacement::pinMove(*pin_, QRectF(geometry()))) move(to->toPoint());
}

QScreen* StatusPanel::screenAt(const QPoint& point) {
    if (QScreen* screen = QGuiApplication::screenAt(point)) return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace razu
