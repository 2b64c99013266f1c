#include "support/X11DragSource.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace razu::test {

namespace {

constexpr std::uint32_t kVersion = 5;

xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

void sync(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

struct X11DragSource::Atoms {
    xcb_atom_t aware, selection, typeList, enter, position, status, leave, drop, finished, copy,
        targets;
    std::vector<xcb_atom_t> types;
};

X11DragSource::X11DragSource(QList<std::pair<QByteArray, QByteArray>> offers, const QRect& geometry)
    : offers_(std::move(offers)) {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    root_ = screen->root;

    atoms_ = std::make_unique<Atoms>();
    Atoms& a = *atoms_;
    a.aware = intern(connection_, "XdndAware");
    a.selection = intern(connection_, "XdndSelection");
    a.typeList = intern(connection_, "XdndTypeList");
    a.enter = intern(connection_, "XdndEnter");
    a.position = intern(connection_, "XdndPosition");
    a.status = intern(connection_, "XdndStatus");
    a.leave = intern(connection_, "XdndLeave");
    a.drop = intern(connection_, "XdndDrop");
    a.finished = intern(connection_, "XdndFinished");
    a.copy = intern(connection_, "XdndActionCopy");
    a.targets = intern(connection_, "TARGETS");
    for (const auto& [type, data] : offers_)
        a.types.push_back(intern(connection_, type.constData()));

    window_ = xcb_generate_id(connection_);
    const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS |
                                                             XCB_EVENT_MASK_BUTTON_RELEASE |
                                                             XCB_EVENT_MASK_BUTTON_MOTION};
    xcb_create_window(
        connection_, XCB_COPY_FROM_PARENT, window_, root_, static_cast<std::int16_t>(geometry.x()),
        static_cast<std::int16_t>(geometry.y()), static_cast<std::uint16_t>(geometry.width()),
        static_cast<std::uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "drag source";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof title - 1, title);
    const std::uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_HINTS,
                        XCB_ATOM_WM_HINTS, 32, 9, hints);
    xcb_map_window(connection_, window_);
    sync(connection_);
    thread_ = std::thread([this] { run(); });
}

X11DragSource::~X11DragSource() {
    if (!connection_) return;
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    xcb_destroy_window(connection_, window_);
    sync(connection_);
    xcb_disconnect(connection_);
}

bool X11DragSource::shown() const {
    if (!connection_) return false;
    // A connection of its own: the source's is the thread's.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window_), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    xcb_disconnect(c);
    return viewable;
}

QPoint X11DragSource::centre() const {
    if (!connection_) return {};
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window_, root_, 0, 0), nullptr);
    QPoint point;
    if (geometry && origin)
        point = QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
    std::free(geometry);
    std::free(origin);
    xcb_disconnect(c);
    return point;
}

void X11DragSource::run() {
    const Atoms& a = *atoms_;
    bool dragging = false;
    xcb_window_t target = XCB_NONE;

    const auto send = [&](xcb_window_t to, xcb_atom_t type,
                          std::initializer_list<std::uint32_t> data) {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = to;
        message.type = type;
        std::size_t i = 0;
        for (const std::uint32_t value : data)
            message.data.data32[i++] = value;
        xcb_send_event(connection_, 0, to, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    };
    const auto aware = [&](xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, a.aware, XCB_ATOM_ATOM, 0, 1),
            nullptr);
        const bool yes = reply && reply->type == XCB_ATOM_ATOM && reply->value_len > 0;
        std::free(reply);
        return yes;
    };
    // The XDND-aware window under the pointer: down from the top-level through the window
    // manager's frame to the client.
    const auto windowUnderPointer = [&]() -> xcb_window_t {
        xcb_window_t window = root_;
        for (int depth = 0; depth < 8; ++depth) {
            xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(
                connection_, xcb_query_pointer(connection_, window), nullptr);
            const xcb_window_t child = pointer ? pointer->child : XCB_NONE;
            std::free(pointer);
            if (child == XCB_NONE || child == window_) return XCB_NONE;
            if (aware(child)) return child;
            window = child;
        }
        return XCB_NONE;
    };
    const auto leave = [&] {
        if (target != XCB_NONE) send(target, a.leave, {window_, 0, 0, 0, 0});
        target = XCB_NONE;
        accepted_ = false;
    };

    const int fd = xcb_get_file_descriptor(connection_);
    while (!stop_) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection_);
        if (!event) {
            if (xcb_connection_has_error(connection_)) return;
            pollfd watch{fd, POLLIN, 0};
            ::poll(&watch, 1, 50);
            continue;
        }
        switch (event->response_type & ~0x80) {
        case XCB_BUTTON_PRESS: {
            const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
            if (press->detail != 1) break;
            dragging = true;
            dropped_ = false;
            finished_ = false;
            xcb_set_selection_owner(connection_, window_, a.selection, press->time);
            xcb_flush(connection_);
            break;
        }
        case XCB_MOTION_NOTIFY: {
            if (!dragging) break;
            const auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            const xcb_window_t under = windowUnderPointer();
            if (under != target) {
                leave();
                target = under;
                if (target != XCB_NONE) {
                    std::uint32_t types[3] = {XCB_NONE, XCB_NONE, XCB_NONE};
                    for (std::size_t i = 0; i < a.types.size() && i < 3; ++i)
                        types[i] = a.types[i];
                    send(target, a.enter, {window_, kVersion << 24, types[0], types[1], types[2]});
                }
            }
            if (target != XCB_NONE)
                send(target, a.position,
                     {window_, 0,
                      (std::uint32_t(std::uint16_t(motion->root_x)) << 16) |
                          std::uint16_t(motion->root_y),
                      motion->time, a.copy});
            break;
        }
        case XCB_BUTTON_RELEASE: {
            const auto* release = reinterpret_cast<xcb_button_release_event_t*>(event);
            if (!dragging || release->detail != 1) break;
            dragging = false;
            if (target != XCB_NONE && accepted_) {
                send(target, a.drop, {window_, 0, release->time, 0, 0});
                dropped_ = true;
            } else {
                leave();
            }
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == a.status && target != XCB_NONE)
                accepted_ = (message->data.data32[1] & 1) != 0;
            else if (message->type == a.finished)
                finished_ = true;
            break;
        }
        case XCB_SELECTION_REQUEST: {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            xcb_selection_notify_event_t notify;
            std::memset(&notify, 0, sizeof notify);
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = XCB_NONE;
            const xcb_atom_t property =
                request->property != XCB_NONE ? request->property : request->target;
            if (request->target == a.targets) {
                std::vector<xcb_atom_t> list = a.types;
                list.push_back(a.targets);
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request->requestor,
                                    property, XCB_ATOM_ATOM, 32, std::uint32_t(list.size()),
                                    list.data());
                notify.property = property;
            } else {
                for (std::size_t i = 0; i < a.types.size(); ++i) {
                    if (a.types[i] != request->target) continue;
                    const QByteArray& data = offers_.at(qsizetype(i)).second;
                    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request->requestor,
                                        property, request->target, 8, std::uint32_t(data.size()),
                                        data.constData());
                    notify.property = property;
                    ++requests_;
                }
            }
            xcb_send_event(connection_, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&notify));
            xcb_flush(connection_);
            break;
        }
        default:
            break;
        }
        std::free(event);
    }
}

} // namespace razu::test
