#pragma once

#include "platform/linux/X11WindowFacts.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>

namespace razu::platform {

// What the X server of a Wayland desktop (XWayland) tells of the windows of its X11
// programs: the process that made a window as the server knows it (X-Resource), rather than
// the process id the program wrote into a property, and the names it announces
// (X11WindowFacts); and the windows the desktop does not manage (menus, tooltips, drop-down
// lists: override-redirect windows), which it draws above every other but does not list.
// A connection of its own; one thread at a time. Without an X server every answer is empty.
class XWaylandWindows {
public:
    // displayName: $DISPLAY when empty.
    explicit XWaylandWindows(const QByteArray& displayName = {});
    ~XWaylandWindows();
    XWaylandWindows(const XWaylandWindows&) = delete;
    XWaylandWindows& operator=(const XWaylandWindows&) = delete;

    bool available() const;

    // The facts of the windows, asked together (one round trip); a window gone meanwhile
    // gives facts without a process. needs: X11WindowFacts::Need.
    std::map<quint32, X11WindowFacts::Facts> facts(const QList<quint32>& windows, int needs);

    // The size of each window on the X server, its border included, asked together (one round
    // trip); a window gone meanwhile is left out. XWayland draws a window at that size.
    std::map<quint32, QSize> sizes(const QList<quint32>& windows);

    struct Unmanaged {
        quint32 id = 0;
        QRect rect; // the X screen's coordinates, which are the desktop's layout coordinates
        std::optional<qint32> pid;
    };
    // The mapped override-redirect windows, bottom to top; absent when they cannot be read.
    std::optional<QList<Unmanaged>> unmanaged();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace razu::platform
