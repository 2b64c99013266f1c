#include "platform/linux/NetworkInformationMonitor.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMutex>
#include <QNetworkInformation>
#include <QTest>
#include <QThread>

#include <memory>

using namespace razu::platform;
using namespace razu::test;

namespace {

const QString nmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");

// NetworkManager's numbers, as Qt's backend reads them.
constexpr uint stateDisconnected = 20;
constexpr uint stateConnectedGlobal = 70;
constexpr uint deviceEthernet = 1;
constexpr uint deviceWifi = 2;

QString activeConnectionPath(int n) {
    return nmPath + QStringLiteral("/ActiveConnection/%1").arg(n);
}
QString devicePath(int n) {
    return nmPath + QStringLiteral("/Devices/%1").arg(n);
}

} // namespace

// The parts of NetworkManager that Qt's backend reads: the manager's state and primary
// connection, the connection's devices and a device's type. Answers on a thread of its own,
// because the backend asks with blocking calls from the test's thread.
class FakeNetworkManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(uint Connectivity READ connectivity)
    Q_PROPERTY(QDBusObjectPath PrimaryConnection READ primaryConnection)
public:
    uint state() const {
        QMutexLocker lock(&mutex_);
        return state_;
    }
    uint connectivity() const { return state() == stateConnectedGlobal ? 4 : 1; }
    QDBusObjectPath primaryConnection() const {
        QMutexLocker lock(&mutex_);
        return QDBusObjectPath(primary_);
    }

    // Changes a property and announces it as NetworkManager does.
    void setState(QDBusConnection& bus, uint state) {
        {
            QMutexLocker lock(&mutex_);
            state_ = state;
        }
        announce(bus, {{QStringLiteral("State"), state}});
    }
    void setPrimaryConnection(QDBusConnection& bus, const QString& path) {
        {
            QMutexLocker lock(&mutex_);
            primary_ = path;
        }
        announce(bus, {{QStringLiteral("PrimaryConnection"),
                        QVariant::fromValue(QDBusObjectPath(path))}});
    }

private:
    static void announce(QDBusConnection& bus, const QVariantMap& changed) {
        QDBusMessage signal =
            QDBusMessage::createSignal(nmPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("PropertiesChanged"));
        signal << nmService << changed << QStringList();
        QVERIFY(bus.send(signal));
    }

    mutable QMutex mutex_;
    uint state_ = stateConnectedGlobal;
    QString primary_ = activeConnectionPath(1);
};

class FakeActiveConnection : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.Connection.Active")
    Q_PROPERTY(QList<QDBusObjectPath> Devices READ devices)
public:
    explicit FakeActiveConnection(QString device)
        : device_(std::move(device)) {}
    QList<QDBusObjectPath> devices() const { return {QDBusObjectPath(device_)}; }

private:
    const QString device_;
};

class FakeDevice : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.Device")
    Q_PROPERTY(uint DeviceType READ deviceType)
    Q_PROPERTY(uint Metered READ metered)
public:
    explicit FakeDevice(uint type)
        : type_(type) {}
    uint deviceType() const { return type_; }
    uint metered() const { return 4; } // "guess no"

private:
    const uint type_;
};

class TestNetworkInformationMonitor : public QObject {
    Q_OBJECT
private slots:
    // Qt's backend is loaded once per process and reads NetworkManager on the system bus:
    // here a fake one on a bus of the test's own, set up before anything asks.
    void initTestCase() {
        QVERIFY2(bus_.isRunning(), qPrintable(bus_.error()));
        server_ = bus_.connect(QStringLiteral("network-manager"));
        QVERIFY(server_.isConnected());

        thread_.start();
        const auto serve = [this](QObject* object, const QString& path) {
            object->moveToThread(&thread_);
            QVERIFY(server_.registerObject(path, object, QDBusConnection::ExportAllProperties));
        };
        serve(&manager_, nmPath);
        serve(&cable_, activeConnectionPath(1));
        serve(&wireless_, activeConnectionPath(2));
        serve(&ethernet_, devicePath(1));
        serve(&wifi_, devicePath(2));
        QVERIFY(server_.registerService(nmService));

        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().toUtf8());
    }

    void cleanupTestCase() {
        thread_.quit();
        thread_.wait();
    }

    // The current state arrives at once, so a usable network at start-up already ends the
    // outbox's waits; then every change of the path is reported, also a change of medium
    // while the network stays usable: that is when connections over the old one die.
    void reportsEveryChangeOfThePath() {
        auto monitor = NetworkInformationMonitor::create();
        QList<bool> updates;
        QVERIFY(monitor->start([&](bool usable) { updates.append(usable); }));
        QCOMPARE(QNetworkInformation::instance()->backendName(), QStringLiteral("networkmanager"));
        QCOMPARE(updates, QList<bool>{true});

        manager_.setPrimaryConnection(server_, activeConnectionPath(2)); // cable to Wi-Fi
        QTRY_COMPARE(updates, (QList<bool>{true, true}));
        QCOMPARE(QNetworkInformation::instance()->transportMedium(),
                 QNetworkInformation::TransportMedium::WiFi);

        manager_.setState(server_, stateDisconnected);
        QTRY_COMPARE(updates, (QList<bool>{true, true, false}));
        // A change of medium while the network is down reports it down.
        manager_.setPrimaryConnection(server_, activeConnectionPath(1));
        QTRY_COMPARE(updates, (QList<bool>{true, true, false, false}));
        manager_.setState(server_, stateConnectedGlobal);
        QTRY_COMPARE(updates, (QList<bool>{true, true, false, false, true}));

        // Nothing is reported after the monitor is gone.
        monitor.reset();
        manager_.setPrimaryConnection(server_, activeConnectionPath(2));
        QTRY_COMPARE(QNetworkInformation::instance()->transportMedium(),
                     QNetworkInformation::TransportMedium::WiFi);
        QCOMPARE(updates.size(), 5);
    }

private:
    PrivateBus bus_;
    QDBusConnection server_{QString()};
    QThread thread_;
    FakeNetworkManager manager_;
    FakeActiveConnection cable_{devicePath(1)};
    FakeActiveConnection wireless_{devicePath(2)};
    FakeDevice ethernet_{deviceEthernet};
    FakeDevice wifi_{deviceWifi};
};

QTEST_GUILESS_MAIN(TestNetworkInformationMonitor)
#include "TestNetworkInformationMonitor.moc"
