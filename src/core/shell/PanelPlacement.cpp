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

PanelPin topRightCorner(const QRectF& available) {
    return PanelPin::topRight({available.right() - kMargin, available.top() + kMargin});
}

double room(const PanelPin& pin, const QRectF& available) {
    const double height = pin.kind == PanelPin::Kind::bottomLeft
                              ? pin.point.y() - available.top() - kMargin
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
