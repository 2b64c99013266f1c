#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace razu::platform {

// The program as a client of the X session manager (XSMP, the session manager named by
// $SESSION_MANAGER). A save request is answered at once, since the program keeps nothing
// that a session save would need; only the manager's Die, which ends the session (a
// logout, restart or shutdown), is reported. The manager is told never to restart the
// program: the login item starts it.
//
// The manager is another program and may stop answering at any point: the connection is
// opened on a thread of its own (a manager that accepts and never answers keeps only that
// thread waiting), and once it is handed to the main thread every read and write on it
// gives up after a short deadline, which ends the connection as if the manager had gone.
// Main thread only.
class XsmpSessionClient {
public:
    XsmpSessionClient();
    // Says goodbye to the manager when still connected.
    ~XsmpSessionClient();
    XsmpSessionClient(const XsmpSessionClient&) = delete;
    XsmpSessionClient& operator=(const XsmpSessionClient&) = delete;

    // Starts connecting to the manager at address (its network ids, as $SESSION_MANAGER
    // holds them) and returns at once; onDie runs when the manager ends the session. False
    // without an address. One line is logged when the manager cannot be reached.
    bool connect(const QByteArray& address, std::function<void()> onDie);
    // Whether the connection is open and in the main thread's hands.
    bool connected() const;

    // How long the main thread waits for the rest of a message the manager began, or for
    // room to write one, before it drops the connection.
    static constexpr int ioDeadlineMs = 250;

    // Keeps Qt's own session-management client off the session manager: Qt takes every
    // save request for the end of the session, and a Die from it could not be told apart
    // from any other request to quit. Call before the application object is made, and
    // give the returned address back with restoreSessionManager() once it is, so that
    // programs started later still see it.
    static QByteArray hideSessionManagerFromQt();
    static void restoreSessionManager(const QByteArray& address);

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace razu::platform
