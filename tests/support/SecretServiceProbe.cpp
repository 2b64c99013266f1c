#include "support/SecretServiceProbe.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

using StringMap = QMap<QString, QString>;

// The Secret Service's secret: (session, parameters, value, content type).
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& arg, const Secret& secret) {
    arg.beginStructure();
    arg << secret.session << secret.parameters << secret.value << secret.contentType;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Secret& secret) {
    arg.beginStructure();
    arg >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    arg.endStructure();
    return arg;
}

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");

} // namespace

Q_DECLARE_METATYPE(Secret)

namespace razu::test {

SecretServiceProbe::SecretServiceProbe(QDBusConnection bus)
    : bus_(std::move(bus)) {
    qDBusRegisterMetaType<StringMap>();
    qDBusRegisterMetaType<Secret>();
}

std::optional<SecretServiceProbe::Found>
SecretServiceProbe::search(const QMap<QString, QString>& attributes) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface,
                                                       QStringLiteral("SearchItems"));
    call << QVariant::fromValue(attributes);
    const QDBusMessage reply = bus_.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        error_ = reply.errorMessage();
        return std::nullopt;
    }
    Found found;
    reply.arguments().at(0).value<QDBusArgument>() >> found.unlocked;
    reply.arguments().at(1).value<QDBusArgument>() >> found.locked;
    return found;
}

std::optional<QMap<QString, QString>> SecretServiceProbe::attributes(const QDBusObjectPath& item) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, item.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Attributes");
    const QDBusMessage reply = bus_.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        error_ = reply.errorMessage();
        return std::nullopt;
    }
    StringMap map;
    reply.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>() >> map;
    return map;
}

std::optional<QDBusObjectPath> SecretServiceProbe::defaultCollection() {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface,
                                                       QStringLiteral("ReadAlias"));
    call << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> reply = bus_.call(call);
    if (!reply.isValid() || reply.value().path() == QLatin1String("/")) {
        error_ =
            reply.isValid() ? QStringLiteral("no default collection") : reply.error().message();
        return std::nullopt;
    }
    return reply.value();
}

bool SecretServiceProbe::lockDefault() {
    const auto collection = defaultCollection();
    if (!collection) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface,
                                                       QStringLiteral("Lock"));
    call << QVariant::fromValue(QList<QDBusObjectPath>{*collection});
    const QDBusMessage reply = bus_.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        error_ = reply.errorMessage();
        return false;
    }
    return true;
}

bool SecretServiceProbe::createItem(const QMap<QString, QString>& attributes,
                                    const QByteArray& secret, const QString& contentType) {
    const auto collection = defaultCollection();
    if (!collection) return false;

    QDBusMessage open = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface,
                                                       QStringLiteral("OpenSession"));
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = bus_.call(open);
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2) {
        error_ = opened.errorMessage();
        return false;
    }
    const auto session = opened.arguments().at(1).value<QDBusObjectPath>();

    QVariantMap properties;
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"), QStringLiteral("probe"));
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                      QVariant::fromValue(attributes));
    QDBusMessage create = QDBusMessage::createMethodCall(
        kService, collection->path(), QStringLiteral("org.freedesktop.Secret.Collection"),
        QStringLiteral("CreateItem"));
    create << properties << QVariant::fromValue(Secret{session, {}, secret, contentType}) << true;
    const QDBusMessage created = bus_.call(create);
    if (created.type() != QDBusMessage::ReplyMessage) {
        error_ = created.errorMessage();
        return false;
    }
    return true;
}

} // namespace razu::test
