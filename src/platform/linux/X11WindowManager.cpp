#include "platform/linux/X11WindowManager.h"

#include "platform/linux/X11Connection.h"

#include "core/base/Log.h"
#include "core/base/MainQueue.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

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
    std::optional<QString> unavailable;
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
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = d->activeAtom;
    message.data.data32[0] = kSourcePager;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_NONE; // the requester has no window of its own in front
    const xcb_void_cookie_t cookie = xcb_send_event_checked(
        d->connection, 0, d->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    std::free(xcb_request_check(d->connection, cookie));
}

bool X11WindowManager::compositing() {
    RAZU_ASSERT_MAIN_THREAD();
    if (d->compositorAtom == XCB_NONE || !d->usable()) return false;
    const auto reply = takeReply(d->connection, xcb_get_selection_owner_reply,
                                 xcb_get_selection_owner(d->connection, d->compositorAtom));
    return reply && reply->owner != XCB_NONE;
}

bool X11WindowManager::leftButtonHeld() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!d->usable()) return false;
    const auto reply = takeReply(d->connection, xcb_query_pointer_reply,
                                 xcb_query_pointer(d->connection, d->root));
    return reply && (reply->mask & XCB_BUTTON_MASK_1);
}

} // namespace razu::platform
