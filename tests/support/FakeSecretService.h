#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace razu::test {

// A Secret Service (org.freedesktop.secrets) of the test's own on a bus of its choosing,
// holding its collections and items in memory: what a keyring started on demand looks like
// before any keyring was made (no collection, no "default" alias). Creating a collection
// goes through a prompt that the test answers beforehand (accept or dismiss), as the user
// would answer the keyring's password prompt. It speaks the plain session algorithm only,
// and knows the calls a client makes to look up, store and remove items. Its state is kept
// across clients, so a client started again reads what an earlier one stored.
class FakeSecretService : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit FakeSecretService(QDBusConnection bus);
    ~FakeSecretService() override;

    // Claims the name and the object tree; false when either is taken.
    bool start();

    // How the next prompts are answered: accepted (the default) or dismissed.
    void answerPrompts(bool accept);
    // How many prompts were shown, and which collections were asked for (their aliases).
    int promptsShown() const;
    QStringList collectionsAskedFor() const;
    // The secret stored under the attributes, in any collection; empty when none.
    QByteArray secretFor(const QMap<QString, QString>& attributes) const;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct Item {
        QString collection;
        QMap<QString, QString> attributes;
        QByteArray secret;
        QString contentType;
        QString label;
    };
    struct Collection {
        QString label;
    };

    // Each returns the reply to send; called with the mutex held.
    QDBusMessage service(const QDBusMessage& message, QList<QDBusMessage>& after);
    QDBusMessage collection(const QString& path, const QDBusMessage& message);
    QDBusMessage item(const QString& path, const QDBusMessage& message);
    QDBusMessage properties(const QString& path, const QDBusMessage& message);
    QVariantMap propertiesOf(const QString& path) const;

    QDBusConnection bus_;
    mutable QMutex mutex_; // messages may come on the bus's own thread
    bool accept_ = true;
    int prompts_ = 0;
    QStringList askedFor_;
    QMap<QString, Collection> collections_; // by path
    QMap<QString, QString> aliases_;        // alias -> collection path
    QMap<QString, Item> items_;             // by path
    // A prompt not yet performed: the path, alias and label of the collection it makes.
    QMap<QString, QStringList> pending_;
    int next_ = 1;
    bool registered_ = false;
};

} // namespace razu::test
