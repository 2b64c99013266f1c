#include "platform/linux/X11WindowRoles.h"

#include "core/base/MainQueue.h"
#include "core/shell/DesktopSession.h"

#include <QGuiApplication>
#include <QHash>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace razu::platform::X11WindowRoles {

namespace {

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Qt's connection's atoms, interned once each.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    static QHash<QByteArray, xcb_atom_t> atoms;
    const QByteArray key(name);
    if (const auto found = atoms.constFind(key); found != atoms.cend()) return *found;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    if (value != XCB_ATOM_NONE) atoms.insert(key, value);
    return value;
}

// The window types, most wanted first, ending in a type every window manager knows. Where
// no window manager handles the windows, the compositor gives the keyboard to one that asks
// for it by its type: a notification never, a plain window always.
std::vector<const char*> typesOf(WindowRole role, bool keyboard) {
    if (role == WindowRole::card && unmanaged()) {
        if (!keyboard) return {"_NET_WM_WINDOW_TYPE_NOTIFICATION"};
        return {"_NET_WM_WINDOW_TYPE_NORMAL"};
    }
    if (role == WindowRole::card)
        return {"_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_UTILITY",
                "_NET_WM_WINDOW_TYPE_NORMAL"};
    return {"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_NORMAL"};
}

bool mapped(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool shown = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(reply);
    return shown;
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return root;
}

} // namespace

bool unmanaged() {
    static const bool value = DesktopSession::panelsUnmanaged(
        DesktopSession::isWayland(qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE")),
        qgetenv("XDG_CURRENT_DESKTOP"), qgetenv("SWAYSOCK"));
    return value;
}

Qt::WindowFlags flags(WindowRole role) {
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (role == WindowRole::panel) return flags | Qt::Tool;
    // A tool window is a utility panel to Qt; where no window manager handles the cards
    // their type is the program's to choose (see typesOf), so a plain window.
    flags |= unmanaged() ? Qt::Window | Qt::X11BypassWindowManagerHint : Qt::Tool;
    return flags | Qt::WindowDoesNotAcceptFocus;
}

Qt::WindowFlags cardFlags(Qt::WindowFlags current, bool keyboard) {
    current.setFlag(Qt::WindowDoesNotAcceptFocus, !keyboard);
    if (unmanaged()) current.setFlag(Qt::X11BypassWindowManagerHint, !keyboard);
    return current;
}

bool changedForKeyboard(WindowRole role, bool keyboardBefore, bool keyboardNow) {
    return role == WindowRole::card && unmanaged() &&
           typesOf(role, keyboardBefore) != typesOf(role, keyboardNow);
}

void prepare(QWindow* window, WindowRole role, bool keyboard) {
    RAZU_ASSERT_MAIN_THREAD();
    xcb_connection_t* connection = qtConnection();
    if (!window || !connection || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const auto id = xcb_window_t(window->winId());

    std::vector<xcb_atom_t> types;
    for (const char* name : typesOf(role, keyboard))
        if (const xcb_atom_t type = atom(connection, name); type != XCB_ATOM_NONE)
            types.push_back(type);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                        atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        std::uint32_t(types.size()), types.data());

    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (!mapped(connection, id)) {
        // Read by the window manager when it takes the window in. Qt merges its own states
        // into the list when it maps the window, so the ones already there are kept.
        std::vector<xcb_atom_t> states;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr);
        if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            states.assign(atoms, atoms + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        for (const xcb_atom_t wanted : {skipTaskbar, skipPager})
            if (std::find(states.begin(), states.end(), wanted) == states.end())
                states.push_back(wanted);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            std::uint32_t(states.size()), states.data());
    } else {
        // A window on the screen is changed by asking the window manager.
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = state;
        event.data.data32[0] = 1; // add
        event.data.data32[1] = skipTaskbar;
        event.data.data32[2] = skipPager;
        event.data.data32[3] = 1; // from an application
        xcb_send_event(connection, 0, rootOf(connection, id),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection);
}

std::optional<QPoint> placeOnServer(quint32 window) {
    RAZU_ASSERT_MAIN_THREAD();
    xcb_connection_t* connection = qtConnection();
    if (!connection || window == 0) return std::nullopt;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry) return std::nullopt;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    if (!place) return std::nullopt;
    const QPoint at(place->dst_x, place->dst_y);
    std::free(place);
    return at;
}

} // namespace razu::platform::X11WindowRoles
