#include "support/ForeignX11Window.h"

#include "support/X11Client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace razu::test {

namespace {

// A true-colour visual of depth 32 (with an alpha channel), or none.
xcb_visualid_t argbVisual(const xcb_screen_t* screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != 32) continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals))
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return visuals.data->visual_id;
    }
    return XCB_NONE;
}

ForeignX11Window::Options placed(const QRect& geometry) {
    ForeignX11Window::Options options;
    options.geometry = geometry;
    return options;
}

} // namespace

ForeignX11Window::Options ForeignX11Window::drawnForACompositor(const QRect& geometry,
                                                                const QByteArray& windowClass,
                                                                quint32 inner, int margin) {
    Options options;
    options.geometry = geometry;
    options.instance = windowClass.toLower();
    options.windowClass = windowClass;
    options.title = windowClass;
    options.ownAlpha = true;
    options.undecorated = true;
    options.keepGeometry = true;
    options.background = 0x40000000;
    options.margin = margin;
    options.inner = 0xff000000 | inner;
    return options;
}

ForeignX11Window::ForeignX11Window(const QRect& geometry)
    : ForeignX11Window(placed(geometry)) {}

ForeignX11Window::ForeignX11Window(const Options& options) {
    const X11Client client = connectX11();
    connection_ = client.connection;
    if (!connection_) return;
    const xcb_screen_t* screen = client.screen;
    root_ = screen->root;
    window_ = xcb_generate_id(connection_);
    const QRect& geometry = options.geometry;
    const xcb_visualid_t argb = options.ownAlpha ? argbVisual(screen) : XCB_NONE;
    if (options.ownAlpha && argb == XCB_NONE) {
        qWarning("ForeignX11Window: the screen offers no 32-bit visual");
        xcb_disconnect(connection_);
        connection_ = nullptr;
        window_ = 0;
        return;
    }
    // The background is a pixel, or no pixmap at all (None, whose value is 0): each takes the
    // same place among the values.
    const std::uint32_t background =
        options.withoutBackground ? XCB_CW_BACK_PIXMAP : XCB_CW_BACK_PIXEL;
    const std::uint32_t backgroundValue =
        options.withoutBackground ? std::uint32_t(XCB_BACK_PIXMAP_NONE) : options.background;
    const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (argb != XCB_NONE) {
        // A window of another depth than its parent needs its own colormap and border pixel.
        const xcb_colormap_t colormap = xcb_generate_id(connection_);
        xcb_create_colormap(connection_, XCB_COLORMAP_ALLOC_NONE, colormap, root_, argb);
        const std::uint32_t values[] = {backgroundValue, 0, events, colormap};
        xcb_create_window(
            connection_, 32, window_, root_, static_cast<std::int16_t>(geometry.x()),
            static_cast<std::int16_t>(geometry.y()), static_cast<std::uint16_t>(geometry.width()),
            static_cast<std::uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, argb,
            background | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    } else {
        const std::uint32_t values[] = {backgroundValue, events};
        xcb_create_window(
            connection_, XCB_COPY_FROM_PARENT, window_, root_,
            static_cast<std::int16_t>(geometry.x()), static_cast<std::int16_t>(geometry.y()),
            static_cast<std::uint16_t>(geometry.width()),
            static_cast<std::uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            screen->root_visual, background | XCB_CW_EVENT_MASK, values);
    }
    size_ = geometry.size();
    drawn_.push_back({window_, options.background,
                      options.drawingChild ? Options::Answer::fill : options.answer});
    const auto text = [this](xcb_atom_t property, xcb_atom_t type, const QByteArray& value) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, property, type, 8,
                            static_cast<std::uint32_t>(value.size()), value.constData());
    };
    text(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, options.title);
    if (!options.windowClass.isEmpty())
        text(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
             options.instance + '\0' + options.windowClass + '\0');
    if (!options.gtkApplicationId.isEmpty())
        text(internAtom(connection_, "_GTK_APPLICATION_ID"), internAtom(connection_, "UTF8_STRING"),
             options.gtkApplicationId);
    if (options.announcePid) {
        const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                            internAtom(connection_, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    if (options.undecorated) {
        // Flags: decorations given; decorations: none.
        const std::uint32_t motif[5] = {2, 0, 0, 0, 0};
        const xcb_atom_t hints = internAtom(connection_, "_MOTIF_WM_HINTS");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, hints, hints, 32, 5,
                            motif);
    }
    if (options.opacity)
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                            internAtom(connection_, "_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL,
                            32, 1, &*options.opacity);
    if (options.drawingChild) {
        // Of the window's own depth and visual, without a background.
        const xcb_window_t inside = xcb_generate_id(connection_);
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, inside, window_, 0, 0,
                          static_cast<std::uint16_t>(geometry.width()),
                          static_cast<std::uint16_t>(geometry.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values);
        drawn_.push_back({inside, options.inner, options.answer});
        child_ = inside;
        xcb_map_window(connection_, inside);
    } else if (options.margin > 0 && geometry.width() > 2 * options.margin &&
               geometry.height() > 2 * options.margin) {
        // A child of the window's own depth and visual.
        const xcb_window_t inside = xcb_generate_id(connection_);
        const std::uint32_t values[] = {options.inner, 0, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, inside, window_,
                          static_cast<std::int16_t>(options.margin),
                          static_cast<std::int16_t>(options.margin),
                          static_cast<std::uint16_t>(geometry.width() - 2 * options.margin),
                          static_cast<std::uint16_t>(geometry.height() - 2 * options.margin), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values);
        drawn_.push_back({inside, options.inner, Options::Answer::fill});
        xcb_map_window(connection_, inside);
    }
    if (options.keepGeometry) {
        // WM_NORMAL_HINTS with the user's and the program's position and size.
        std::uint32_t hints[18] = {};
        hints[0] = 1 | 2 | 4 | 8;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    }
    // WM_HINTS with the input flag: the window takes the keyboard focus when given it.
    const std::uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_HINTS,
                        XCB_ATOM_WM_HINTS, 32, 9, hints);
    xcb_map_window(connection_, window_);
    syncX11(connection_);
    // In a process with an event loop (a test), the exposures are answered from it; the
    // foreign-window program answers them from its own loop.
    if (QCoreApplication::instance()) {
        answering_ = std::make_unique<QSocketNotifier>(fileDescriptor(), QSocketNotifier::Read);
        QObject::connect(answering_.get(), &QSocketNotifier::activated, answering_.get(),
                         [this] { answerExposures(); });
        answerExposures();
    }
}

int ForeignX11Window::fileDescriptor() const {
    return connection_ ? xcb_get_file_descriptor(connection_) : -1;
}

void ForeignX11Window::answerExposures() {
    if (!connection_) return;
    bool sent = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const int type = event->response_type & 0x7f;
        if (type == XCB_EXPOSE) {
            const auto* exposed = reinterpret_cast<const xcb_expose_event_t*>(event);
            for (const Drawn& each : drawn_) {
                if (each.window != exposed->window) continue;
                draw(each, QRect(exposed->x, exposed->y, exposed->width, exposed->height));
                sent = true;
            }
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (configured->window == window_) {
                size_ = QSize(configured->width, configured->height);
                if (child_) {
                    const std::uint32_t sides[] = {configured->width, configured->height};
                    xcb_configure_window(connection_, child_,
                                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, sides);
                    sent = true;
                }
            }
        }
        std::free(event);
    }
    if (sent) xcb_flush(connection_);
}

// What a program draws where it is asked to: its colour over the part asked for, or less.
void ForeignX11Window::draw(const Drawn& drawn, const QRect& exposed) {
    if (drawn.answer == Options::Answer::nothing) return;
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, drawn.window, XCB_GC_FOREGROUND, &drawn.colour);
    if (drawn.answer == Options::Answer::fill) {
        const xcb_rectangle_t r{std::int16_t(exposed.x()), std::int16_t(exposed.y()),
                                std::uint16_t(exposed.width()), std::uint16_t(exposed.height())};
        xcb_poly_fill_rectangle(connection_, drawn.window, gc, 1, &r);
    } else {
        // Across the whole window, whatever part was asked for.
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
            connection_, xcb_get_geometry(connection_, drawn.window), nullptr);
        if (geometry) {
            const xcb_point_t corners[] = {
                {0, 0}, {std::int16_t(geometry->width - 1), std::int16_t(geometry->height - 1)}};
            if (drawn.answer == Options::Answer::line)
                xcb_poly_line(connection_, XCB_COORD_MODE_ORIGIN, drawn.window, gc, 2, corners);
            else
                xcb_poly_point(connection_, XCB_COORD_MODE_ORIGIN, drawn.window, gc, 2, corners);
        }
        std::free(geometry);
    }
    xcb_free_gc(connection_, gc);
}

bool ForeignX11Window::requestGeometry(const QRect& geometry, bool move) {
    if (!connection_) return false;
    std::vector<std::uint32_t> values;
    std::uint16_t mask = XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    if (move) {
        mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        values = {std::uint32_t(geometry.x()), std::uint32_t(geometry.y())};
    }
    values.push_back(std::uint32_t(geometry.width()));
    values.push_back(std::uint32_t(geometry.height()));
    xcb_configure_window(connection_, window_, mask, values.data());
    xcb_flush(connection_);
    QElapsedTimer waited;
    waited.start();
    while (size_ != geometry.size() && waited.elapsed() < 5000) {
        pollfd readable{fileDescriptor(), POLLIN, 0};
        ::poll(&readable, 1, 50);
        answerExposures();
    }
    return size_ == geometry.size();
}

void ForeignX11Window::invert() {
    if (!connection_) return;
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    const std::uint32_t function = XCB_GX_INVERT;
    xcb_create_gc(connection_, gc, window_, XCB_GC_FUNCTION, &function);
    const xcb_rectangle_t all{0, 0, std::uint16_t(size_.width()), std::uint16_t(size_.height())};
    xcb_poly_fill_rectangle(connection_, window_, gc, 1, &all);
    xcb_free_gc(connection_, gc);
    xcb_flush(connection_);
}

ForeignX11Window::~ForeignX11Window() {
    answering_.reset();
    if (!connection_) return;
    xcb_destroy_window(connection_, window_);
    syncX11(connection_);
    xcb_disconnect(connection_);
}

bool ForeignX11Window::shown() const {
    return connection_ && windowViewable(connection_, window_);
}

QPoint ForeignX11Window::centre() const {
    return connection_ ? windowCentre(connection_, window_, root_) : QPoint();
}

void ForeignX11Window::activate() {
    if (!connection_) return;
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = internAtom(connection_, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    syncX11(connection_);
}

bool ForeignX11Window::bringToFront(const std::function<quint32()>& activeWindow) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        activate();
        if (QTest::qWaitFor([&] { return activeWindow() == window_; }, 500)) return true;
    }
    return false;
}

void ForeignX11Window::claimCompositorSelection() {
    if (!connection_) return;
    xcb_set_selection_owner(connection_, window_, internAtom(connection_, "_NET_WM_CM_S0"),
                            XCB_CURRENT_TIME);
    syncX11(connection_);
}

} // namespace razu::test
