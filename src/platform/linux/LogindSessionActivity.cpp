#include "platform/linux/LogindSessionActivity.h"

#include "core/base/Log.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace razu::platform {
namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");

} // namespace

LogindSessionActivity::LogindSessionActivity(QDBusConnection system, QDBusConnection session,
                                             QObject* parent)
    : QObject(parent)
    , system_(std::move(system))
    , session_(std::move(session)) {}

LogindSessionActivity::LogindSessionActivity()
    : LogindSessionActivity(QDBusConnection::systemBus(), QDBusConnection::sessionBus()) {}

void LogindSessionActivity::start(Handlers handlers) {
    handlers_ = std::move(handlers);
    if (listening_) return;
    listening_ = true;

    if (!system_.isConnected()) {
        logLine(QStringLiteral("Rewind: no system bus; sleep and lock are not followed"));
    } else {
        system_.connect(kLogin, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(prepareForSleep(bool)));
        QDBusMessage call = QDBusMessage::createMethodCall(kLogin, kManagerPath, kManager,
                                                           QStringLiteral("GetSessionByPID"));
        call << quint32(QCoreApplication::applicationPid());
        // Asked without blocking: launch must not wait for the system bus.
        auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call, 5000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    const QDBusPendingReply<QDBusObjectPath> reply = *call;
                    if (reply.isError()) {
                        logLine(
                            QStringLiteral("Rewind: logind knows no session of this process (") +
                            reply.error().name() +
                            QStringLiteral("); screen locks are not followed"));
                        return;
                    }
                    sessionPath_ = reply.value().path();
                    system_.connect(kLogin, sessionPath_, kSession, QStringLiteral("Lock"), this,
                                    SLOT(sessionLocked()));
                    system_.connect(kLogin, sessionPath_, kSession, QStringLiteral("Unlock"), this,
                                    SLOT(sessionUnlocked()));
                    system_.connect(kLogin, sessionPath_,
                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("PropertiesChanged"), this,
                                    SLOT(sessionProperties(QString, QVariantMap, QStringList)));
                });
    }
    // The screen saver announces itself from whatever name and path it has, so the match
    // must name neither.
    if (!session_.isConnected() ||
        !session_.connect(QString(), QString(), QStringLiteral("org.freedesktop.ScreenSaver"),
                          QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActive(bool))))
        logLine(QStringLiteral("Rewind: no session bus; the screen saver is not followed"));
}

void LogindSessionActivity::stop() {
    handlers_ = {};
}

void LogindSessionActivity::prepareForSleep(bool sleeping) {
    if (handlers_.asleep) handlers_.asleep(sleeping);
}

void LogindSessionActivity::sessionLocked() {
    if (handlers_.locked) handlers_.locked(true);
}

void LogindSessionActivity::sessionUnlocked() {
    if (handlers_.locked) handlers_.locked(false);
}

void LogindSessionActivity::sessionProperties(const QString& interface, const QVariantMap& changed,
                                              const QStringList&) {
    if (interface != kSession || !handlers_.locked) return;
    if (const auto hint = changed.find(QStringLiteral("LockedHint")); hint != changed.end())
        handlers_.locked(hint->toBool());
    if (const auto active = changed.find(QStringLiteral("Active")); active != changed.end())
        handlers_.locked(!active->toBool());
}

void LogindSessionActivity::screenSaverActive(bool active) {
    if (handlers_.asleep) handlers_.asleep(active);
}

} // namespace razu::platform
