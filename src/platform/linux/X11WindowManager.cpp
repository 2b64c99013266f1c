#include "platform/linux/X11WindowManager.h"

#include "platform/linux/X11Connection.h"

#include "core/base/Log.h"
#include "core/base/MainQueue.h"
#include "core/shell/DesktopSession.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace razu::platform {

namespace {

// The sender of an activation request, as EWMH numbers them: a pager or task bar acts
// for the user, so the window manager does not treat the request as focus stealing.
constexpr std::uint32_t kSourcePager = 2;

} // namespace

struct X11WindowManager::Private {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t activeAtom = XCB_NONE;
    xcb_atom_t pidAtom = XCB_NONE;
    xcb_atom_t compositorAtom = XCB_NONE;
    xcb_atom_t stateAtom = XCB_NONE;
    xcb_atom_t stickyAtom = XCB_NONE;
    xcb_atom_t aboveAtom = XCB_NONE;
    xcb_atom_t desktopAtom = XCB_NONE;
    std::optional<QString> unavailable;
    // A Wayland session: its compositor composites every window, XWayland's too, and owns
    // no compositing manager selection on XWayland to tell it.
    const bool wayland =
        DesktopSession::isWayland(qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE"));
    const std::uint32_t selfPID = static_cast<std::uint32_t>(::getpid());

    explicit Private(const QByteArray& displayName) {
        if (qgetenv("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0) {
            unavailable = QStringLiteral("this is a Wayland session");
            return;
        }
        int screenNumber = 0;
        connection =
            xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
        if (xcb_connection_has_error(connection)) {
            unavailable = QStringLiteral("no X11 display to connect to");
            xcb_disconnect(connection);
            connection = nullptr;
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        root = it.data->root;
        activeAtom = intern("_NET_ACTIVE_WINDOW");
        pidAtom = intern("_NET_WM_PID");
        compositorAtom = intern("_NET_WM_CM_S" + QByteArray::number(screenNumber));
        stateAtom = intern("_NET_WM_STATE");
        stickyAtom = intern("_NET_WM_STATE_STICKY");
        aboveAtom = intern("_NET_WM_STATE_ABOVE");
        desktopAtom = intern("_NET_WM_DESKTOP");
    }

    ~Private() {
        if (connection) xcb_disconnect(connection);
    }

    xcb_atom_t intern(const QByteArray& name) {
        const auto reply =
            takeReply(connection, xcb_intern_atom_reply,
                      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()),
                                      name.constData()));
        return reply ? reply->atom : XCB_NONE;
    }

    bool usable() {
        if (!connection || unavailable) return false;
        if (!xcb_connection_has_error(connection)) return true;
        unavailable = QStringLiteral("the connection to the X server was lost");
        logLine(QStringLiteral("window manager: ") + *unavailable);
        return false;
    }

    // A client message to the root window, as EWMH has clients ask the window manager.
    void askWindowManager(xcb_window_t window, xcb_atom_t type,
                          std::initializer_list<std::uint32_t> data) {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = type;
        std::size_t i = 0;
        for (const std::uint32_t value : data)
            message.data.data32[i++] = value;
        const xcb_void_cookie_t cookie = xcb_send_event_checked(
            connection, 0, root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        std::free(xcb_request_check(connection, cookie));
    }

    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property,
                                          xcb_atom_t type) {
        if (property == XCB_NONE) return std::nullopt;
        const auto reply = takeReply(connection, xcb_get_property_reply,
                                     xcb_get_property(connection, 0, window, property, type, 0, 1));
        if (!reply || reply->type != type || reply->format != 32 ||
            xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
        return value;
    }
};

X11WindowManager::X11WindowManager(const QByteArray& displayName)
    : d(std::make_unique<Private>(displayName)) {}

X11WindowManager::~X11WindowManager() = default;

std::unique_ptr<WindowManager> X11WindowManager::create() {
    return std::make_unique<X11WindowManager>();
}

std::optional<QString> X11WindowManager::unavailableReason() const {
    return d->unavailable;
}

quint32 X11WindowManager::activeWindow() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!d->usable()) return 0;
    return d->cardinal(d->root, d->activeAtom, XCB_ATOM_WINDOW).value_or(0);
}

bool X11WindowManager::isOwnWindow(quint32 window) {
    RAZU_ASSERT_MAIN_THREAD();
    if (window == 0 || !d->usable()) return false;
    return d->cardinal(window, d->pidAtom, XCB_ATOM_CARDINAL) == d->selfPID;
}

void X11WindowManager::activate(quint32 window) {
    RAZU_ASSERT_MAIN_THREAD();
    if (window == 0 || d->activeAtom == XCB_NONE || !d->usable()) return;
    // The requester has no window of its own in front.
    d->askWindowManager(window, d->activeAtom, {kSourcePager, XCB_CURRENT_TIME, XCB_NONE});
}

bool X11WindowManager::compositing() {
    RAZU_ASSERT_MAIN_THREAD();
    if (d->wayland) return true;
    if (d->compositorAtom == XCB_NONE || !d->usable()) return false;
    const auto reply = takeReply(d->connection, xcb_get_selection_owner_reply,
                                 xcb_get_selection_owner(d->connection, d->compositorAtom));
    return reply && reply->owner != XCB_NONE;
}

void X11WindowManager::keepOnAllWorkspaces(quint32 window) {
    RAZU_ASSERT_MAIN_THREAD();
    if (window == 0 || !d->usable()) return;
    if (d->stateAtom == XCB_NONE || d->stickyAtom == XCB_NONE || d->aboveAtom == XCB_NONE ||
        d->desktopAtom == XCB_NONE)
        return;
    constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
    constexpr std::uint32_t kAdd = 1;
    constexpr std::uint32_t kSourceApplication = 1;

    // For the next mapping: the hints a window manager reads when it takes the window in.
    // Toolkits merge their own states into the list, so the ones already there are kept.
    std::vector<xcb_atom_t> states;
    if (const auto reply = takeReply(
            d->connection, xcb_get_property_reply,
            xcb_get_property(d->connection, 0, window, d->stateAtom, XCB_ATOM_ATOM, 0, 64));
        reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        states.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (const xcb_atom_t wanted : {d->stickyAtom, d->aboveAtom})
        if (std::find(states.begin(), states.end(), wanted) == states.end())
            states.push_back(wanted);
    xcb_change_property(d->connection, XCB_PROP_MODE_REPLACE, window, d->stateAtom, XCB_ATOM_ATOM,
                        32, std::uint32_t(states.size()), states.data());
    // Checked, so that the server has taken both before the toolkit maps the window.
    std::free(xcb_request_check(
        d->connection,
        xcb_change_property_checked(d->connection, XCB_PROP_MODE_REPLACE, window, d->desktopAtom,
                                    XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops)));

    // A window already on the screen is changed by asking the window manager.
    const auto attributes = takeReply(d->connection, xcb_get_window_attributes_reply,
                                      xcb_get_window_attributes(d->connection, window));
    if (!attributes || attributes->map_state == XCB_MAP_STATE_UNMAPPED) return;
    d->askWindowManager(window, d->desktopAtom, {kAllDesktops, kSourceApplication});
    d->askWindowManager(window, d->stateAtom,
                        {kAdd, d->stickyAtom, d->aboveAtom, kSourceApplication});
}

bool X11WindowManager::leftButtonHeld() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!d->usable()) return false;
    const auto reply = takeReply(d->connection, xcb_query_pointer_reply,
                                 xcb_query_pointer(d->connection, d->root));
    return reply && (reply->mask & XCB_BUTTON_MASK_1);
}

} // namespace razu::platform
