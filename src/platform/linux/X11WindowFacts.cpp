#include "platform/linux/X11WindowFacts.h"

#include "platform/linux/X11Connection.h"

namespace razu::platform {
namespace {

using PropertyReply = XcbPointer<xcb_get_property_reply_t>;

// Titles are at most this many 32-bit units (64 KiB); longer ones are cut.
constexpr std::uint32_t titleLongs = 16384;
// Class names and desktop-file ids are short; these bounds leave room to spare.
constexpr std::uint32_t nameLongs = 256;

bool present(const PropertyReply& reply) {
    return reply && reply->type != XCB_NONE;
}

QByteArray bytes(const PropertyReply& reply) {
    if (!present(reply) || reply->format != 8) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

} // namespace

X11WindowFacts::X11WindowFacts(X11Connection& x11)
    : connection_(x11.get()) {
    if (!connection_) return;
    x11.internAtoms({{&wmPid_, "_NET_WM_PID"},
                     {&netWmName_, "_NET_WM_NAME"},
                     {&utf8String_, "UTF8_STRING"},
                     {&compoundText_, "COMPOUND_TEXT"},
                     {&gtkApplicationId_, "_GTK_APPLICATION_ID"},
                     {&kdeDesktopFile_, "_KDE_NET_WM_DESKTOP_FILE"}});
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection_, &xcb_res_id);
    if (res && res->present) {
        const auto version = takeReply(connection_, xcb_res_query_version_reply,
                                       xcb_res_query_version(connection_, 1, 2));
        // Client ids, and with them process ids, came with version 1.2.
        resources_ = version && (version->server_major > 1 ||
                                 (version->server_major == 1 && version->server_minor >= 2));
    }
}

X11WindowFacts::Pending X11WindowFacts::request(xcb_window_t window, int needs) const {
    Pending p;
    p.needs = needs;
    if (!connection_) return p;
    xcb_connection_t* c = connection_;
    if (resources_) {
        xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        p.client = xcb_res_query_client_ids(c, 1, &spec);
    }
    p.pid = xcb_get_property(c, 0, window, wmPid_, XCB_ATOM_CARDINAL, 0, 1);
    if (needs & identity) {
        p.windowClass =
            xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, nameLongs);
        p.gtk = xcb_get_property(c, 0, window, gtkApplicationId_, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                 nameLongs);
        p.kde = xcb_get_property(c, 0, window, kdeDesktopFile_, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                 nameLongs);
    }
    if (needs & title) {
        p.netName = xcb_get_property(c, 0, window, netWmName_, utf8String_, 0, titleLongs);
        p.name = xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                  titleLongs);
    }
    return p;
}

X11WindowFacts::Change X11WindowFacts::changedBy(xcb_atom_t property) const {
    if (property == netWmName_ || property == XCB_ATOM_WM_NAME) return Change::title;
    if (property == wmPid_ || property == XCB_ATOM_WM_CLASS || property == gtkApplicationId_ ||
        property == kdeDesktopFile_)
        return Change::other;
    return Change::none;
}

X11WindowFacts::Facts X11WindowFacts::take(const Pending& p) const {
    Facts facts;
    if (!connection_) return facts;
    xcb_connection_t* c = connection_;
    const auto validPid = [](std::uint32_t value) -> std::optional<qint32> {
        if (value > 0 && value <= 0x7fffffff) return static_cast<qint32>(value);
        return std::nullopt;
    };
    if (p.client) {
        const auto reply = takeReply(c, xcb_res_query_client_ids_reply, *p.client);
        if (reply) {
            for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem;
                 xcb_res_client_id_value_next(&ids)) {
                if (!(ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) ||
                    xcb_res_client_id_value_value_length(ids.data) < 1)
                    continue;
                facts.pid = validPid(*xcb_res_client_id_value_value(ids.data));
                break;
            }
        }
    }
    const PropertyReply pid = takeReply(c, xcb_get_property_reply, p.pid);
    if (!facts.pid && present(pid) && pid->format == 32 &&
        xcb_get_property_value_length(pid.get()) >= 4)
        facts.pid = validPid(*static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())));
    if (p.needs & identity) {
        // WM_CLASS holds the instance name and then the class name, each ending in a zero.
        const QList<QByteArray> parts =
            bytes(takeReply(c, xcb_get_property_reply, p.windowClass)).split('\0');
        if (!parts.isEmpty() && !parts[0].isEmpty()) facts.instance = QString::fromLatin1(parts[0]);
        if (parts.size() >= 2 && !parts[1].isEmpty())
            facts.windowClass = QString::fromLatin1(parts[1]);
        // The desktop file a program was started from, as GTK and KDE programs announce it.
        for (const auto cookie : {p.gtk, p.kde}) {
            QByteArray file = bytes(takeReply(c, xcb_get_property_reply, cookie));
            if (file.endsWith('\0')) file.chop(1);
            const QString name = QString::fromUtf8(file);
            if (!name.isEmpty() && !facts.desktopFiles.contains(name)) facts.desktopFiles << name;
        }
    }
    if (p.needs & title) {
        const PropertyReply netName = takeReply(c, xcb_get_property_reply, p.netName);
        const PropertyReply name = takeReply(c, xcb_get_property_reply, p.name);
        if (present(netName) && netName->format == 8) {
            facts.title = QString::fromUtf8(bytes(netName));
        } else if (present(name) && name->format == 8) {
            const QByteArray raw = bytes(name);
            if (name->type == utf8String_)
                facts.title = QString::fromUtf8(raw);
            else if (name->type == XCB_ATOM_STRING)
                facts.title = QString::fromLatin1(raw);
            // Compound text without escape sequences is plain Latin-1; with them it switches
            // character sets, which is not decoded here.
            else if (name->type == compoundText_ && !raw.contains('\x1b'))
                facts.title = QString::fromLatin1(raw);
        }
    }
    return facts;
}

RewindExclusions::AppIdentity X11WindowFacts::Facts::identity() const {
    RewindExclusions::AppIdentity id;
    if (windowClass) id.windowClasses << *windowClass;
    if (instance && !id.windowClasses.contains(*instance)) id.windowClasses << *instance;
    id.desktopFiles = desktopFiles;
    return id;
}

RewindExclusions::AppIdentity X11WindowFacts::identityOf(const Facts& facts,
                                                         ProcessFacts* processes) {
    RewindExclusions::AppIdentity id = facts.identity();
    if (facts.pid && processes) {
        const ProcessFacts::Facts process = processes->of(*facts.pid);
        id.executable = process.executable;
        id.flatpakID = process.flatpakID;
        id.executableUnreadable = process.executableUnreadable;
        id.flatpakIDUnreadable = process.flatpakIDUnreadable;
    }
    return id;
}

} // namespace razu::platform
