// The real program, started as a user would start it, inside the headless desktop: a
// snap left in the outbox by an earlier run lands, the tray icon appears, the hub opens on
// the summon chord and closes on Escape, and the program quits from the menu and on
// SIGTERM, also with its main thread stuck. Screenshots of the hub and the tray menu are
// kept in the artefacts folder.

#include "core/service/OutboxStore.h"
#include "core/shell/PresenceMarker.h"
#include "support/AppProcess.h"
#include "support/FakeService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace razu;
using test::AppProcess;

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void init() {
        service_ = std::make_unique<test::FakeService>();
        service_->reply("GET", "/api/v1/whoami",
                        test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        const QJsonArray cards{QJsonObject{{"id", 7}, {"kind", "media"}}};
        service_->reply(
            "POST", "/api/v1/diary/razu",
            test::FakeReply::json(200, QJsonObject{{"title", "Standup"}, {"cards", cards}}));
        app_ = std::make_unique<AppProcess>();
    }

    void cleanup() {
        app_.reset();
        service_.reset();
    }

    void snapLandsTrayAndHubWorkAndQuitFromTheMenu() {
        // A snap left behind by an earlier run.
        {
            auto store = OutboxStore::create(app_->outboxDir());
            QSignalSpy spoolSpy(this, &TestApplication::spooled);
            store->spool(
                {QStringLiteral("area"),
                 QStringLiteral("Ada"),
                 {OutboxStore::SpoolPart::image(
                     QByteArray("png-bytes"), QStringLiteral("image/png"), QStringLiteral("png"))},
                 std::nullopt,
                 std::nullopt,
                 std::nullopt,
                 std::nullopt},
                [this](const QString&, std::optional<QString> error) {
                    QVERIFY(!error);
                    emit spooled();
                });
            QVERIFY(spoolSpy.wait(5000));
        }

        QVERIFY(app_->start(service_->origin()));
        QTRY_VERIFY_WITH_TIMEOUT(!service_->requests("GET", "/api/v1/whoami").isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(service_->requests("POST", "/api/v1/diary/razu").size(), 1,
                                  10000);
        const auto upload = service_->requests("POST", "/api/v1/diary/razu").first();
        QCOMPARE(upload.header("Authorization"), QByteArray("Bearer tok-e2e"));
        QCOMPARE(upload.header("X-Board-Actor"), QByteArray("Ada"));
        QVERIFY(upload.body.contains("png-bytes"));
        // Landed: the item is gone from the outbox.
        QTRY_VERIFY_WITH_TIMEOUT(app_->outboxItems().isEmpty(), 5000);

        // The tray icon, embedded in the window manager's tray.
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::trayIcon().isValid(), 10000);
        QCOMPARE(PresenceMarker::pid(app_->configDir()),
                 std::optional<qint32>(qint32(app_->process().processId())));

        // The summon chord opens the hub; Escape closes it.
        const auto hubWindows = [] {
            return AppProcess::visibleWindows(QStringLiteral("--name"),
                                              QStringLiteral("Brisquel hub"));
        };
        QVERIFY(hubWindows().isEmpty());
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+v")});
        QTRY_VERIFY_WITH_TIMEOUT(!hubWindows().isEmpty(), 5000);
        // The hub takes its content's size on a later turn of its event loop.
        const auto hubFrame = [&] { return AppProcess::windowGeometry(hubWindows().first()); };
        QTRY_COMPARE_WITH_TIMEOUT(hubFrame().width(), 360, 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(hubFrame().height() > 60,
                                  "the hub shows more than its palette field", 5000);
        QTest::qWait(300);
        QVERIFY(AppProcess::screenshot(QStringLiteral("hub-panel.png")));
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(hubWindows().isEmpty(), 5000);

        // The tray menu on a right click; its last entry quits.
        const QRect icon = AppProcess::trayIcon();
        AppProcess::xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
                             QString::number(icon.center().y()), QStringLiteral("click"),
                             QStringLiteral("3")});
        QTest::qWait(800);
        QVERIFY(AppProcess::screenshot(QStringLiteral("tray-menu.png")));
        AppProcess::xdotool(
            {QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
        QVERIFY(app_->process().waitForFinished(5000));
        QCOMPARE(app_->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(app_->process().exitCode(), 0);
        QVERIFY(!QFile::exists(PresenceMarker::url(app_->configDir())));
    }

    void sigtermQuits_data() {
        QTest::addColumn<bool>("stuck");
        QTest::newRow("orderly") << false;
        QTest::newRow("main thread stuck") << true;
    }
    void sigtermQuits() {
        QFETCH(bool, stuck);
        QProcessEnvironment extra;
        if (stuck) extra.insert(QStringLiteral("RAZU_TEST_STALL_MAIN_THREAD"), QStringLiteral("1"));
        QVERIFY(app_->start(service_->origin(), QStringLiteral("tok-e2e"), extra));
        QTRY_VERIFY_WITH_TIMEOUT(PresenceMarker::pid(app_->configDir()).has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::trayIcon().isValid(), 10000);
        if (stuck) QTest::qWait(1000); // the stall begins half a second after launch

        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(app_->process().processId()), SIGTERM);
        QVERIFY(app_->process().waitForFinished(5000));
        QCOMPARE(app_->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(app_->process().exitCode(), 0);
        QVERIFY(!QFile::exists(PresenceMarker::url(app_->configDir())));
        if (stuck) QVERIFY2(clock.elapsed() >= 1500, "a stuck program ends by the watchdog");
    }

signals:
    void spooled();

private:
    std::unique_ptr<test::FakeService> service_;
    std::unique_ptr<AppProcess> app_;
};

QTEST_MAIN(TestApplication)
#include "TestApplication.moc"
