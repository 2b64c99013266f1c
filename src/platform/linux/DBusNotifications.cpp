#include "platform/linux/DBusNotifications.h"

#include "core/base/MainQueue.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace razu::platform {
namespace {

const QString kName = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

} // namespace

QString DBusNotifications::applicationIcon(const QStringList& dataDirs, const QString& programDir) {
    const QString name = desktopEntry;
    for (const QString& dir : dataDirs)
        for (const QString& file : {QStringLiteral("/icons/hicolor/scalable/apps/%1.svg"),
                                    QStringLiteral("/icons/hicolor/48x48/apps/%1.png")})
            if (QFileInfo(dir + file.arg(name)).isFile()) return name;
    // A build folder holds the program in src/ and the drawn icons in data/icons/.
    if (!programDir.isEmpty()) {
        const QFileInfo drawn(programDir +
                              QStringLiteral("/../data/icons/256x256/apps/%1.png").arg(name));
        if (drawn.isFile()) return QUrl::fromLocalFile(drawn.canonicalFilePath()).toString();
    }
    return name;
}

DBusNotifications::DBusNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , icon_(applicationIcon(QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation),
                            QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                         : QString())) {
    RAZU_ASSERT_MAIN_THREAD();
    // Any sender is accepted here and checked against the server that showed the
    // notification in the slots: a match on the well-known name can miss signals.
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint, QDBusMessage)));
}

bool DBusNotifications::isAvailable() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!bus_.isConnected()) return false;
    QDBusConnectionInterface* daemon = bus_.interface();
    if (!daemon) return false;
    if (daemon->isServiceRegistered(kName).value()) return true;
    // Many notification daemons start on the first message.
    return daemon->activatableServiceNames().value().contains(kName);
}

void DBusNotifications::post(const Notification& notification, Done done) {
    RAZU_ASSERT_MAIN_THREAD();
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kName, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> capabilities = *finished;
                // A server that renders markup would run tags and entities that came from the
                // service, so the body is escaped for it. One that cannot list its
                // capabilities is treated as rendering markup: a stray "&lt;" beats markup.
                const bool markup = capabilities.isError() ||
                                    capabilities.value().contains(QStringLiteral("body-markup"));
                notify(notification, markup, done);
            });
}

void DBusNotifications::notify(const Notification& notification, bool escapeBody, Done done) {
    QStringList actions;
    if (!notification.userInfo.isEmpty()) actions << kDefaultAction << QStringLiteral("Open");
    QVariantMap hints =
        notification.silent
            ? QVariantMap{{QStringLiteral("suppress-sound"), true}}
            : QVariantMap{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    // A byte on the bus.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(notification.urgency)));
    if (!notification.category.isEmpty())
        hints.insert(QStringLiteral("category"), notification.category);

    QDBusMessage call =
        QDBusMessage::createMethodCall(kName, kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Brisquel") // application name
         << uint(0)                    // replaces nothing
         << icon_ << notification.title
         << (escapeBody ? notification.body.toHtmlEscaped() : notification.body) << actions << hints
         << int(-1); // the server's own display time

    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, userInfo = notification.userInfo,
             done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    if (done) done(reply.error().message());
                    return;
                }
                if (!userInfo.isEmpty())
                    shown_.insert(reply.value(), Shown{userInfo, reply.reply().service()});
                if (done) done(std::nullopt);
            });
}

void DBusNotifications::actionInvoked(uint id, const QString& action, const QDBusMessage& message) {
    // Only the server that showed the notification speaks for it; another peer on the bus
    // could otherwise make us open the links we posted.
    const auto it = shown_.constFind(id);
    if (it == shown_.constEnd() || it->server != message.service()) return;
    if (action != kDefaultAction) return;
    const QMap<QString, QString> userInfo = it->userInfo;
    if (onResponse) onResponse(userInfo);
}

void DBusNotifications::notificationClosed(uint id, uint, const QDBusMessage& message) {
    const auto it = shown_.find(id);
    if (it != shown_.end() && it->server == message.service()) shown_.erase(it);
}

} // namespace razu::platform
