#pragma once

#include "platform/SessionActivity.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace razu::platform {

// Lock and sleep from logind on the system bus (PrepareForSleep; the session's Lock, Unlock,
// LockedHint and Active) and from the screen saver's ActiveChanged on the session bus.
class LogindSessionActivity final : public QObject, public SessionActivity {
    Q_OBJECT
public:
    LogindSessionActivity(QDBusConnection system, QDBusConnection session,
                          QObject* parent = nullptr);
    LogindSessionActivity();

    void start(Handlers handlers) override;
    void stop() override;

private slots:
    void prepareForSleep(bool sleeping);
    void sessionLocked();
    void sessionUnlocked();
    void sessionProperties(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
    void screenSaverActive(bool active);

private:
    QDBusConnection system_;
    QDBusConnection session_;
    QString sessionPath_;
    Handlers handlers_;
    bool listening_ = false;
};

} // namespace razu::platform
