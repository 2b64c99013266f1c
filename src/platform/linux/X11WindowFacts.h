#pragma once

#include "core/rewind/RewindExclusions.h"
#include "platform/linux/ProcessFacts.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <optional>

namespace razu::platform {

class X11Connection;

// What a client window tells about itself and the program behind it, read the same way
// wherever windows are looked at: the process that owns it, the class and instance parts of
// WM_CLASS, the desktop file GTK and KDE programs announce (_GTK_APPLICATION_ID,
// _KDE_NET_WM_DESKTOP_FILE) and its title (_NET_WM_NAME, else WM_NAME). The owner is the
// local client that made the window as the X server knows it (X-Resource 1.2,
// LOCAL_CLIENT_PID); only where the server cannot say (a remote client, a server without the
// extension) the window's own claim, _NET_WM_PID, which a program may set to anything and
// which a process in a PID namespace of its own (a Flatpak sandbox) gives in that
// namespace's numbers. The requests for many windows go out before the first reply is
// read, so a whole window list costs one round trip. Uses the connection of its owner,
// under the owner's locking.
class X11WindowFacts {
public:
    // What to ask besides the process id.
    enum Need { pidOnly = 0, title = 1, identity = 2 };

    struct Facts {
        std::optional<qint32> pid;
        std::optional<QString> windowClass; // the class part of WM_CLASS
        std::optional<QString> instance;    // the instance part
        QStringList desktopFiles;           // as announced
        std::optional<QString> title;

        // The names the window announces, as the exclusions take them.
        RewindExclusions::AppIdentity identity() const;
    };

    struct Pending {
        int needs = pidOnly;
        std::optional<xcb_res_query_client_ids_cookie_t> client;
        xcb_get_property_cookie_t pid{}, windowClass{}, gtk{}, kde{}, netName{}, name{};
    };

    // Interns its atoms and asks for the X-Resource version on the connection (one round
    // trip); nothing is read without one.
    explicit X11WindowFacts(X11Connection& x11);

    Pending request(xcb_window_t window, int needs) const;
    // Every requested reply is taken, also of a window gone meanwhile.
    Facts take(const Pending& pending) const;
    Facts read(xcb_window_t window, int needs) const { return take(request(window, needs)); }

    // What a change of one of a window's properties alters of its facts.
    enum class Change { none, title, other };
    Change changedBy(xcb_atom_t property) const;
    // Whether the server tells which process made a window.
    bool serverKnowsClients() const { return resources_; }

    // The identity of a window's program: the names the window announces and what its
    // process runs.
    static RewindExclusions::AppIdentity identityOf(const Facts& facts, ProcessFacts* processes);

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t wmPid_ = XCB_NONE;
    xcb_atom_t netWmName_ = XCB_NONE;
    xcb_atom_t utf8String_ = XCB_NONE;
    xcb_atom_t compoundText_ = XCB_NONE;
    xcb_atom_t gtkApplicationId_ = XCB_NONE;
    xcb_atom_t kdeDesktopFile_ = XCB_NONE;
    bool resources_ = false;
};

} // namespace razu::platform
