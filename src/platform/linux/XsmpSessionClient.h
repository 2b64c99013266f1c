#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace razu::platform {

// The program as a client of the X session manager (XSMP, the session manager named by
// $SESSION_MANAGER). A save request is answered at once, since the program keeps nothing
// that a session save would need; only the manager's Die, which ends the session (a
// logout, restart or shutdown), is reported. The manager is told never to restart the
// program: the login item starts it. Main thread only.
class XsmpSessionClient {
public:
    XsmpSessionClient();
    // Says goodbye to the manager when still connected.
    ~XsmpSessionClient();
    XsmpSessionClient(const XsmpSessionClient&) = delete;
    XsmpSessionClient& operator=(const XsmpSessionClient&) = delete;

    // Connects to the manager at address (its network ids, as $SESSION_MANAGER holds
    // them); onDie runs when the manager ends the session. False without a manager to
    // reach; one line is logged when one was named but could not be reached.
    bool connect(const QByteArray& address, std::function<void()> onDie);
    bool connected() const;

    // Keeps Qt's own session-management client off the session manager: Qt takes every
    // save request for the end of the session, and a Die from it could not be told apart
    // from any other request to quit. Call before the application object is made, and
    // give the returned address back with restoreSessionManager() once it is, so that
    // programs started later still see it.
    static QByteArray hideSessionManagerFromQt();
    static void restoreSessionManager(const QByteArray& address);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace razu::platform
