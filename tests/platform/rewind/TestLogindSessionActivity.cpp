#include "platform/linux/LogindSessionActivity.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>

using namespace razu;
using namespace razu::platform;
using namespace razu::test;

namespace {

const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// The part of logind the activity asks: which session a process belongs to.
class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(sessionPath); }
};

} // namespace

class TestLogindSessionActivity : public QObject {
    Q_OBJECT
private slots:
    void followsLogindAndTheScreenSaver() {
        PrivateBus systemBus;
        QVERIFY2(systemBus.isRunning(), qPrintable(systemBus.error()));
        QDBusConnection logind = systemBus.connect(QStringLiteral("logind"));
        FakeLogindManager manager;
        QVERIFY(logind.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                      QDBusConnection::ExportAllSlots));
        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
        PrivateBus sessionBus;
        QVERIFY2(sessionBus.isRunning(), qPrintable(sessionBus.error()));
        QDBusConnection saver = sessionBus.connect(QStringLiteral("saver"));

        LogindSessionActivity activity(systemBus.connect(QStringLiteral("app-system")),
                                       sessionBus.connect(QStringLiteral("app-session")));
        QList<std::pair<QString, bool>> seen;
        activity.start({[&](bool locked) {
                            seen.append({"locked", locked});
                        },
                        [&](bool asleep) {
                            seen.append({"asleep", asleep});
                        }});

        const auto emitSignal = [](QDBusConnection& c, const QString& path, const QString& iface,
                                   const QString& name, const QVariantList& args) {
            QDBusMessage signal = QDBusMessage::createSignal(path, iface, name);
            signal.setArguments(args);
            QVERIFY(c.send(signal));
        };
        // The session is looked up without blocking: lock until the subscription is there.
        for (int i = 0; i < 100 && seen.isEmpty(); ++i) {
            emitSignal(logind, sessionPath, "org.freedesktop.login1.Session", "Lock", {});
            QTest::qWait(50);
        }
        QVERIFY(!seen.isEmpty());
        seen = {seen.first()};
        emitSignal(logind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                   "PrepareForSleep", {true});
        QTRY_COMPARE(seen.size(), 2);
        emitSignal(logind, sessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                   {QStringLiteral("org.freedesktop.login1.Session"),
                    QVariantMap{{"LockedHint", false}}, QStringList()});
        QTRY_COMPARE(seen.size(), 3);
        emitSignal(logind, sessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                   {QStringLiteral("org.freedesktop.login1.Session"),
                    QVariantMap{{"Active", false}}, QStringList()});
        QTRY_COMPARE(seen.size(), 4);
        // The screen saver's path and name are its own affair.
        emitSignal(saver, "/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {false});
        QTRY_COMPARE(seen.size(), 5);
        const QList<std::pair<QString, bool>> expected{{"locked", true},
                                                       {"asleep", true},
                                                       {"locked", false},
                                                       {"locked", true},
                                                       {"asleep", false}};
        QCOMPARE(seen, expected);

        // Another session's lock is not ours; after stop nothing arrives.
        emitSignal(logind, "/org/freedesktop/login1/session/_7", "org.freedesktop.login1.Session",
                   "Lock", {});
        activity.stop();
        emitSignal(logind, sessionPath, "org.freedesktop.login1.Session", "Unlock", {});
        QTest::qWait(200);
        QCOMPARE(seen, expected);
    }

    void missingBusesAnnounceNothing() {
        LogindSessionActivity activity(QDBusConnection(QStringLiteral("none-system")),
                                       QDBusConnection(QStringLiteral("none-session")));
        bool called = false;
        activity.start({[&](bool) { called = true; }, [&](bool) { called = true; }});
        QTest::qWait(50);
        QVERIFY(!called);
    }
};

QTEST_MAIN(TestLogindSessionActivity)
#include "TestLogindSessionActivity.moc"
