// The real program started twice in the headless desktop, as a user who clicks the launcher
// again: the second start opens the first copy's hub and ends with status 0, leaving one tray
// icon, the first copy's presence marker, chords and outbox, and posting nothing. A copy
// that was killed leaves a name nobody holds, and the next start runs as the only copy.

#include "core/shell/PresenceMarker.h"
#include "support/AppProcess.h"
#include "support/FakeNotificationServer.h"
#include "support/FakeService.h"
#include "support/PrivateBus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

using namespace razu;
using test::AppProcess;

namespace {

QStringList hubWindows() {
    return AppProcess::visibleWindows(QStringLiteral("--name"), QStringLiteral("Brisquel hub"));
}

// The program's windows docked in the tray: small ones of its class.
int trayIcons() {
    int icons = 0;
    for (const QString& window : AppProcess::visibleWindows(QStringLiteral("--classname"),
                                                            QStringLiteral("brisquel-razu"))) {
        const QRect frame = AppProcess::windowGeometry(window);
        if (frame.width() > 0 && frame.width() <= 64 && frame.height() <= 64) ++icons;
    }
    return icons;
}

// Every file and folder under a folder, with its size and time of change.
QStringList listing(const QString& path) {
    QStringList entries;
    QDir dir(path);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        entries << info.fileName() + QLatin1Char(' ') + QString::number(info.size()) +
                       QLatin1Char(' ') + QString::number(info.lastModified().toMSecsSinceEpoch());
        if (info.isDir()) entries += listing(info.filePath());
    }
    return entries;
}

} // namespace

class TestSingleInstanceApplication : public QObject {
    Q_OBJECT
private slots:
    void init() {
        service_ = std::make_unique<test::FakeService>();
        service_->reply("GET", "/api/v1/whoami",
                        test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        // The program's session bus, with a notification server that records what is posted.
        bus_ = std::make_unique<test::PrivateBus>();
        QVERIFY2(bus_->isRunning(), qPrintable(bus_->error()));
        notifications_ = std::make_unique<test::FakeNotificationServer>(
            bus_->connect(QStringLiteral("notifications")));
        QVERIFY(notifications_->start());
        app_ = std::make_unique<AppProcess>();
    }

    void cleanup() {
        app_.reset();
        notifications_.reset();
        bus_.reset();
        service_.reset();
    }

    void aSecondStartOpensTheFirstCopysHub() {
        launch();
        const auto firstPid = qint32(app_->process().processId());
        QCOMPARE(PresenceMarker::pid(app_->configDir()), std::optional(firstPid));
        QVERIFY(hubWindows().isEmpty());
        const QStringList outbox = listing(app_->outboxDir());
        const qsizetype noticesBefore = notifications_->posted().size();

        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<QProcess> second = app_->startAgain();
        QVERIFY(second->state() != QProcess::NotRunning);
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 15000);
        qInfo("the second start ended after %lld ms", clock.elapsed());
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(!hubWindows().isEmpty(), 5000);
        QTest::qWait(300);
        QVERIFY(AppProcess::screenshot(QStringLiteral("second-start-hub.png")));
        QVERIFY(app_->running());
        QCOMPARE(trayIcons(), 1);
        QCOMPARE(PresenceMarker::pid(app_->configDir()), std::optional(firstPid));
        QCOMPARE(listing(app_->outboxDir()), outbox);
        QCOMPARE(notifications_->posted().size(), noticesBefore);

        // The chords are still the first copy's: the summon chord closes its hub.
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+v")});
        QTRY_VERIFY_WITH_TIMEOUT(hubWindows().isEmpty(), 5000);
    }

    void aKilledCopyDoesNotBlockTheNextStart() {
        launch();
        const auto killedPid = qint32(app_->process().processId());
        app_->process().kill();
        QVERIFY(app_->process().waitForFinished(5000));
        QTRY_COMPARE_WITH_TIMEOUT(trayIcons(), 0, 5000);

        const std::unique_ptr<QProcess> next = app_->startAgain();
        QTRY_COMPARE_WITH_TIMEOUT(trayIcons(), 1, 15000);
        QVERIFY(next->state() == QProcess::Running);
        const auto nextPid = qint32(next->processId());
        QVERIFY(nextPid != killedPid);
        QTRY_COMPARE_WITH_TIMEOUT(PresenceMarker::pid(app_->configDir()), std::optional(nextPid),
                                  5000);
        next->kill();
        QVERIFY(next->waitForFinished(5000));
    }

private:
    // The first copy, up with its tray icon and its first call to the service made.
    void launch() {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
        QVERIFY(app_->start(service_->origin(), QStringLiteral("tok-e2e"), extra));
        QTRY_VERIFY_WITH_TIMEOUT(!service_->requests("GET", "/api/v1/whoami").isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(trayIcons(), 1, 10000);
    }

    std::unique_ptr<test::FakeService> service_;
    std::unique_ptr<test::PrivateBus> bus_;
    std::unique_ptr<test::FakeNotificationServer> notifications_;
    std::unique_ptr<AppProcess> app_;
};

QTEST_MAIN(TestSingleInstanceApplication)
#include "TestSingleInstanceApplication.moc"
