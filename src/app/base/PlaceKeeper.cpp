#include "app/base/PlaceKeeper.h"

#include <QEvent>

#include <cmath>

namespace razu {

namespace {

// Where the compositor puts a window it centres: in the middle of the workspace (or of the
// output), rounded either way.
bool centred(const platform::WindowPlacement::Place& place) {
    for (const QRectF& area : {place.workArea, place.output}) {
        if (area.isEmpty()) continue;
        const QPointF middle =
            area.topLeft() + QPointF((area.width() - place.window.width()) / 2,
                                     (area.height() - place.window.height()) / 2);
        if (std::abs(middle.x() - place.window.x()) <= 1 &&
            std::abs(middle.y() - place.window.y()) <= 1)
            return true;
    }
    return false;
}

} // namespace

PlaceKeeper::PlaceKeeper(std::shared_ptr<platform::WindowPlacement> placement, quint32 window,
                         QObject* parent)
    : QObject(parent)
    , placement_(std::move(placement))
    , window_(window) {
    next_.setSingleShot(true);
    connect(&next_, &QTimer::timeout, this, &PlaceKeeper::read);
}

void PlaceKeeper::keep(std::function<std::optional<QPoint>()> wanted) {
    if (userMoved_ || !placement_ || window_ == 0) return;
    wanted_ = std::move(wanted);
    readsLeft_ = kReads;
    inPlace_ = 0;
    if (!active_) movesLeft_ = kMoves;
    active_ = true;
    if (!reading_) next_.start(0);
}

void PlaceKeeper::newShowing() {
    stop();
    ++showing_;
    reading_ = false;
    confirmed_ = false;
    userMoved_ = false;
    asked_.clear();
    showingMoves_ = 0;
}

bool PlaceKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched == parent()) newShowing();
    return QObject::eventFilter(watched, event);
}

void PlaceKeeper::stop() {
    active_ = false;
    next_.stop();
}

void PlaceKeeper::read() {
    if (!active_) return;
    if (!wanted_ || !wanted_() || --readsLeft_ < 0) {
        stop();
        return;
    }
    reading_ = true;
    placement_->readPlace(
        window_, this,
        [this, showing = showing_](std::optional<platform::WindowPlacement::Place> place) {
            if (showing != showing_) return;
            reading_ = false;
            answered(place);
        });
}

void PlaceKeeper::moveTo(const QPoint& at) {
    if (movesLeft_ <= 0 || showingMoves_ >= kShowingMoves) {
        stop();
        return;
    }
    --movesLeft_;
    ++showingMoves_;
    if (!asked_.contains(at)) asked_ << at;
    placement_->move(window_, at);
    next_.start(50);
}

void PlaceKeeper::answered(const std::optional<platform::WindowPlacement::Place>& place) {
    if (!active_) return;
    const std::optional<QPoint> wanted = wanted_ ? wanted_() : std::nullopt;
    if (!wanted) {
        stop();
        return;
    }
    // Not mapped yet.
    if (!place) {
        next_.start(50);
        return;
    }
    const QPoint at = place->window.topLeft().toPoint();
    if (at == *wanted) {
        confirmed_ = true;
        movesLeft_ = kMoves;
        if (!place->onServer || *place->onServer == *wanted) {
            if (++inPlace_ >= 4)
                stop();
            else
                next_.start(50);
            return;
        }
        // At its place in the compositor's layout but not on the X server: sway passes a
        // move on to the X window only when it changes the place it last passed on, which a
        // centring in between did not. A step aside first; the next reading moves it back,
        // a change sway passes on.
        inPlace_ = 0;
        moveTo(*wanted + QPoint(0, 1));
        return;
    }
    inPlace_ = 0;
    if (confirmed_ && !asked_.contains(at) && !centred(*place)) {
        userMoved_ = true;
        stop();
        return;
    }
    moveTo(*wanted);
}

} // namespace razu
