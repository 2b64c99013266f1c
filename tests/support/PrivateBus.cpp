#include "support/PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace razu::test {
namespace {

// A session bus that allows what a session bus allows, with a service folder of its own.
const char* const kConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// The system's activation file of a session service, by the name it is started for.
QString activationFile(const QString& name) {
    for (const char* folder : {"/usr/local/share/dbus-1/services", "/usr/share/dbus-1/services"}) {
        const QString path =
            QString::fromLatin1(folder) + QLatin1Char('/') + name + QStringLiteral(".service");
        if (QFile::exists(path)) return path;
    }
    return {};
}

} // namespace

PrivateBus::PrivateBus(const QStringList& activatable, const QProcessEnvironment& environment) {
    if (!dir_.isValid() || !QDir(dir_.path()).mkdir(QStringLiteral("services"))) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    for (const QString& name : activatable) {
        const QString file = activationFile(name);
        if (file.isEmpty() || !QFile::copy(file, dir_.filePath(QStringLiteral("services/") + name +
                                                               QStringLiteral(".service")))) {
            error_ = QStringLiteral("%1 is not installed (no activation file)").arg(name);
            return;
        }
    }
    const QString configPath = dir_.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(QString::fromLatin1(kConfig).arg(dir_.path()).toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write %1").arg(configPath);
        return;
    }
    config.close();

    daemon_.setProcessEnvironment(environment);
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    daemon_.setStandardErrorFile(dir_.filePath(QStringLiteral("dbus.log")));
    daemon_.start();
    if (!daemon_.waitForStarted(10000)) {
        error_ = QStringLiteral("dbus-daemon: ") + daemon_.errorString();
        return;
    }
    QByteArray printed;
    const QDeadlineTimer deadline(10000);
    while (!printed.contains('\n') && !deadline.hasExpired() &&
           daemon_.waitForReadyRead(int(deadline.remainingTime())))
        printed += daemon_.readAllStandardOutput();
    if (!printed.contains('\n')) {
        error_ = QStringLiteral("dbus-daemon printed no address");
        return;
    }
    address_ = QString::fromUtf8(printed.left(printed.indexOf('\n')).trimmed());
}

PrivateBus::~PrivateBus() {
    for (const QString& name : std::as_const(connections_))
        QDBusConnection::disconnectFromBus(name);
    stop(keyring_);
    stop(daemon_);
}

QDBusConnection PrivateBus::connect(const QString& name) {
    const QString unique = name + QLatin1Char('@') + address_;
    if (!connections_.contains(unique)) connections_.append(unique);
    return QDBusConnection::connectToBus(address_, unique);
}

QProcessEnvironment PrivateBus::sessionEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    return env;
}

bool PrivateBus::waitForName(const QString& name, int timeoutMs) {
    QDBusConnection bus = connect(QStringLiteral("watcher"));
    if (!bus.isConnected()) {
        error_ = QStringLiteral("cannot connect to %1").arg(address_);
        return false;
    }
    QDBusServiceWatcher watcher(name, bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Asked after the watch is in place, so a registration in between is not missed.
    if (!bus.interface()->isServiceRegistered(name).value()) loop.exec();
    if (bus.interface()->isServiceRegistered(name).value()) return true;
    error_ = QStringLiteral("%1 did not appear on the bus").arg(name);
    return false;
}

bool PrivateBus::startKeyring(const QString& password) {
    const QString home = dir_.filePath(QStringLiteral("keyring-home"));
    const QString runtime = dir_.filePath(QStringLiteral("keyring-runtime"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = sessionEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    keyring_.setProcessEnvironment(env);
    keyring_.setProgram(QStringLiteral("gnome-keyring-daemon"));
    keyring_.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                           QStringLiteral("--components=secrets")});
    keyring_.setStandardOutputFile(QProcess::nullDevice());
    keyring_.setStandardErrorFile(dir_.filePath(QStringLiteral("keyring.log")));
    keyring_.start();
    if (!keyring_.waitForStarted(10000)) {
        error_ = QStringLiteral("gnome-keyring-daemon: ") + keyring_.errorString();
        return false;
    }
    keyring_.write(password.toUtf8());
    keyring_.closeWriteChannel();
    return waitForName(QStringLiteral("org.freedesktop.secrets"));
}

} // namespace razu::test
