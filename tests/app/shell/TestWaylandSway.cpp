// The real program on a Wayland desktop: headless sway with XWayland and the desktop
// portal's wlroots back end, a tray of the test's own (a StatusNotifierItem watcher with a
// host). Run by scripts/with-wayland (see tests/CMakeLists.txt). The program starts with
// and without QT_QPA_PLATFORM=wayland; its tray item answers Activate with the hub, under
// the place the tray gives where the program places its windows (XWayland), and the hub
// takes the keyboard (Escape closes it); its menu shows no chord, since sway lets no
// program take global hot keys, and says what to do instead; "--snap screen" asks the
// running copy for a screen snap, which the portal takes and the fake service receives,
// and the portal's shot file is gone afterwards; the card of the landed snap sits in the
// screen's corner while the terminal the user types into keeps the keyboard.

#include "core/shell/DesktopSession.h"
#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/FakeStatusNotifierHost.h"

#include <QDBusConnection>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;
using test::AppProcess;

namespace {

const QByteArray uploadPath = "/api/v1/diary/razu";
// The wlroots back end writes every shot here.
const QString portalShot = QStringLiteral("/tmp/out.png");
// A program's first start on a loaded machine: generous, since it is waited for, not slept.
constexpr int startMs = 30000;

// The names of every window sway manages, floating ones included.
void collectNames(const QJsonObject& node, QStringList& names) {
    const QString name = node.value(QStringLiteral("name")).toString();
    if (!name.isEmpty() && node.contains(QStringLiteral("pid"))) names << name;
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            collectNames(child.toObject(), names);
}

QStringList swayWindows() {
    const QString tree = AppProcess::run(QStringLiteral("swaymsg"),
                                         {QStringLiteral("-t"), QStringLiteral("get_tree")});
    QStringList names;
    collectNames(QJsonDocument::fromJson(tree.toUtf8()).object(), names);
    return names;
}

// The program's XWayland windows titled so, on the screen.
QStringList xWindows(const QString& title) {
    return AppProcess::visibleWindows(QStringLiteral("--name"),
                                      QLatin1Char('^') + title + QLatin1Char('$'));
}

// The view sway gives the keyboard to, by its name.
QString focusedView(const QJsonObject& node) {
    if (node.value(QStringLiteral("focused")).toBool() && node.contains(QStringLiteral("pid")))
        return node.value(QStringLiteral("name")).toString();
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            if (const QString name = focusedView(child.toObject()); !name.isEmpty()) return name;
    return {};
}

QString focusedView() {
    const QString tree = AppProcess::run(QStringLiteral("swaymsg"),
                                         {QStringLiteral("-t"), QStringLiteral("get_tree")});
    return focusedView(QJsonDocument::fromJson(tree.toUtf8()).object());
}

// What a wait for the program's tray item waited for, when it gives up.
QByteArray itemAwaited(const AppProcess& app) {
    return QByteArrayLiteral("the program's item in the tray (the program ") +
           (app.running() ? "runs)" : "has ended)");
}

// A picture of sway's output in the artefacts folder, when one is named.
void grab(const QString& name) {
    const QString folder = qEnvironmentVariable("RAZU_TEST_ARTIFACTS");
    if (folder.isEmpty()) return;
    QTest::qWait(500); // the hub's fade-in
    AppProcess::run(QStringLiteral("grim"), {folder + QLatin1Char('/') + name});
}

} // namespace

class TestWaylandSway : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qgetenv("RAZU_WAYLAND_COMPOSITOR") != "sway")
            QSKIP("needs the headless sway session of scripts/with-wayland");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void trayAndHub_data() {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<bool>("xwayland");
        QTest::newRow("as the session has it") << QByteArray() << true;
        QTest::newRow("QT_QPA_PLATFORM=wayland") << QByteArray("wayland") << true;
        // Qt's own Wayland platform, as on a desktop without XWayland.
        QTest::newRow("no XWayland") << QByteArray() << false;
    }

    void trayAndHub() {
        QFETCH(QByteArray, platform);
        QFETCH(bool, xwayland);
        test::FakeStatusNotifierHost host(QDBusConnection::sessionBus());
        QVERIFY(host.isServing());
        test::FakeService service;
        AppProcess app;
        QProcessEnvironment extra;
        if (!platform.isEmpty())
            extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        if (!xwayland) extra.insert(QStringLiteral("DISPLAY"), QString());
        // The program gets a runtime folder of its own: the compositor's socket by its path.
        extra.insert(QStringLiteral("WAYLAND_DISPLAY"),
                     qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') +
                         qEnvironmentVariable("WAYLAND_DISPLAY"));
        QVERIFY(app.start(service.origin(), QStringLiteral("tok-e2e"), extra));

        // Its item comes to the tray: the program started and did not abort.
        QTRY_VERIFY2_WITH_TIMEOUT(host.item().has_value(), itemAwaited(app), startMs);
        QVERIFY(app.running());

        // No chord fires here, so none is shown; a line says what to do instead.
        const QStringList labels = host.menuLabels();
        QVERIFY2(labels.contains(QStringLiteral("Vuze area")), qPrintable(labels.join(" | ")));
        QVERIFY(labels.contains(QStringLiteral("Vuze screen")));
        QVERIFY(labels.contains(QStringLiteral("Vuze clipboard")));
        QVERIFY(labels.contains(DesktopSession::noHotKeysMenuLine()));
        for (const QString& label : labels)
            QVERIFY2(!label.contains(QStringLiteral("Alt+Shift")) &&
                         !label.contains(QStringLiteral("Super+")),
                     qPrintable(label));

        // A click on the item opens the hub: on XWayland, where the program places it, under
        // the place the tray gave (a bar along the top); on Wayland itself where sway puts it.
        const QString hub = QStringLiteral("Brisquel hub");
        const auto shown = [&] {
            return xwayland ? !xWindows(hub).isEmpty() : swayWindows().contains(hub);
        };
        QVERIFY(!shown());
        const QPoint click(1700, 15);
        QVERIFY(host.activate(click.x(), click.y()));
        QTRY_VERIFY2_WITH_TIMEOUT(
            shown(),
            qPrintable(QStringLiteral("the hub among the windows of %1: %2")
                           .arg(xwayland ? QStringLiteral("XWayland") : QStringLiteral("sway"),
                                (xwayland ? AppProcess::visibleTitles() : swayWindows())
                                    .join(QStringLiteral(", ")))),
            startMs);
        QVERIFY(app.running());
        if (xwayland) {
            QRect area;
            QTRY_VERIFY_WITH_TIMEOUT(
                (area = AppProcess::clientArea(xWindows(hub).first())).height() > 100, 5000);
            QVERIFY2(std::abs(area.center().x() - click.x()) <= 2 && area.top() > click.y() &&
                         area.top() < click.y() + 40,
                     qPrintable(QStringLiteral("hub at %1,%2").arg(area.x()).arg(area.y())));
        }
        const QString shot = QStringLiteral("wayland-hub-") +
                             QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') +
                             QStringLiteral(".png");
        grab(shot);

        // It has the keyboard: Escape closes it. (The first key of a new virtual keyboard
        // can go before its keymap, so it is pressed twice.)
        if (xwayland) {
            AppProcess::run(QStringLiteral("wtype"),
                            {QStringLiteral("-k"), QStringLiteral("Escape"), QStringLiteral("-s"),
                             QStringLiteral("300"), QStringLiteral("-k"),
                             QStringLiteral("Escape")});
            QTRY_VERIFY_WITH_TIMEOUT(!shown(), 5000);
        }
    }

    void screenSnapThroughThePortal() {
        test::FakeStatusNotifierHost host(QDBusConnection::sessionBus());
        test::FakeService service;
        service.reply(
            "POST", uploadPath,
            test::FakeReply::json(200, QJsonObject{{"title", "Desk"}, {"cards", QJsonArray{}}}));
        // A terminal the user types into, which sway gives the keyboard as it opens.
        QTemporaryDir folder;
        const QString typed = folder.filePath(QStringLiteral("typed.txt"));
        QProcess terminal;
        terminal.start(QStringLiteral("foot"),
                       {QStringLiteral("--title"), QStringLiteral("typing"), QStringLiteral("sh"),
                        QStringLiteral("-c"), QStringLiteral("cat > '%1'").arg(typed)});
        QVERIFY2(terminal.waitForStarted(5000), "foot is needed");
        QTRY_VERIFY2_WITH_TIMEOUT(
            focusedView() == QStringLiteral("typing"),
            qPrintable(QStringLiteral("foot (%1) focused; sway focuses \"%2\" of %3")
                           .arg(terminal.state() == QProcess::NotRunning
                                    ? QStringLiteral("ended with %1").arg(terminal.exitCode())
                                    : QStringLiteral("running"),
                                focusedView(), swayWindows().join(QStringLiteral(", ")))),
            startMs);
        AppProcess app;
        QVERIFY(app.start(service.origin()));
        QTRY_VERIFY2_WITH_TIMEOUT(host.item().has_value(), itemAwaited(app), startMs);

        // What a desktop shortcut bound to the snap command runs.
        const std::unique_ptr<QProcess> again =
            app.startAgain({QStringLiteral("--snap"), QStringLiteral("screen")});
        QVERIFY(again->waitForFinished(startMs));
        QCOMPARE(again->exitCode(), 0);

        QTRY_VERIFY2_WITH_TIMEOUT(service.requests("POST", uploadPath).size() == 1,
                                  "the screen snap's upload (the portal's shot, taken with grim)",
                                  startMs);
        const auto parts = test::splitMultipart(service.requests("POST", uploadPath).first());
        QVERIFY(parts.has_value());
        QSize picture;
        for (const test::MultipartPart& part : *parts)
            if (part.filename()) picture = QImage::fromData(part.body, "PNG").size();
        // The whole of sway's one output.
        QCOMPARE(picture, QSize(1920, 1080));
        // The portal's world-readable shot was taken and removed at once.
        QVERIFY(!QFile::exists(portalShot));
        QVERIFY(app.running());

        // The card of the landed snap: in the screen's bottom right corner, 20 px in, and
        // the terminal keeps the keyboard: what the user types reaches it.
        const QString card = QStringLiteral("Brisquel — snapped");
        QTRY_VERIFY2_WITH_TIMEOUT(
            !xWindows(card).isEmpty(),
            qPrintable(QStringLiteral("the card among XWayland's windows: ") +
                       AppProcess::visibleTitles().join(QStringLiteral(", "))),
            startMs);
        QTRY_COMPARE_WITH_TIMEOUT(AppProcess::clientArea(xWindows(card).first()),
                                  QRect(1920 - 20 - 320, 1080 - 20 - 84, 320, 84), 5000);
        QCOMPARE(focusedView(), QStringLiteral("typing"));
        // The first keys of a new virtual keyboard can go before its keymap holds (more of
        // them on a loaded machine): a space leads, and the line is typed again until it
        // arrives. Keys that went to the card would never reach the terminal.
        const auto written = [&] {
            QFile file(typed);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        for (int attempt = 0; attempt < 5 && !written().contains("hello"); ++attempt) {
            AppProcess::run(
                QStringLiteral("wtype"),
                {QStringLiteral(" hello"), QStringLiteral("-k"), QStringLiteral("Return")},
                startMs);
            (void)QTest::qWaitFor([&] { return written().contains("hello"); }, 5000);
        }
        QVERIFY2(written().contains("hello"),
                 qPrintable(QStringLiteral("\"hello\" typed into foot, which has \"%1\"; sway "
                                           "focuses \"%2\"")
                                .arg(QString::fromUtf8(written()), focusedView())));
        grab(QStringLiteral("wayland-card.png"));
        terminal.kill();
        terminal.waitForFinished(3000);
    }
};

QTEST_GUILESS_MAIN(TestWaylandSway)
#include "TestWaylandSway.moc"
