#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace razu::test {

// A D-Bus session bus of the test's own, so a test can own well-known names, lock a
// keyring or leave a service out without disturbing the tests that share the session.
// The bus starts only the services named when it is made, from the system's activation
// files, in the environment given (the test's own by default); every other service is
// there only when the test starts it, whatever the machine has installed. Everything
// started here is stopped by process id when the object goes away.
class PrivateBus {
public:
    explicit PrivateBus(
        const QStringList& activatable = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    // Why the bus or a service could not be started.
    const QString& error() const { return error_; }
    const QString& address() const { return address_; }

    // A connection of this process to the bus; each name is a peer of its own.
    QDBusConnection connect(const QString& name);

    // Starts gnome-keyring's Secret Service in a home of its own, with a login collection
    // created and unlocked with the password, and waits until it is on the bus.
    bool startKeyring(const QString& password);

    // The environment for a child process that should take this bus as its session bus.
    QProcessEnvironment sessionEnvironment() const;

    // Waits (running the event loop) until a name has an owner on the bus.
    bool waitForName(const QString& name, int timeoutMs = 10000);

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QProcess keyring_;
    QString address_;
    QString error_;
    QStringList connections_;
};

} // namespace razu::test
