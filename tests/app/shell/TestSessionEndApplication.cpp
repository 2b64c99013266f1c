// The real program under an X session manager of the test's own: it registers once (its own
// client, not the toolkit's as well), answers a save of the session and keeps running
// through a checkpoint and through the save before a logout, and ends with status 0 and
// without its presence marker when the manager ends the session.

#include "core/shell/PresenceMarker.h"
#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/TestSessionManager.h"

#include <QFile>
#include <QTest>

using namespace razu;
using test::AppProcess;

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
};

QTEST_MAIN(TestSessionEndApplication)
#include "TestSessionEndApplication.moc"
