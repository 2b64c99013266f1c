#include "support/AccessibleTree.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace razu::test {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
constexpr int kCallMs = 5000;
// A tree deeper or larger than this is not a widget tree of ours.
constexpr int kMostDepth = 40;
constexpr int kMostNodes = 5000;
// AT-SPI's state bit for an object that is on the screen.
constexpr quint32 kShowingBit = 1u << 25;

struct Ref {
    QString service;
    QString path;
};

// The (bus name, object path) list of a reply, or nothing.
QList<Ref> refs(const QVariant& value) {
    QList<Ref> list;
    if (value.userType() != qMetaTypeId<QDBusArgument>()) return list;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        Ref ref;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> ref.service >> path;
        argument.endStructure();
        ref.path = path.path();
        list << ref;
    }
    argument.endArray();
    return list;
}

class Reader {
public:
    explicit Reader(QDBusConnection bus)
        : bus_(std::move(bus)) {}

    std::optional<QVariantList> call(const Ref& ref, const QString& interface,
                                     const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(ref.service, ref.path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = bus_.call(message, QDBus::Block, kCallMs);
        if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
        return reply.arguments();
    }

    QVariant first(const Ref& ref, const QString& interface, const QString& method,
                   const QVariantList& arguments = {}) {
        const auto reply = call(ref, interface, method, arguments);
        return reply && !reply->isEmpty() ? reply->first() : QVariant();
    }

    QList<Ref> children(const Ref& ref) { return refs(first(ref, kAccessible, "GetChildren")); }

    AccessibleNode node(const Ref& ref, int depth) {
        AccessibleNode node;
        node.name = first(ref, QStringLiteral("org.freedesktop.DBus.Properties"),
                          QStringLiteral("Get"), {kAccessible, QStringLiteral("Name")})
                        .value<QDBusVariant>()
                        .variant()
                        .toString();
        node.role = first(ref, kAccessible, QStringLiteral("GetRoleName")).toString();
        const QVariant state = first(ref, kAccessible, QStringLiteral("GetState"));
        QList<quint32> words;
        if (state.userType() == qMetaTypeId<QDBusArgument>())
            state.value<QDBusArgument>() >> words;
        else
            words = state.value<QList<quint32>>();
        node.showing = !words.isEmpty() && (words.first() & kShowingBit);
        const QStringList interfaces =
            first(ref, kAccessible, QStringLiteral("GetInterfaces")).toStringList();
        if (interfaces.contains(kText))
            node.text = first(ref, kText, QStringLiteral("GetText"), {0, -1}).toString();
        if (node.showing && interfaces.contains(kComponent)) {
            // (x, y, width, height) in screen coordinates (coordinate type 0).
            const QVariant box = first(ref, kComponent, QStringLiteral("GetExtents"), {0u});
            if (box.userType() == qMetaTypeId<QDBusArgument>()) {
                int x = 0, y = 0, width = 0, height = 0;
                const QDBusArgument argument = box.value<QDBusArgument>();
                argument.beginStructure();
                argument >> x >> y >> width >> height;
                argument.endStructure();
                node.extents = QRect(x, y, width, height);
            }
        }
        // What is not showing shows nothing below it either: a hidden tab's or window's
        // widgets are not read (the application itself counts as showing).
        if (depth < kMostDepth && (node.showing || depth == 0))
            for (const Ref& child : children(ref)) {
                if (++count_ > kMostNodes) break;
                node.children << this->node(child, depth + 1);
            }
        return node;
    }

private:
    QDBusConnection bus_;
    int count_ = 0;
};

// The accessibility bus of the session, or nothing when it has none.
std::optional<QDBusConnection> accessibilityBus() {
    const QString name = QStringLiteral("razu-test-accessibility");
    QDBusConnection existing(name);
    if (existing.isConnected()) return existing;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(reply.arguments().first().toString(), name);
    if (!bus.isConnected()) return std::nullopt;
    return bus;
}

void collect(const AccessibleNode& node, QStringList& out) {
    if (node.showing) {
        if (!node.name.isEmpty()) out << node.name;
        if (!node.text.isEmpty()) out << node.text;
    }
    for (const AccessibleNode& child : node.children)
        collect(child, out);
}

void search(const AccessibleNode& node, const std::function<bool(const AccessibleNode&)>& match,
            QList<const AccessibleNode*>& out) {
    if (match(node)) out << &node;
    for (const AccessibleNode& child : node.children)
        search(child, match, out);
}

} // namespace

QStringList AccessibleNode::shownStrings() const {
    QStringList out;
    collect(*this, out);
    return out;
}

QList<const AccessibleNode*>
AccessibleNode::find(const std::function<bool(const AccessibleNode&)>& match) const {
    QList<const AccessibleNode*> out;
    search(*this, match, out);
    return out;
}

std::optional<AccessibleNode> accessibleTree(qint64 pid) {
    auto bus = accessibilityBus();
    if (!bus) return std::nullopt;
    Reader reader(*bus);
    const QList<Ref> applications =
        reader.children({QStringLiteral("org.a11y.atspi.Registry"), kRoot});
    for (const Ref& application : applications) {
        const auto owner = bus->interface()->servicePid(application.service);
        if (!owner.isValid() || qint64(owner.value()) != pid) continue;
        AccessibleNode root = reader.node(application, 0);
        root.showing = true;
        return root;
    }
    return std::nullopt;
}

QStringList shownStrings(qint64 pid, const QString& windowTitle) {
    const auto tree = accessibleTree(pid);
    if (!tree) return {};
    if (windowTitle.isEmpty()) return tree->shownStrings();
    QStringList out;
    for (const AccessibleNode& window : tree->children)
        if (window.name == windowTitle) out += window.shownStrings();
    return out;
}

std::optional<QPoint> shownAt(qint64 pid, const QString& windowTitle, const QString& part,
                              const QString& role) {
    const auto tree = accessibleTree(pid);
    if (!tree) return std::nullopt;
    for (const AccessibleNode& window : tree->children) {
        if (!windowTitle.isEmpty() && window.name != windowTitle) continue;
        const auto found = window.find([&](const AccessibleNode& node) {
            return node.showing && !node.extents.isEmpty() && node.name.contains(part) &&
                   (role.isEmpty() || node.role == role);
        });
        if (!found.isEmpty()) return found.first()->extents.center();
    }
    return std::nullopt;
}

} // namespace razu::test
