#include "support/AccessibleTree.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <optional>
#include <utility>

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

// Reads a tree a level at a time: every question about the objects of one level goes out at
// once and the answers are awaited together, so that a tree costs three round trips a level
// rather than several an object (a program's windows hold hundreds of objects, and a test
// reads them again and again while it waits for something to show).
class Reader {
public:
    explicit Reader(QDBusConnection bus)
        : bus_(std::move(bus)) {}

    QDBusPendingCall ask(const Ref& ref, const QString& interface, const QString& method,
                         const QVariantList& arguments = {}) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(ref.service, ref.path, interface, method);
        message.setArguments(arguments);
        return bus_.asyncCall(message, kCallMs);
    }

    // The first value of the answer, or nothing when the call failed or took too long.
    static QVariant first(QDBusPendingCall call) {
        call.waitForFinished();
        const QDBusMessage reply = call.reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QVariant();
        return reply.arguments().first();
    }

    QList<Ref> children(const Ref& ref) {
        return refs(first(ask(ref, kAccessible, QStringLiteral("GetChildren"))));
    }

    // The object and everything below it that shows: what is not showing shows nothing below
    // it either, so a hidden tab's or window's widgets are not read (the application itself,
    // the root, counts as showing).
    AccessibleNode tree(const Ref& root) {
        AccessibleNode top;
        QList<std::pair<Ref, AccessibleNode*>> level{{root, &top}};
        for (int depth = 0; !level.isEmpty(); ++depth) {
            struct Asked {
                QDBusPendingCall name, role, state, interfaces;
                std::optional<QDBusPendingCall> text, extents, children;
            };
            QList<Asked> asked;
            for (const auto& [ref, node] : level)
                asked.append({ask(ref, QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("Get"), {kAccessible, QStringLiteral("Name")}),
                              ask(ref, kAccessible, QStringLiteral("GetRoleName")),
                              ask(ref, kAccessible, QStringLiteral("GetState")),
                              ask(ref, kAccessible, QStringLiteral("GetInterfaces")),
                              {},
                              {},
                              {}});
            for (qsizetype i = 0; i < level.size(); ++i) {
                const auto& [ref, node] = level[i];
                Asked& a = asked[i];
                node->name = first(a.name).value<QDBusVariant>().variant().toString();
                node->role = first(a.role).toString();
                const QVariant state = first(a.state);
                QList<quint32> words;
                if (state.userType() == qMetaTypeId<QDBusArgument>())
                    state.value<QDBusArgument>() >> words;
                else
                    words = state.value<QList<quint32>>();
                node->showing = !words.isEmpty() && (words.first() & kShowingBit);
                const QStringList interfaces = first(a.interfaces).toStringList();
                if (interfaces.contains(kText))
                    a.text = ask(ref, kText, QStringLiteral("GetText"), {0, -1});
                // (x, y, width, height) in screen coordinates (coordinate type 0).
                if (node->showing && interfaces.contains(kComponent))
                    a.extents = ask(ref, kComponent, QStringLiteral("GetExtents"), {0u});
                if (depth < kMostDepth && (node->showing || depth == 0))
                    a.children = ask(ref, kAccessible, QStringLiteral("GetChildren"));
            }
            QList<std::pair<Ref, AccessibleNode*>> next;
            for (qsizetype i = 0; i < level.size(); ++i) {
                AccessibleNode* node = level[i].second;
                const Asked& a = asked[i];
                if (a.text) node->text = first(*a.text).toString();
                if (a.extents) {
                    const QVariant box = first(*a.extents);
                    if (box.userType() == qMetaTypeId<QDBusArgument>()) {
                        int x = 0, y = 0, width = 0, height = 0;
                        const QDBusArgument argument = box.value<QDBusArgument>();
                        argument.beginStructure();
                        argument >> x >> y >> width >> height;
                        argument.endStructure();
                        node->extents = QRect(x, y, width, height);
                    }
                }
                if (!a.children) continue;
                QList<Ref> below;
                for (const Ref& child : refs(first(*a.children))) {
                    if (++count_ > kMostNodes) break;
                    below << child;
                }
                // Made whole before their addresses are taken: the list does not move again.
                node->children.resize(below.size());
                for (qsizetype k = 0; k < below.size(); ++k)
                    next.append({below[k], &node->children[k]});
            }
            level = next;
        }
        return top;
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
        AccessibleNode root = reader.tree(application);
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
