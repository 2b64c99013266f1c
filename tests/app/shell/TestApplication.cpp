// The real program, started as a user would start it, inside the headless desktop: a
// snap left in the outbox by an earlier run lands, the tray icon appears, the hub opens on
// the summon chord and closes on Escape, and the program quits from the menu and on
// SIGTERM, also with its main thread stuck. Screenshots of the hub and the tray menu are
// kept in the artefacts folder.

#include "core/service/OutboxStore.h"
#include "core/shell/PresenceMarker.h"
#include "support/FakeService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace razu;
using namespace std::chrono_literals;

namespace {

// The program sits beside the tests in the build folder.
QString programPath() {
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../src/brisquel-razu"));
}

QString artifactDir() {
    const QString dir =
        qEnvironmentVariable("RAZU_TEST_ARTIFACTS",
                             QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts"));
    QDir().mkpath(dir);
    return dir;
}

// Runs a command of the desktop's tools and gives its output.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(5000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The visible windows of the program whose title or class matches.
QStringList visibleWindows(const QString& how, const QString& pattern) {
    const QString out =
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), how, pattern});
    return out.isEmpty() ? QStringList{} : out.split(QLatin1Char('\n'));
}

QRect windowGeometry(const QString& window) {
    // "X=1897\nY=1\nWIDTH=22\nHEIGHT=22\n..." with --shell
    const QString out = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                        QStringLiteral("--shell"), window});
    QMap<QString, int> values;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const auto parts = line.split(QLatin1Char('='));
        if (parts.size() == 2) values.insert(parts[0], parts[1].toInt());
    }
    return {values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
            values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT"))};
}

void xdotool(const QStringList& arguments) {
    run(QStringLiteral("xdotool"), arguments);
}

void screenshot(const QString& name) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QString path = artifactDir() + QLatin1Char('/') + name;
    QVERIFY2(screen->grabWindow(0).save(path), qPrintable(path));
}

} // namespace

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        service_ = std::make_unique<test::FakeService>();
        service_->reply("GET", "/api/v1/whoami",
                        test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        const QJsonArray cards{QJsonObject{{"id", 7}, {"kind", "media"}}};
        service_->reply(
            "POST", "/api/v1/diary/razu",
            test::FakeReply::json(200, QJsonObject{{"title", "Standup"}, {"cards", cards}}));
    }

    void cleanup() {
        if (app_ && app_->state() != QProcess::NotRunning) {
            app_->kill();
            app_->waitForFinished(3000);
        }
        app_.reset();
        service_.reset();
        home_.reset();
    }

    void snapLandsTrayAndHubWorkAndQuitFromTheMenu() {
        // A snap left behind by an earlier run.
        {
            auto store = OutboxStore::create(outboxDir());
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

        start();
        QTRY_VERIFY_WITH_TIMEOUT(!service_->requests("GET", "/api/v1/whoami").isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(service_->requests("POST", "/api/v1/diary/razu").size(), 1,
                                  10000);
        const auto upload = service_->requests("POST", "/api/v1/diary/razu").first();
        QCOMPARE(upload.header("Authorization"), QByteArray("Bearer tok-e2e"));
        QCOMPARE(upload.header("X-Board-Actor"), QByteArray("Ada"));
        QVERIFY(upload.body.contains("png-bytes"));
        // Landed: the item is gone from the outbox.
        const auto items = [this] {
            QStringList names = QDir(outboxDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            names.removeAll(QStringLiteral("failed"));
            return names;
        };
        QTRY_VERIFY_WITH_TIMEOUT(items().isEmpty(), 5000);

        // The tray icon, embedded in the window manager's tray.
        QStringList tray;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(tray = visibleWindows(QStringLiteral("--classname"), QStringLiteral("brisquel-razu")))
                 .isEmpty(),
            10000);
        QCOMPARE(PresenceMarker::pid(configDir()),
                 std::optional<qint32>(qint32(app_->processId())));

        // The summon chord opens the hub; Escape closes it.
        QVERIFY(visibleWindows(QStringLiteral("--name"), QStringLiteral("Brisquel hub")).isEmpty());
        xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+v")});
        QStringList hub;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(hub = visibleWindows(QStringLiteral("--name"), QStringLiteral("Brisquel hub")))
                 .isEmpty(),
            5000);
        QTest::qWait(300);
        const QRect hubFrame = windowGeometry(hub.first());
        QCOMPARE(hubFrame.width(), 360);
        QVERIFY2(hubFrame.height() > 60, "the hub shows more than its palette field");
        screenshot(QStringLiteral("hub-panel.png"));
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(
            visibleWindows(QStringLiteral("--name"), QStringLiteral("Brisquel hub")).isEmpty(),
            5000);

        // The tray menu on a right click; its last entry quits.
        QRect icon;
        for (const QString& window : tray) {
            const QRect frame = windowGeometry(window);
            if (frame.width() > 0 && frame.width() <= 64) icon = frame;
        }
        QVERIFY(icon.isValid());
        xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
                 QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("3")});
        QTest::qWait(800);
        screenshot(QStringLiteral("tray-menu.png"));
        xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
        QVERIFY(app_->waitForFinished(5000));
        QCOMPARE(app_->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app_->exitCode(), 0);
        QVERIFY(!QFile::exists(PresenceMarker::url(configDir())));
    }

    void sigtermQuits_data() {
        QTest::addColumn<bool>("stuck");
        QTest::newRow("orderly") << false;
        QTest::newRow("main thread stuck") << true;
    }
    void sigtermQuits() {
        QFETCH(bool, stuck);
        start(stuck);
        QTRY_VERIFY_WITH_TIMEOUT(PresenceMarker::pid(configDir()).has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !visibleWindows(QStringLiteral("--classname"), QStringLiteral("brisquel-razu"))
                 .isEmpty(),
            10000);
        if (stuck) QTest::qWait(1000); // the stall begins half a second after launch

        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(app_->processId()), SIGTERM);
        QVERIFY(app_->waitForFinished(5000));
        QCOMPARE(app_->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app_->exitCode(), 0);
        QVERIFY(!QFile::exists(PresenceMarker::url(configDir())));
        if (stuck) QVERIFY2(clock.elapsed() >= 1500, "a stuck program ends by the watchdog");
    }

signals:
    void spooled();

private:
    QString configDir() const { return home_->filePath(QStringLiteral("home/.config/brisquel")); }
    QString outboxDir() const {
        return home_->filePath(QStringLiteral("home/.local/share/BrisquelRazu/outbox"));
    }

    void start(bool stuck = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = home_->filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("BRISQUEL_URL"), service_->origin());
        env.insert(QStringLiteral("BRISQUEL_TOKEN"), QStringLiteral("tok-e2e"));
        if (stuck) env.insert(QStringLiteral("RAZU_TEST_STALL_MAIN_THREAD"), QStringLiteral("1"));
        app_ = std::make_unique<QProcess>();
        app_->setProcessEnvironment(env);
        app_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app_->start(programPath(), {});
        QVERIFY2(app_->waitForStarted(5000), qPrintable(programPath()));
    }

    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<test::FakeService> service_;
    std::unique_ptr<QProcess> app_;
};

QTEST_MAIN(TestApplication)
#include "TestApplication.moc"
