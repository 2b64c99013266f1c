#include "platform/linux/LogindSessionEnd.h"

#include <QDBusConnection>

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
    if (sessionManager_.connect(qgetenv("SESSION_MANAGER"), [this] {
            if (onEnding_) onEnding_();
        }))
        listening = true;
    return listening;
}

void LogindSessionEnd::prepareForShutdown(bool starting) {
    if (starting && onEnding_) onEnding_();
}

} // namespace razu::platform
