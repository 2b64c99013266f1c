#include "core/shell/PanelPlacement.h"

#include <algorithm>
#include <cmath>

namespace razu {

namespace {

bool differs(double a, double b) {
    return std::abs(a - b) >= 0.5;
}

} // namespace

QPointF PanelPin::topLeftFor(const QSizeF& size) const {
    switch (kind) {
    case Kind::topLeft:
        return point;
    case Kind::topCenter:
        return {point.x() - size.width() / 2, point.y()};
    case Kind::bottomLeft:
        return {point.x(), point.y() - size.height()};
    case Kind::topRight:
        return {point.x() - size.width(), point.y()};
    case Kind::bottomRight:
        return {point.x() - size.width(), point.y() - size.height()};
    }
    return point;
}

namespace PanelPlacement {

double clampedLeft(double centerX, double width, const QRectF& available) {
    double x = centerX - width / 2;
    x = std::max(x, available.left() + kMargin);
    // Applied last, so on an area narrower than the panel the right margin wins.
    x = std::min(x, available.right() - width - kMargin);
    return x;
}

PanelPin fromTray(const QRectF& anchor, const QSizeF& size, const QRectF& available) {
    const double x = clampedLeft(anchor.center().x(), size.width(), available);
    if (anchor.center().y() <= available.center().y())
        return PanelPin::topLeft({x, std::max(anchor.bottom(), available.top()) + kGap});
    // A tray at the bottom: above the anchor, but never above the top of the area.
    const double bottom = std::max(std::min(anchor.top(), available.bottom()) - kGap,
                                   available.top() + size.height());
    return PanelPin::bottomLeft({x, bottom});
}

PanelPin centered(const QRectF& available) {
    return PanelPin::topCenter(
        {available.center().x(), available.top() + 0.2 * available.height()});
}

namespace {

enum class Side { none, top, bottom, left, right };

// The side of the screen that the area leaves out the most.
Side barSide(const QRectF& screen, const QRectF& area) {
    const std::pair<double, Side> gaps[] = {{area.top() - screen.top(), Side::top},
                                            {screen.bottom() - area.bottom(), Side::bottom},
                                            {area.left() - screen.left(), Side::left},
                                            {screen.right() - area.right(), Side::right}};
    Side side = Side::none;
    double widest = 0.5;
    for (const auto& [gap, which] : gaps)
        if (gap >= widest) {
            widest = gap;
            side = which;
        }
    return side;
}

} // namespace

PanelPin trayCorner(const QRectF& screen, const QRectF& available) {
    switch (barSide(screen, available)) {
    case Side::bottom:
        return PanelPin::bottomRight({available.right() - kMargin, available.bottom() - kMargin});
    case Side::left:
        return PanelPin::topLeft({available.left() + kMargin, available.top() + kMargin});
    case Side::none:
    case Side::top:
    case Side::right:
        break;
    }
    return PanelPin::topRight({available.right() - kMargin, available.top() + kMargin});
}

bool iconRelativeClick(const QPointF& at, const QRectF& screen, const QRectF& available) {
    const QPointF inside = at - screen.topLeft();
    if (inside.x() < 0 || inside.y() < 0 || inside.x() >= 2 * kTrayCell ||
        inside.y() >= 2 * kTrayCell)
        return false;
    // A bar along the top or the left edge may well have its tray in that corner.
    const Side side = barSide(screen, available);
    return side != Side::top && side != Side::left;
}

QRectF barAnchor(const QPointF& pointer, const QRectF& output, const QRectF& workArea) {
    const double half = kTrayCell / 2;
    switch (barSide(output, workArea)) {
    case Side::top:
        return {pointer.x() - half, output.top(), kTrayCell, workArea.top() - output.top()};
    case Side::bottom:
        return {pointer.x() - half, workArea.bottom(), kTrayCell,
                output.bottom() - workArea.bottom()};
    case Side::left:
        return {output.left(), pointer.y() - half, workArea.left() - output.left(), kTrayCell};
    case Side::right:
        return {workArea.right(), pointer.y() - half, output.right() - workArea.right(), kTrayCell};
    case Side::none:
        break;
    }
    return {pointer.x() - half, pointer.y() - half, kTrayCell, kTrayCell};
}

double room(const PanelPin& pin, const QRectF& available) {
    const double height = pin.holdsBottom() ? pin.point.y() - available.top() - kMargin
                                            : available.bottom() - pin.point.y() - kMargin;
    return std::max(0.0, height);
}

std::optional<QPointF> pinMove(const PanelPin& pin, const QRectF& frame) {
    const QPointF wanted = pin.topLeftFor(frame.size());
    if (!differs(frame.left(), wanted.x()) && !differs(frame.top(), wanted.y()))
        return std::nullopt;
    return wanted;
}

bool shouldReturnFocus(quint32 previous, bool previousIsOurs, quint32 current, quint32 panel) {
    if (previous == 0 || previousIsOurs) return false;
    return current == 0 || current == panel || current == previous;
}

} // namespace PanelPlacement

ResizeCoalescer::ResizeCoalescer(Post post, Frame frame, Apply apply)
    : post_(std::move(post))
    , frame_(std::move(frame))
    , apply_(std::move(apply)) {}

void ResizeCoalescer::schedule(const QSizeF& size) {
    if (!(size.width() > 0) || !(size.height() > 0)) return;
    const bool queued = pending_.has_value();
    pending_ = size;
    if (!queued) post_([this] { flush(); });
}

void ResizeCoalescer::flush() {
    if (!pending_) return;
    const QSizeF size = *pending_;
    pending_.reset();
    const QRectF frame = frame_();
    if (!differs(frame.width(), size.width()) && !differs(frame.height(), size.height())) return;
    apply_(QRectF(frame.left(), frame.top(), size.width(), size.height()));
}

} // namespace razu
