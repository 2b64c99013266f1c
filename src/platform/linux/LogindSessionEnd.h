#pragma once

#include "platform/SessionEnd.h"
#include "platform/linux/XsmpSessionClient.h"

#include <QObject>

namespace razu::platform {

// The session's end as logind announces it on the system bus (PrepareForShutdown with
// true before a power-off or reboot) and as the X session manager of $SESSION_MANAGER
// orders it (its Die at logout; a plain save of the session is no end).
class LogindSessionEnd : public QObject, public SessionEnd {
    Q_OBJECT
public:
    bool start(std::function<void()> onEnding) override;

private slots:
    void prepareForShutdown(bool starting);

private:
    std::function<void()> onEnding_;
    XsmpSessionClient sessionManager_;
};

} // namespace razu::platform
