#include "platform/linux/LogindSessionEnd.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QSessionManager>

namespace razu::platform {

bool LogindSessionEnd::start(std::function<void()> onEnding) {
    onEnding_ = std::move(onEnding);
    bool listening = false;
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected())
        listening = system.connect(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"),
            this, SLOT(prepareForShutdown(bool)));
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            if (onEnding_) onEnding_();
        });
        listening = true;
    }
    return listening;
}

void LogindSessionEnd::prepareForShutdown(bool starting) {
    if (starting && onEnding_) onEnding_();
}

} // namespace razu::platform
