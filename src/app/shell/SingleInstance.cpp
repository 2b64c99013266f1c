#include "app/shell/SingleInstance.h"

#include "core/base/MainQueue.h"
#include "core/shell/DesktopSession.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>

#include <unistd.h>

namespace razu {

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString busInterface = QStringLiteral("org.freedesktop.DBus");

// RequestName's flag and answers (values the D-Bus protocol fixes).
constexpr uint doNotQueue = 4;
constexpr uint primaryOwner = 1;
constexpr uint alreadyOwner = 4;

QDBusMessage busCall(const QString& method, const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(busService, busPath, busInterface, method);
    message.setArguments(arguments);
    return message;
}

// The errors that say the name's owner went away before it answered.
bool ownerGone(const QDBusMessage& answer) {
    const QString name = answer.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

} // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , ownUid(::getuid())
    , bus_(std::move(bus)) {}

SingleInstance::~SingleInstance() {
    if (exported_) bus_.unregisterObject(objectPath);
    // Sent, not awaited: the bus gives the name up by itself when the connection closes.
    if (owner_) bus_.send(busCall(QStringLiteral("ReleaseName"), {serviceName}));
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds deadline,
                                            const std::optional<QString>& snap) {
    if (!bus_.isConnected())
        return {Outcome::first, QStringLiteral("no session bus, so no running copy can be found")};
    // Served before the name is taken, so that a start that finds the name finds the method.
    if (!exported_)
        exported_ = bus_.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);

    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return int(deadline.count() - clock.elapsed()); };
    // The smallest wait worth another round.
    constexpr int minimumWaitMs = 10;
    const QString silent =
        QStringLiteral("a running copy did not answer within %1 ms").arg(qint64(deadline.count()));
    for (;;) {
        if (left() < minimumWaitMs) return {Outcome::unanswered, silent};
        const QDBusMessage taken =
            bus_.call(busCall(QStringLiteral("RequestName"), {serviceName, doNotQueue}),
                      QDBus::Block, left());
        if (taken.type() != QDBusMessage::ReplyMessage || taken.arguments().isEmpty())
            return {Outcome::first, QStringLiteral("the session bus did not give out ") +
                                        serviceName + QStringLiteral(" (") + taken.errorMessage() +
                                        QStringLiteral("), so another copy may be running")};
        const uint code = taken.arguments().constFirst().toUInt();
        if (code == primaryOwner || code == alreadyOwner) {
            owner_ = true;
            return {Outcome::first, {}};
        }

        // Another connection owns the name.
        if (left() < minimumWaitMs) return {Outcome::unanswered, silent};
        QDBusMessage request = QDBusMessage::createMethodCall(
            serviceName, objectPath, interfaceName,
            snap ? QStringLiteral("Snap") : QStringLiteral("OpenHub"));
        if (snap) request.setArguments({*snap});
        const QDBusMessage opened = bus_.call(request, QDBus::Block, left());
        if (opened.type() == QDBusMessage::ReplyMessage) return {Outcome::handedOver, {}};
        // Gone meanwhile (or silent until the deadline): the next round tells which.
        if (ownerGone(opened)) continue;
        return {Outcome::unanswered,
                (snap ? QStringLiteral("the running copy refused the snap: ")
                      : QStringLiteral("the running copy refused to open its hub: ")) +
                    opened.errorMessage()};
    }
}

void SingleInstance::OpenHub() {
    serveOwnUser([this] {
        if (onOpenHub) onOpenHub();
    });
}

void SingleInstance::Snap(const QString& kind) {
    // The kind chooses one of three fixed actions; anything else is refused before the
    // caller's user is even asked.
    if (!DesktopSession::snapKinds.contains(kind)) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("a snap is area, screen or clipboard"));
        return;
    }
    serveOwnUser([this, kind] {
        if (onSnap) onSnap(kind);
    });
}

void SingleInstance::serveOwnUser(std::function<void()> work) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!calledFromDBus()) {
        work();
        return;
    }
    // The caller's user comes from the bus daemon, asked without holding up the main thread.
    setDelayedReply(true);
    const QDBusMessage request = message();
    QDBusConnection bus = connection();
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(busCall(QStringLiteral("GetConnectionUnixUser"), {request.service()}),
                      int(defaultDeadline.count())),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, bus, request, work = std::move(work)](QDBusPendingCallWatcher* call) mutable {
                call->deleteLater();
                const QDBusPendingReply<uint> uid = *call;
                if (uid.isError() || uid.value() != ownUid) {
                    bus.send(request.createErrorReply(
                        QDBusError::AccessDenied,
                        QStringLiteral("Brisquel answers only its own user")));
                    return;
                }
                bus.send(request.createReply());
                work();
            });
}

} // namespace razu
