// Global hot keys through KDE's shortcut service, against a service of the test's own on a
// private bus: what is registered and under which names, the service's presses and
// releases as the program's, a key another program holds reported as taken, and the
// component's signals taken from the service alone.

#include "core/shell/HotKeyChords.h"
#include "platform/linux/KGlobalAccelHotKeys.h"
#include "support/FakeKGlobalAccel.h"
#include "support/PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

using namespace razu;
using platform::KGlobalAccelHotKeys;
using Registration = platform::GlobalHotKeys::Registration;

namespace {

const int altShiftV = int(Qt::AltModifier | Qt::ShiftModifier) | Qt::Key_V;
const int altShiftC = int(Qt::AltModifier | Qt::ShiftModifier) | Qt::Key_C;

} // namespace

class TestKGlobalAccelHotKeys : public QObject {
    Q_OBJECT

private slots:
    void init() {
        bus_ = std::make_unique<test::PrivateBus>();
        QVERIFY2(bus_->isRunning(), qPrintable(bus_->error()));
        events_.clear();
    }
    void cleanup() {
        keys_.reset();
        service_.reset();
        bus_.reset();
    }

    void registersUnderItsNamesAndHearsTheService() {
        start();
        QCOMPARE(keys_->unavailableReason(), std::nullopt);
        QCOMPARE(keys_->registerHotKey(4, HotKeySpec::defaultSummon), Registration::registered);
        QCOMPARE(service_->calls(),
                 (QStringList{"doRegister action-4 Open or close the hub",
                              QStringLiteral("setShortcut action-4 [%1] 6").arg(altShiftV)}));
        QCOMPARE(keys_->registerHotKey(5, HotKeySpec::defaultSummon), Registration::taken);

        service_->press("action-4");
        service_->release("action-4");
        QTRY_COMPARE_WITH_TIMEOUT(events_, (QStringList{"press 4", "release 4"}), 10000);

        // Another component's action and an action not registered are not ours; nor is a
        // press sent by another program on the component's path.
        events_.clear();
        service_->press("action-4", QStringLiteral("another-program"));
        service_->press("action-9");
        QDBusMessage spoof =
            QDBusMessage::createSignal(test::FakeKGlobalAccel::componentPath(),
                                       "org.kde.kglobalaccel.Component", "globalShortcutPressed");
        spoof.setArguments(
            {QStringLiteral("brisquel-razu"), QStringLiteral("action-4"), qlonglong(1)});
        const QDBusConnection intruder = bus_->connect("intruder");
        intruder.send(spoof);
        QVERIFY(intruder.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));
        service_->release("action-4");
        QTRY_COMPARE_WITH_TIMEOUT(events_, QStringList{"release 4"}, 10000);

        // Letting go clears the action's keys.
        keys_->unregisterHotKey(4);
        QCOMPARE(service_->keys().at("action-4"), QList<int>{});
    }

    void aKeyAnotherProgramHoldsIsTaken() {
        start();
        service_->holdElsewhere(altShiftC);
        QCOMPARE(keys_->registerHotKey(3, HotKeyMap::clipboard), Registration::taken);
        QCOMPARE(service_->keys().at("action-3"), QList<int>{});
        service_->press("action-3");
        QCOMPARE(keys_->registerHotKey(4, HotKeySpec::defaultSummon), Registration::registered);
        service_->press("action-4");
        QTRY_COMPARE_WITH_TIMEOUT(events_, QStringList{"press 4"}, 10000);
    }

    void withoutTheServiceNothingRegisters() {
        keys_ = std::make_unique<KGlobalAccelHotKeys>(bus_->connect("program"));
        QVERIFY(keys_->unavailableReason().has_value());
        QCOMPARE(keys_->registerHotKey(4, HotKeySpec::defaultSummon), Registration::unavailable);
    }

private:
    void start() {
        service_ = std::make_unique<test::FakeKGlobalAccel>(bus_->connect("kglobalaccel"));
        QVERIFY(service_->isServing());
        keys_ = std::make_unique<KGlobalAccelHotKeys>(bus_->connect("program"));
        keys_->actionNames = {{3, QStringLiteral("Snap the clipboard")},
                              {4, QStringLiteral("Open or close the hub")}};
        keys_->onHotKey = [this](std::uint32_t id, bool released) {
            events_ << QStringLiteral("%1 %2").arg(released ? "release" : "press").arg(id);
        };
    }

    std::unique_ptr<test::PrivateBus> bus_;
    std::unique_ptr<test::FakeKGlobalAccel> service_;
    std::unique_ptr<KGlobalAccelHotKeys> keys_;
    QStringList events_;
};

QTEST_MAIN(TestKGlobalAccelHotKeys)
#include "TestKGlobalAccelHotKeys.moc"
