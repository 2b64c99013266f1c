// The real program under an X session manager of the test's own: it registers once (its own
// client, not the toolkit's as well), answers a save of the session and keeps running
// through a checkpoint and through the save before a logout, and ends with status 0 and
// without its presence marker when the manager ends the session. A manager that never
// answers, or that stops in the middle of a message, holds up neither the start nor the
// chords.

#include "core/shell/PresenceMarker.h"
#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/TestSessionManager.h"

#include <QFile>
#include <QTest>

using namespace razu;
using test::AppProcess;

namespace {

std::unique_ptr<test::FakeService> signedInService() {
    auto service = std::make_unique<test::FakeService>();
    service->reply("GET", "/api/v1/whoami",
                   test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
    return service;
}

QProcessEnvironment managedBy(const QByteArray& address) {
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("SESSION_MANAGER"), QString::fromLocal8Bit(address));
    return extra;
}

bool hubShown() {
    return !AppProcess::visibleWindows(QStringLiteral("--name"), QStringLiteral("Brisquel hub"))
                .isEmpty();
}

} // namespace

class TestSessionEndApplication : public QObject {
    Q_OBJECT
private slots:
    void aSaveIsNoEndButDieIs() {
        test::FakeService service;
        service.reply("GET", "/api/v1/whoami",
                      test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        test::TestSessionManager manager;
        QVERIFY(manager.listening());
        AppProcess app;
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("SESSION_MANAGER"), QString::fromLocal8Bit(manager.address()));
        QVERIFY(app.start(service.origin(), QStringLiteral("tok-e2e"), extra));
        QTRY_VERIFY_WITH_TIMEOUT(PresenceMarker::pid(app.configDir()).has_value(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(manager.connected(), 1, 10000);
        QTRY_COMPARE(manager.registered(), 1);
        // Never restarted by the manager: the login item starts it.
        QTRY_VERIFY(manager.properties().contains(QStringLiteral("RestartStyleHint=3")));

        // A checkpoint, as "save session" sends it: answered, and the program stays.
        manager.saveYourself(false);
        QTRY_COMPARE_WITH_TIMEOUT(manager.savesDone(), 1, 5000);
        QCOMPARE(manager.savesSucceeded(), 1);
        QVERIFY(!app.process().waitForFinished(1000));
        QVERIFY(QFile::exists(PresenceMarker::url(app.configDir())));

        // A logout: the save first (the program still runs), then the end of the session.
        manager.saveYourself(true);
        QTRY_COMPARE_WITH_TIMEOUT(manager.savesDone(), 2, 5000);
        QVERIFY(app.running());
        manager.die();
        QTRY_VERIFY_WITH_TIMEOUT(!app.running(), 5000);
        QCOMPARE(app.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process().exitCode(), 0);
        QVERIFY(!QFile::exists(PresenceMarker::url(app.configDir())));
        QTRY_COMPARE(manager.connected(), 0);
    }

    void aSilentManagerHoldsUpNothing() {
        const auto service = signedInService();
        test::SilentSessionManager manager;
        QVERIFY(manager.listening());
        AppProcess app;
        QVERIFY(
            app.start(service->origin(), QStringLiteral("tok-e2e"), managedBy(manager.address())));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::trayIcon().isValid(), 10000);
        QTRY_COMPARE(manager.accepted(), 1);
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+v")});
        QTRY_VERIFY_WITH_TIMEOUT(hubShown(), 5000);
        QCOMPARE(manager.accepted(), 1); // still waiting for an answer
    }

    void aManagerStoppingMidMessageIsDropped() {
        const auto service = signedInService();
        test::TestSessionManager manager;
        QVERIFY(manager.listening());
        AppProcess app;
        QVERIFY(
            app.start(service->origin(), QStringLiteral("tok-e2e"), managedBy(manager.address())));
        QTRY_COMPARE_WITH_TIMEOUT(manager.registered(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::trayIcon().isValid(), 10000);

        // The program gives up on the rest and lets go of the manager; the chords work.
        manager.stopMidMessage();
        QTRY_COMPARE_WITH_TIMEOUT(manager.connected(), 0, 5000);
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+v")});
        QTRY_VERIFY_WITH_TIMEOUT(hubShown(), 5000);
        QVERIFY(app.running());
    }
};

QTEST_MAIN(TestSessionEndApplication)
#include "TestSessionEndApplication.moc"
