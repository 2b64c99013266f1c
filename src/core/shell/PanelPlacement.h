#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace razu {

// Where a panel's edge is held while its content changes size. Coordinates are the
// desktop's, growing downwards.
struct PanelPin {
    enum class Kind {
        topLeft,     // the point is the panel's top-left corner
        topCenter,   // the point is the middle of the panel's top edge
        bottomLeft,  // the point is the panel's bottom-left corner
        topRight,    // the point is the panel's top-right corner
        bottomRight, // the point is the panel's bottom-right corner
    };

    Kind kind = Kind::topLeft;
    QPointF point;

    static PanelPin topLeft(QPointF p) { return {Kind::topLeft, p}; }
    static PanelPin topCenter(QPointF p) { return {Kind::topCenter, p}; }
    static PanelPin bottomLeft(QPointF p) { return {Kind::bottomLeft, p}; }
    static PanelPin topRight(QPointF p) { return {Kind::topRight, p}; }
    static PanelPin bottomRight(QPointF p) { return {Kind::bottomRight, p}; }
    // Whether the pin holds the panel's bottom edge (it grows upwards).
    bool holdsBottom() const { return kind == Kind::bottomLeft || kind == Kind::bottomRight; }

    // The top-left corner a panel of this size must have to honour the pin.
    QPointF topLeftFor(const QSizeF& size) const;

    bool operator==(const PanelPin&) const = default;
};

namespace PanelPlacement {

// Gap between the anchor and the panel, and the least distance to a side of the screen.
inline constexpr double kGap = 6;
inline constexpr double kMargin = 8;

// Horizontal position of a panel of the given width centred on centerX, kept kMargin
// inside the available area; on an area too narrow for the panel the right margin wins.
double clampedLeft(double centerX, double width, const QRectF& available);

// Where a panel opened from the tray goes: centred under the anchor (the tray icon's
// rectangle where the tray tells it, else the pointer as an empty rectangle), kMargin inside
// the available area (the work area, which leaves the desktop's bars out), kGap below the
// anchor and never above the area's top: a pointer on a bar at the top puts the panel kGap
// under the bar. An anchor in the lower half of the area (a tray at the bottom edge) puts
// the panel's bottom edge kGap above it instead, and the panel keeps that edge when it
// grows, but never reaches above the area.
PanelPin fromTray(const QRectF& anchor, const QSizeF& size, const QRectF& available);

// The pin of a summoned panel: horizontally centred, its top 20 % of the available height
// below the top of the available area.
PanelPin centered(const QRectF& available);

// Where a panel opened from the tray goes when nothing tells where the tray is (a Wayland
// desktop whose tray gives no place and whose pointer the program cannot see): the corner
// nearest the bar, where bars keep their tray, kMargin inside the available area. The bar is
// on the side of the screen that the available area leaves out the most: the top right
// corner for a bar at the top, the right or none at all, the bottom right one for a bar at
// the bottom, the top left one for a bar on the left.
PanelPin trayCorner(const QRectF& screen, const QRectF& available);

// A cell of a bar around a click, where no tray tells the icon's own rectangle: about the
// size of an icon with its padding.
inline constexpr double kTrayCell = 28;

// Whether the place a tray gave for a click on its icon cannot be a place on the screen:
// one within a cell of the screen's top-left corner, where no bar the work area leaves out
// lies (the bar that sends it is elsewhere), is the click's place inside the icon, which
// some trays (waybar) send in place of the screen's.
bool iconRelativeClick(const QPointF& at, const QRectF& screen, const QRectF& available);

// The anchor of a panel opened from a bar, where the compositor tells the pointer's place
// (the middle of a window it put on the pointer, `pointer`), the output and the work area
// it leaves the windows (the output less the bars' room): a cell around the pointer
// across the bar, on the side of the output the work area leaves out the most; a cell
// around the pointer where no bar keeps room.
QRectF barAnchor(const QPointF& pointer, const QRectF& output, const QRectF& workArea);

// How tall a panel held by the pin may be and still lie inside the available area, kMargin
// from its far edge: below a top pin, above a bottom one. Never below 0.
double room(const PanelPin& pin, const QRectF& available);

// The move that puts frame where the pin wants it: the new top-left corner when it is off
// by 0.5 or more on either axis, nothing when it is close enough.
std::optional<QPointF> pinMove(const PanelPin& pin, const QRectF& frame);

// Whether closing the panel hands the keyboard focus back to the window that had it when
// the panel opened: only to a window that is not this program's, and only when nothing
// else took the focus while the panel was up (the focus is on the panel, on no window, or
// already back on that window). Window ids are 0 for none.
bool shouldReturnFocus(quint32 previous, bool previousIsOurs, quint32 current, quint32 panel);

} // namespace PanelPlacement

// Follows a panel's content size without moving it about: sizes that arrive within one
// turn of the event loop are applied once, with the last of them, on the next turn; sizes
// with a side of zero or less are ignored, and so is a change of less than 0.5 on both
// sides. The top edge stays where it is and the panel grows or shrinks downwards.
class ResizeCoalescer {
public:
    // Runs the work on the next turn of the event loop. The work refers to the coalescer,
    // so it must be dropped when the coalescer goes (post it with the panel as context).
    using Post = std::function<void(std::function<void()> work)>;
    // The panel's frame now.
    using Frame = std::function<QRectF()>;
    // Gives the panel the new frame.
    using Apply = std::function<void(const QRectF& frame)>;

    ResizeCoalescer(Post post, Frame frame, Apply apply);

    void schedule(const QSizeF& size);
    bool pending() const { return pending_.has_value(); }

private:
    void flush();

    Post post_;
    Frame frame_;
    Apply apply_;
    std::optional<QSizeF> pending_;
};

} // namespace razu
