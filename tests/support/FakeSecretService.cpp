#include "support/FakeSecretService.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMutexLocker>

namespace razu::test {
namespace {

const QString kName = QStringLiteral("org.freedesktop.secrets");
const QString kRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kService = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollection = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItem = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPrompt = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kNone = QStringLiteral("/");

using Attributes = QMap<QString, QString>;

QVariant unwrap(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QVariant paths(const QStringList& list) {
    QList<QDBusObjectPath> out;
    for (const QString& path : list)
        out << QDBusObjectPath(path);
    return QVariant::fromValue(out);
}

// The (oayays) a secret travels in; the plain algorithm has no parameters.
QVariant secretStruct(const QString& session, const QByteArray& value, const QString& type) {
    QDBusArgument argument;
    argument.beginStructure();
    argument << QDBusObjectPath(session) << QByteArray() << value << type;
    argument.endStructure();
    return QVariant::fromValue(argument);
}

bool readSecret(const QVariant& variant, QByteArray* value, QString* type) {
    if (variant.metaType() != QMetaType::fromType<QDBusArgument>()) return false;
    const QDBusArgument argument = variant.value<QDBusArgument>();
    QDBusObjectPath session;
    QByteArray parameters;
    argument.beginStructure();
    argument >> session >> parameters >> *value >> *type;
    argument.endStructure();
    return true;
}

bool matches(const Attributes& have, const Attributes& wanted) {
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it)
        if (have.value(it.key()) != it.value()) return false;
    return true;
}

} // namespace

FakeSecretService::FakeSecretService(QDBusConnection bus)
    : bus_(std::move(bus)) {
    qDBusRegisterMetaType<Attributes>();
}

FakeSecretService::~FakeSecretService() {
    if (!registered_) return;
    bus_.unregisterService(kName);
    bus_.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
}

bool FakeSecretService::start() {
    if (registered_) return true;
    if (!bus_.registerVirtualObject(kRoot, this, QDBusConnection::SubPath)) return false;
    if (!bus_.registerService(kName)) {
        bus_.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
        return false;
    }
    registered_ = true;
    return true;
}

void FakeSecretService::answerPrompts(bool accept) {
    QMutexLocker lock(&mutex_);
    accept_ = accept;
}

int FakeSecretService::promptsShown() const {
    QMutexLocker lock(&mutex_);
    return prompts_;
}

QStringList FakeSecretService::collectionsAskedFor() const {
    QMutexLocker lock(&mutex_);
    return askedFor_;
}

QByteArray FakeSecretService::secretFor(const Attributes& attributes) const {
    QMutexLocker lock(&mutex_);
    for (const Item& item : items_)
        if (matches(item.attributes, attributes)) return item.secret;
    return {};
}

QString FakeSecretService::introspect(const QString&) const {
    return {};
}

bool FakeSecretService::handleMessage(const QDBusMessage& message,
                                      const QDBusConnection& connection) {
    QList<QDBusMessage> after;
    QDBusMessage reply;
    {
        QMutexLocker lock(&mutex_);
        const QString path = message.path();
        if (message.interface() == kProperties)
            reply = properties(path, message);
        else if (path == kRoot)
            reply = service(message, after);
        else if (collections_.contains(path))
            reply = collection(path, message);
        else if (items_.contains(path))
            reply = item(path, message);
        else if (pending_.contains(path) && message.member() == QLatin1String("Prompt")) {
            ++prompts_;
            const QStringList asked = pending_.take(path);
            const QString made = asked.value(0), alias = asked.value(1);
            QDBusMessage completed = QDBusMessage::createSignal(path, kPrompt, "Completed");
            if (accept_) {
                collections_.insert(made, Collection{asked.value(2)});
                if (!alias.isEmpty()) aliases_.insert(alias, made);
                completed << false
                          << QVariant::fromValue(
                                 QDBusVariant(QVariant::fromValue(QDBusObjectPath(made))));
            } else {
                completed << true << QVariant::fromValue(QDBusVariant(QString()));
            }
            reply = message.createReply();
            after << completed;
        } else if (pending_.contains(path) || path.startsWith(kRoot + QStringLiteral("/session"))) {
            reply = message.createReply();
        } else {
            reply =
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                         QStringLiteral("no such object: ") + path);
        }
    }
    connection.send(reply);
    for (const QDBusMessage& signal : after)
        connection.send(signal);
    return true;
}

QDBusMessage FakeSecretService::service(const QDBusMessage& message, QList<QDBusMessage>&) {
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (member == QLatin1String("OpenSession")) {
        if (args.value(0).toString() != QLatin1String("plain"))
            return message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                QStringLiteral("plain only"));
        return message.createReply({QVariant::fromValue(QDBusVariant(QString())),
                                    QVariant::fromValue(QDBusObjectPath(
                                        kRoot + QStringLiteral("/session/s%1").arg(next_++)))});
    }
    if (member == QLatin1String("SearchItems")) {
        const Attributes wanted = qdbus_cast<Attributes>(args.value(0));
        QStringList found;
        for (auto it = items_.constBegin(); it != items_.constEnd(); ++it)
            if (matches(it->attributes, wanted)) found << it.key();
        return message.createReply({paths(found), paths({})});
    }
    if (member == QLatin1String("ReadAlias"))
        return message.createReply({QVariant::fromValue(
            QDBusObjectPath(aliases_.value(args.value(0).toString(), kNone)))});
    if (member == QLatin1String("CreateCollection")) {
        const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(0));
        const QString alias = args.value(1).toString();
        askedFor_ << alias;
        const QString made = kRoot + QStringLiteral("/collection/c%1").arg(next_++);
        const QString prompt = kRoot + QStringLiteral("/prompt/p%1").arg(next_++);
        pending_.insert(
            prompt, {made, alias,
                     unwrap(properties.value(kCollection + QStringLiteral(".Label"))).toString()});
        return message.createReply({QVariant::fromValue(QDBusObjectPath(kNone)),
                                    QVariant::fromValue(QDBusObjectPath(prompt))});
    }
    if (member == QLatin1String("Unlock") || member == QLatin1String("Lock"))
        return message.createReply({args.value(0), QVariant::fromValue(QDBusObjectPath(kNone))});
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                    member);
}

QDBusMessage FakeSecretService::collection(const QString& path, const QDBusMessage& message) {
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (member == QLatin1String("CreateItem")) {
        const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(0));
        Item made;
        made.collection = path;
        made.attributes =
            qdbus_cast<Attributes>(unwrap(properties.value(kItem + QStringLiteral(".Attributes"))));
        made.label = unwrap(properties.value(kItem + QStringLiteral(".Label"))).toString();
        if (!readSecret(args.value(1), &made.secret, &made.contentType))
            return message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                QStringLiteral("no secret"));
        QString itemPath;
        if (args.value(2).toBool())
            for (auto it = items_.constBegin(); it != items_.constEnd(); ++it)
                if (it->collection == path && it->attributes == made.attributes)
                    itemPath = it.key();
        if (itemPath.isEmpty()) itemPath = path + QStringLiteral("/i%1").arg(next_++);
        items_.insert(itemPath, made);
        return message.createReply({QVariant::fromValue(QDBusObjectPath(itemPath)),
                                    QVariant::fromValue(QDBusObjectPath(kNone))});
    }
    if (member == QLatin1String("SearchItems")) {
        const Attributes wanted = qdbus_cast<Attributes>(args.value(0));
        QStringList found;
        for (auto it = items_.constBegin(); it != items_.constEnd(); ++it)
            if (it->collection == path && matches(it->attributes, wanted)) found << it.key();
        return message.createReply({paths(found)});
    }
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                    member);
}

QDBusMessage FakeSecretService::item(const QString& path, const QDBusMessage& message) {
    const QString member = message.member();
    const QVariantList args = message.arguments();
    Item& stored = items_[path];
    if (member == QLatin1String("GetSecret")) {
        const QString session = args.value(0).value<QDBusObjectPath>().path();
        return message.createReply({secretStruct(session, stored.secret, stored.contentType)});
    }
    if (member == QLatin1String("SetSecret")) {
        if (!readSecret(args.value(0), &stored.secret, &stored.contentType))
            return message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                QStringLiteral("no secret"));
        return message.createReply();
    }
    if (member == QLatin1String("Delete")) {
        items_.remove(path);
        return message.createReply({QVariant::fromValue(QDBusObjectPath(kNone))});
    }
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                    member);
}

QVariantMap FakeSecretService::propertiesOf(const QString& path) const {
    if (path == kRoot) return {{QStringLiteral("Collections"), paths(collections_.keys())}};
    if (collections_.contains(path)) {
        QStringList inside;
        for (auto it = items_.constBegin(); it != items_.constEnd(); ++it)
            if (it->collection == path) inside << it.key();
        return {{QStringLiteral("Items"), paths(inside)},
                {QStringLiteral("Label"), collections_.value(path).label},
                {QStringLiteral("Locked"), false},
                {QStringLiteral("Created"), QVariant::fromValue(quint64(0))},
                {QStringLiteral("Modified"), QVariant::fromValue(quint64(0))}};
    }
    if (items_.contains(path)) {
        const Item& stored = items_.value(path);
        return {{QStringLiteral("Locked"), false},
                {QStringLiteral("Attributes"), QVariant::fromValue(stored.attributes)},
                {QStringLiteral("Label"), stored.label},
                {QStringLiteral("Created"), QVariant::fromValue(quint64(0))},
                {QStringLiteral("Modified"), QVariant::fromValue(quint64(0))}};
    }
    return {};
}

QDBusMessage FakeSecretService::properties(const QString& path, const QDBusMessage& message) {
    const QVariantMap all = propertiesOf(path);
    if (message.member() == QLatin1String("GetAll"))
        return message.createReply(QVariantList{QVariant(all)});
    if (message.member() == QLatin1String("Get")) {
        const QString name = message.arguments().value(1).toString();
        if (!all.contains(name))
            return message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                QStringLiteral("no property ") + name);
        return message.createReply({QVariant::fromValue(QDBusVariant(all.value(name)))});
    }
    return message.createReply();
}

} // namespace razu::test
