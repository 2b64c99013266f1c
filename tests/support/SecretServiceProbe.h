#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace razu::test {

// Looks at and changes a Secret Service over plain D-Bus, independently of the code under
// test: what items exist, their attributes, locking, and items with arbitrary bytes.
class SecretServiceProbe {
public:
    explicit SecretServiceProbe(QDBusConnection bus = QDBusConnection::sessionBus());

    struct Found {
        QList<QDBusObjectPath> unlocked, locked;
    };
    std::optional<Found> search(const QMap<QString, QString>& attributes);
    std::optional<QMap<QString, QString>> attributes(const QDBusObjectPath& item);

    // Locks the collection behind the "default" alias (locking never prompts).
    bool lockDefault();
    // Stores raw bytes under the attributes in the default collection.
    bool createItem(const QMap<QString, QString>& attributes, const QByteArray& secret,
                    const QString& contentType);

    const QString& error() const { return error_; }

private:
    std::optional<QDBusObjectPath> defaultCollection();

    QDBusConnection bus_;
    QString error_;
};

} // namespace razu::test
