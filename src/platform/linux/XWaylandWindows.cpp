#include "platform/linux/XWaylandWindows.h"

#include "platform/linux/X11Connection.h"

#include <vector>

namespace razu::platform {

struct XWaylandWindows::Private {
    explicit Private(const QByteArray& displayName)
        : x11(QStringLiteral("XWayland windows"), displayName, true)
        , facts(x11) {}

    bool usable() const { return x11.get() && !x11.lost(); }

    X11Connection x11;
    const X11WindowFacts facts;
};

XWaylandWindows::XWaylandWindows(const QByteArray& displayName)
    : d(std::make_unique<Private>(displayName)) {}

XWaylandWindows::~XWaylandWindows() = default;

bool XWaylandWindows::available() const {
    return d->usable();
}

std::map<quint32, X11WindowFacts::Facts> XWaylandWindows::facts(const QList<quint32>& windows,
                                                                int needs) {
    std::map<quint32, X11WindowFacts::Facts> result;
    if (!d->usable() || windows.isEmpty()) return result;
    std::vector<std::pair<quint32, X11WindowFacts::Pending>> pending;
    pending.reserve(std::size_t(windows.size()));
    for (const quint32 window : windows)
        pending.emplace_back(window, d->facts.request(window, needs));
    for (const auto& [window, cookies] : pending)
        result[window] = d->facts.take(cookies);
    return result;
}

std::map<quint32, QSize> XWaylandWindows::sizes(const QList<quint32>& windows) {
    std::map<quint32, QSize> result;
    if (!d->usable() || windows.isEmpty()) return result;
    xcb_connection_t* c = d->x11.get();
    std::vector<xcb_get_geometry_cookie_t> geometries;
    geometries.reserve(std::size_t(windows.size()));
    for (const quint32 window : windows)
        geometries.push_back(xcb_get_geometry(c, window));
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const auto geometry = takeReply(c, xcb_get_geometry_reply, geometries[std::size_t(i)]);
        if (!geometry) continue;
        const int border = geometry->border_width;
        result[windows[i]] = QSize(geometry->width + 2 * border, geometry->height + 2 * border);
    }
    return result;
}

std::optional<QList<XWaylandWindows::Unmanaged>> XWaylandWindows::unmanaged() {
    if (!d->usable()) return std::nullopt;
    xcb_connection_t* c = d->x11.get();
    const auto tree = takeReply(c, xcb_query_tree_reply, xcb_query_tree(c, d->x11.root()));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    attributes.reserve(std::size_t(count));
    geometries.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(c, children[i]));
        geometries.push_back(xcb_get_geometry(c, children[i]));
    }
    QList<Unmanaged> list;
    std::vector<std::size_t> shown;
    for (int i = 0; i < count; ++i) {
        const auto attribute =
            takeReply(c, xcb_get_window_attributes_reply, attributes[std::size_t(i)]);
        const auto geometry = takeReply(c, xcb_get_geometry_reply, geometries[std::size_t(i)]);
        if (!attribute || !attribute->override_redirect ||
            attribute->map_state != XCB_MAP_STATE_VIEWABLE ||
            attribute->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        Unmanaged window;
        window.id = children[i];
        if (geometry) {
            const int border = geometry->border_width;
            window.rect = QRect(geometry->x, geometry->y, geometry->width + 2 * border,
                                geometry->height + 2 * border);
        }
        list.append(window);
    }
    if (!d->usable()) return std::nullopt;
    QList<quint32> ids;
    for (const Unmanaged& window : list)
        ids.append(window.id);
    const auto known = facts(ids, X11WindowFacts::pidOnly);
    for (Unmanaged& window : list) {
        if (const auto it = known.find(window.id); it != known.end()) window.pid = it->second.pid;
    }
    return list;
}

} // namespace razu::platform
