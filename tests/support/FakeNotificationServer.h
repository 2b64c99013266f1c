#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace razu::test {

// org.freedesktop.Notifications on a bus of the test's choosing (a PrivateBus, so that it
// owns the name alone). Records every Notify call and plays the user's clicks.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Posted {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
        QString appIcon;
    };

    explicit FakeNotificationServer(QDBusConnection bus);
    ~FakeNotificationServer() override;

    // Claims the name and the object path; false when either is taken.
    bool start();
    // Gives up the name, as when the notification daemon quits.
    void stop();

    void setCapabilities(const QStringList& capabilities) { capabilities_ = capabilities; }
    // Notify answers with an error carrying this text; empty: accept again.
    void setRefusal(const QString& why) { refusal_ = why; }

    const QList<Posted>& posted() const { return posted_; }
    // The user clicks the notification: ActionInvoked, then NotificationClosed (dismissed).
    void click(uint id, const QString& action = QStringLiteral("default"));

    // The D-Bus interface.
public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

signals:
    void notified(); // not on the bus: for the test's spies

private:
    QDBusConnection bus_;
    QStringList capabilities_{QStringLiteral("body"), QStringLiteral("body-markup"),
                              QStringLiteral("actions")};
    QString refusal_;
    QList<Posted> posted_;
    uint nextId_ = 1;
    bool registered_ = false;
};

} // namespace razu::test
