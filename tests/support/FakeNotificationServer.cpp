#include "support/FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace razu::test {
namespace {
const QString kName = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer(QDBusConnection bus)
    : bus_(std::move(bus)) {}

FakeNotificationServer::~FakeNotificationServer() {
    stop();
}

bool FakeNotificationServer::start() {
    if (registered_) return true;
    if (!bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots)) return false;
    if (!bus_.registerService(kName)) {
        bus_.unregisterObject(kPath);
        return false;
    }
    registered_ = true;
    return true;
}

void FakeNotificationServer::stop() {
    if (!registered_) return;
    bus_.unregisterService(kName);
    bus_.unregisterObject(kPath);
    registered_ = false;
}

void FakeNotificationServer::click(uint id, const QString& action) {
    QDBusMessage invoked =
        QDBusMessage::createSignal(kPath, kName, QStringLiteral("ActionInvoked"));
    invoked << id << action;
    bus_.send(invoked);
    QDBusMessage closed =
        QDBusMessage::createSignal(kPath, kName, QStringLiteral("NotificationClosed"));
    closed << id << uint(2);
    bus_.send(closed);
}

QStringList FakeNotificationServer::GetCapabilities() {
    return capabilities_;
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap& hints,
                                    int expireTimeout) {
    if (!refusal_.isEmpty()) {
        sendErrorReply(QDBusError::Failed, refusal_);
        return 0;
    }
    const uint id = replacesId ? replacesId : nextId_++;
    posted_.append({id, appName, summary, body, actions, hints, expireTimeout, appIcon});
    emit notified();
    return id;
}

void FakeNotificationServer::CloseNotification(uint id) {
    QDBusMessage closed =
        QDBusMessage::createSignal(kPath, kName, QStringLiteral("NotificationClosed"));
    closed << id << uint(3);
    bus_.send(closed);
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version,
                                                     QString& specVersion) {
    vendor = QStringLiteral("razu tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

} // namespace razu::test
