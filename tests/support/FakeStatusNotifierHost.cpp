#include "support/FakeStatusNotifierHost.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>

namespace razu::test {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
constexpr int callTimeoutMs = 5000;

struct LayoutEntry {
    int id = 0;
    QVariantMap properties;
    QList<LayoutEntry> children;
};

// One (ia{sv}av) node of a dbusmenu layout with its children.
LayoutEntry readLayout(const QDBusArgument& argument) {
    LayoutEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children << readLayout(qvariant_cast<QDBusArgument>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

void flatten(const LayoutEntry& entry, QList<FakeStatusNotifierHost::MenuEntry>& into) {
    for (const LayoutEntry& child : entry.children) {
        if (child.properties.value(QStringLiteral("type")).toString() != u"separator") {
            FakeStatusNotifierHost::MenuEntry out;
            out.id = child.id;
            QString label = child.properties.value(QStringLiteral("label")).toString();
            // dbusmenu marks mnemonics with "_" ("__" for one underscore).
            label.replace(QStringLiteral("__"), QStringLiteral("\x01"));
            label.remove(QLatin1Char('_'));
            label.replace(QStringLiteral("\x01"), QStringLiteral("_"));
            out.label = label;
            out.enabled = child.properties.value(QStringLiteral("enabled"), true).toBool();
            const QVariant keys = child.properties.value(QStringLiteral("shortcut"));
            if (keys.canConvert<QDBusArgument>()) {
                const auto sequence = qdbus_cast<QList<QStringList>>(keys.value<QDBusArgument>());
                if (!sequence.isEmpty()) out.shortcut = sequence.first().join(QLatin1Char('+'));
            }
            into.append(out);
        }
        flatten(child, into);
    }
}

} // namespace

FakeStatusNotifierHost::FakeStatusNotifierHost(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus)) {
    serving_ = bus_.registerObject(watcherPath, this,
                                   QDBusConnection::ExportScriptableSlots |
                                       QDBusConnection::ExportScriptableSignals |
                                       QDBusConnection::ExportAllProperties) &&
               bus_.registerService(watcherService);
}

FakeStatusNotifierHost::~FakeStatusNotifierHost() {
    bus_.unregisterService(watcherService);
    bus_.unregisterObject(watcherPath);
}

void FakeStatusNotifierHost::RegisterStatusNotifierItem(const QString& service) {
    // A path alone names an object of the caller.
    const QString item =
        service.startsWith(QLatin1Char('/')) ? message().service() + service : service;
    if (!items_.contains(item)) items_ << item;
    emit StatusNotifierItemRegistered(item);
}

void FakeStatusNotifierHost::RegisterStatusNotifierHost(const QString&) {
    emit StatusNotifierHostRegistered();
}

std::optional<std::pair<QString, QString>> FakeStatusNotifierHost::item() const {
    if (items_.isEmpty()) return std::nullopt;
    const QString& first = items_.constFirst();
    const qsizetype slash = first.indexOf(QLatin1Char('/'));
    if (slash < 0) return std::make_pair(first, QStringLiteral("/StatusNotifierItem"));
    return std::make_pair(first.left(slash), first.mid(slash));
}

bool FakeStatusNotifierHost::activate(int x, int y) {
    const auto target = item();
    if (!target) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(target->first, target->second, itemInterface,
                                                       QStringLiteral("Activate"));
    call.setArguments({x, y});
    return bus_.call(call, QDBus::Block, callTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

QList<FakeStatusNotifierHost::MenuEntry> FakeStatusNotifierHost::menuEntries(bool askFirst) {
    const auto target = item();
    if (!target) return {};
    QDBusMessage get = QDBusMessage::createMethodCall(
        target->first, target->second, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get.setArguments({itemInterface, QStringLiteral("Menu")});
    const QDBusMessage menuPath = bus_.call(get, QDBus::Block, callTimeoutMs);
    if (menuPath.type() != QDBusMessage::ReplyMessage || menuPath.arguments().isEmpty()) return {};
    const QString path =
        qdbus_cast<QDBusObjectPath>(
            qvariant_cast<QDBusVariant>(menuPath.arguments().constFirst()).variant())
            .path();
    if (path.isEmpty()) return {};

    if (askFirst) {
        QDBusMessage show = QDBusMessage::createMethodCall(target->first, path, menuInterface,
                                                           QStringLiteral("AboutToShow"));
        show.setArguments({0});
        bus_.call(show, QDBus::Block, callTimeoutMs);
    }
    QDBusMessage layout = QDBusMessage::createMethodCall(target->first, path, menuInterface,
                                                         QStringLiteral("GetLayout"));
    layout.setArguments({0, -1, QStringList{}});
    const QDBusMessage reply = bus_.call(layout, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return {};
    QList<MenuEntry> entries;
    flatten(readLayout(qvariant_cast<QDBusArgument>(reply.arguments().at(1))), entries);
    menuPath_ = path;
    return entries;
}

QStringList FakeStatusNotifierHost::menuLabels() {
    QStringList labels;
    for (const MenuEntry& entry : menuEntries())
        labels << entry.label;
    return labels;
}

bool FakeStatusNotifierHost::clickMenu(const QString& label) {
    const auto target = item();
    for (const MenuEntry& entry : menuEntries()) {
        if (entry.label != label) continue;
        QDBusMessage event = QDBusMessage::createMethodCall(target->first, menuPath_, menuInterface,
                                                            QStringLiteral("Event"));
        event.setArguments({entry.id, QStringLiteral("clicked"),
                            QVariant::fromValue(QDBusVariant(QVariant(0))),
                            uint(QDateTime::currentSecsSinceEpoch())});
        return bus_.call(event, QDBus::Block, callTimeoutMs).type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

} // namespace razu::test
