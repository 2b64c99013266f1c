#pragma once

#include <QByteArray>
#include <QRectF>
#include <QtGlobal>

#include <optional>

namespace razu {

// Where sway has an XWayland window, read from its window tree (the answer to GET_TREE):
// the window's rectangle, the output it is on and that output's work area (the rectangle of
// the workspace it is on, which leaves out the room the bars keep), in the desktop's
// layout coordinates.
struct SwayTreePlace {
    QRectF window;
    QRectF output;
    QRectF workArea;

    // The place of the window with this X window id; nothing when the tree does not hold
    // it (not mapped yet, or not sway's tree).
    static std::optional<SwayTreePlace> of(const QByteArray& tree, quint32 window);
};

} // namespace razu
