#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QtGlobal>

#include <optional>

namespace razu {

// One display of the screen as the display choice sees it: its identifier and its
// rectangle in the window server's coordinates (origin top left).
struct DisplayArea {
    quint32 id = 0;
    QRect bounds;
    bool main = false;

    bool operator==(const DisplayArea&) const = default;
};

// Which display the user is working on, for the screen snap and the toast.
namespace DisplayChoice {

// The first display, in list order, whose rectangle holds the point (the right and bottom
// edges belong to the neighbour); nothing when none does.
std::optional<quint32> displayAt(const QList<DisplayArea>& displays, QPointF point);

// The display of the frontmost application's front window: the windows are that
// application's normal windows, front to back (nothing for a window whose size is
// unknown). The first window more than one pixel across both ways whose centre lies on a
// display decides. Else the display under the pointer, else the main display (the first
// one when none is marked). 0 when there is no display at all.
quint32 focused(const QList<DisplayArea>& displays,
                const QList<std::optional<QRect>>& frontAppWindows, std::optional<QPoint> pointer);

} // namespace DisplayChoice

} // namespace razu
