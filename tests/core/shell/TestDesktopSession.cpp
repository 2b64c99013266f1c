#include "core/shell/DesktopSession.h"
#include "core/shell/PortalRules.h"
#include "core/shell/ShortcutNames.h"

#include <QTest>

#include <Qt>

#include <chrono>

using namespace razu;

class TestDesktopSession : public QObject {
    Q_OBJECT

private slots:
    void waylandSession_data() {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("wayland");
        QTest::newRow("x11") << QByteArray() << QByteArray("x11") << false;
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << false;
        QTest::newRow("wayland display") << QByteArray("wayland-0") << QByteArray() << true;
        QTest::newRow("session type, any case") << QByteArray() << QByteArray("Wayland") << true;
    }
    void waylandSession() {
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, type);
        QFETCH(bool, wayland);
        QCOMPARE(DesktopSession::isWayland(display, type), wayland);
    }

    // Panels no window manager handles only where the compositor would otherwise place
    // them itself: sway, named by the desktop list or its socket.
    void unmanagedPanels_data() {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<QByteArray>("socket");
        QTest::addColumn<bool>("unmanaged");
        QTest::newRow("x11") << false << QByteArray("sway") << QByteArray("/run/s.sock") << false;
        QTest::newRow("sway by name") << true << QByteArray("sway") << QByteArray() << true;
        QTest::newRow("sway in a list") << true << QByteArray("foo:Sway") << QByteArray() << true;
        QTest::newRow("sway by socket")
            << true << QByteArray() << QByteArray("/run/s.sock") << true;
        QTest::newRow("kde") << true << QByteArray("KDE") << QByteArray() << false;
        QTest::newRow("a name containing sway")
            << true << QByteArray("swayfx-like") << QByteArray() << false;
    }
    void unmanagedPanels() {
        QFETCH(bool, wayland);
        QFETCH(QByteArray, desktop);
        QFETCH(QByteArray, socket);
        QFETCH(bool, unmanaged);
        QCOMPARE(DesktopSession::panelsUnmanaged(wayland, desktop, socket), unmanaged);
    }

    void platformChoice_data() {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QByteArray>("requested");
        QTest::addColumn<bool>("xDisplay");
        QTest::addColumn<QByteArray>("chosen"); // empty: left as it is
        QTest::addColumn<bool>("said");
        QTest::newRow("x11 session keeps all")
            << false << QByteArray("wayland") << true << QByteArray() << false;
        QTest::newRow("wayland with XWayland")
            << true << QByteArray() << true << QByteArray("xcb") << false;
        QTest::newRow("wayland without XWayland")
            << true << QByteArray() << false << QByteArray("wayland") << false;
        QTest::newRow("wayland asked for, XWayland there")
            << true << QByteArray("wayland") << true << QByteArray("xcb") << true;
        QTest::newRow("a list trying wayland first")
            << true << QByteArray("wayland;xcb") << true << QByteArray("xcb") << true;
        QTest::newRow("wayland asked for, no XWayland")
            << true << QByteArray("wayland") << false << QByteArray() << false;
        QTest::newRow("offscreen stays")
            << true << QByteArray("offscreen") << true << QByteArray() << false;
    }
    void platformChoice() {
        QFETCH(bool, wayland);
        QFETCH(QByteArray, requested);
        QFETCH(bool, xDisplay);
        QFETCH(QByteArray, chosen);
        QFETCH(bool, said);
        const auto choice = DesktopSession::qtPlatform(wayland, requested, xDisplay);
        QCOMPARE(choice.platform.value_or(QByteArray()), chosen);
        QCOMPARE(!choice.logLine.isEmpty(), said);
    }

    // The platform the windows go to decides which display must answer; a platform that
    // shows on none is left to Qt.
    void noDisplay_data() {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QString>("reason"); // empty: it can start
        const QString intro = QStringLiteral("brisquel-razu needs a desktop to show its windows: ");
        const QString none =
            intro + QStringLiteral("no display is set (neither DISPLAY nor WAYLAND_DISPLAY)");
        QTest::newRow("no display at all") << QByteArray() << QByteArray() << QByteArray() << none;
        QTest::newRow("xcb asked for, none at all")
            << QByteArray("xcb") << QByteArray() << QByteArray() << none;
        QTest::newRow("wayland asked for, none at all")
            << QByteArray("wayland") << QByteArray() << QByteArray() << none;
        QTest::newRow("X display answers")
            << QByteArray() << QByteArray(":0") << QByteArray() << QString();
        QTest::newRow("X display silent")
            << QByteArray() << QByteArray(":9") << QByteArray()
            << intro + QStringLiteral("the X display :9 does not answer");
        QTest::newRow("xcb with only Wayland")
            << QByteArray("xcb") << QByteArray() << QByteArray("wayland-1")
            << intro + QStringLiteral("DISPLAY is not set, and the windows go to an X display");
        QTest::newRow("Wayland answers")
            << QByteArray("wayland") << QByteArray() << QByteArray("wayland-1") << QString();
        QTest::newRow("Wayland silent")
            << QByteArray("wayland") << QByteArray() << QByteArray("wayland-9")
            << intro + QStringLiteral("the Wayland display wayland-9 does not answer");
        QTest::newRow("Wayland by its default name")
            << QByteArray("wayland") << QByteArray(":9") << QByteArray()
            << intro + QStringLiteral("the Wayland display wayland-0 does not answer");
        QTest::newRow("offscreen needs none")
            << QByteArray("offscreen") << QByteArray() << QByteArray() << QString();
    }
    void noDisplay() {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QString, reason);
        const auto xAnswers = [](const QByteArray& name) { return name == ":0"; };
        const auto waylandAnswers = [](const QByteArray& name) { return name == "wayland-1"; };
        const auto said = DesktopSession::noDisplayReason(platform, display, waylandDisplay,
                                                          xAnswers, waylandAnswers);
        QCOMPARE(said.value_or(QString()), reason);
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("snap");
        QTest::addColumn<bool>("error");
        QTest::newRow("none") << QStringList{} << QString() << false;
        QTest::newRow("screen") << QStringList{"--snap", "screen"} << "screen" << false;
        QTest::newRow("joined") << QStringList{"--snap=area"} << "area" << false;
        QTest::newRow("clipboard") << QStringList{"--snap", "clipboard"} << "clipboard" << false;
        QTest::newRow("no kind") << QStringList{"--snap"} << QString() << true;
        QTest::newRow("unknown kind") << QStringList{"--snap", "window"} << QString() << true;
        QTest::newRow("two snaps")
            << QStringList{"--snap", "area", "--snap", "screen"} << QString() << true;
        QTest::newRow("unknown switch") << QStringList{"--hub"} << QString() << true;
        QTest::newRow("another short switch") << QStringList{"-x"} << QString() << true;
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, snap);
        QFETCH(bool, error);
        const auto line = DesktopSession::parseArguments(arguments);
        QCOMPARE(line.error.has_value(), error);
        if (!error) QCOMPARE(line.snap.value_or(QString()), snap);
        QVERIFY(!line.help && !line.version);
    }

    void helpAndVersion_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<bool>("error");
        QTest::newRow("help") << QStringList{"--help"} << true << false << false;
        QTest::newRow("short help") << QStringList{"-h"} << true << false << false;
        QTest::newRow("version") << QStringList{"--version"} << false << true << false;
        QTest::newRow("both") << QStringList{"--version", "--help"} << true << true << false;
        QTest::newRow("with a snap")
            << QStringList{"--snap", "area", "--help"} << true << false << false;
        QTest::newRow("with an unknown argument")
            << QStringList{"--help", "--hub"} << true << false << true;
    }
    void helpAndVersion() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(bool, error);
        const auto line = DesktopSession::parseArguments(arguments);
        QCOMPARE(line.error.has_value(), error);
        if (error) return;
        QCOMPARE(line.help, help);
        QCOMPARE(line.version, version);
    }

    void portalPaths() {
        QCOMPARE(PortalRules::requestPath(":1.42", "razu_7"),
                 QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/razu_7"));
        QCOMPARE(PortalRules::sessionPath(":1.3", "s"),
                 QStringLiteral("/org/freedesktop/portal/desktop/session/1_3/s"));
        QVERIFY(PortalRules::newToken("razu") != PortalRules::newToken("razu"));
    }

    void screenshotAnswer_data() {
        QTest::addColumn<uint>("response");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<QString>("outcome"); // a path, "cancelled" or "failed"
        QTest::newRow("file") << 0u << "file:///tmp/out.png" << false << "/tmp/out.png";
        QTest::newRow("escaped file")
            << 0u << "file:///home/u/Shot%20one.png" << true << "/home/u/Shot one.png";
        QTest::newRow("cancelled") << 1u << QString() << true << "cancelled";
        QTest::newRow("other end") << 2u << "file:///tmp/out.png" << true << "failed";
        QTest::newRow("no uri") << 0u << QString() << false << "failed";
        QTest::newRow("remote uri") << 0u << "https://example.org/x.png" << false << "failed";
        QTest::newRow("file on a host") << 0u << "file://other/x.png" << false << "failed";
    }
    void screenshotAnswer() {
        QFETCH(uint, response);
        QFETCH(QString, uri);
        QFETCH(bool, interactive);
        QFETCH(QString, outcome);
        QVariantMap results;
        if (!uri.isNull()) results.insert(QStringLiteral("uri"), uri);
        const auto answer = PortalRules::judgeScreenshot(response, results, interactive);
        if (outcome == u"cancelled")
            QVERIFY(std::holds_alternative<AreaSelection::Cancelled>(answer));
        else if (outcome == u"failed")
            QVERIFY(std::holds_alternative<AreaSelection::Failed>(answer));
        else
            QCOMPARE(std::get<QString>(answer), outcome);
    }

    void aFileMadeAfterTheRequest_data() {
        using std::chrono::milliseconds;
        using std::chrono::nanoseconds;
        using std::chrono::seconds;
        QTest::addColumn<qint64>("changed"); // ns since the epoch
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<bool>("after");
        const qint64 sent = nanoseconds(seconds(1700000000) + milliseconds(500)).count();
        const qint64 ms = 1000000;
        QTest::newRow("later") << sent + 30 * ms << sent << true;
        QTest::newRow("stamped at the last tick before the request")
            << sent - 9 * ms << sent << true;
        QTest::newRow("earlier than a tick") << sent - 25 * ms << sent << false;
        QTest::newRow("minutes earlier") << sent - 180000 * ms << sent << false;
        // A file system keeping whole seconds stamps a file made at .7 with .0.
        QTest::newRow("whole seconds, same second") << sent - 500 * ms << sent << true;
        QTest::newRow("whole seconds, two seconds earlier") << sent - 2500 * ms << sent << false;
    }
    void aFileMadeAfterTheRequest() {
        QFETCH(qint64, changed);
        QFETCH(qint64, sent);
        QFETCH(bool, after);
        QCOMPARE(PortalRules::changedAfter(std::chrono::nanoseconds(changed),
                                           std::chrono::nanoseconds(sent)),
                 after);
    }

    // Without SWAYSOCK: the socket of the compositor serving the session, only when that is
    // this user's sway; never another sway of the user's (nested, or on another terminal).
    void swaySocketWithoutTheVariable_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<qint64>("compositor"); // 0: not known
        QTest::addColumn<QString>("chosen");
        const QStringList two{"sway-ipc.1000.500.sock", "sway-ipc.1000.600.sock"};
        QTest::newRow("the compositor's") << two << qint64(600) << "sway-ipc.1000.600.sock";
        QTest::newRow("two running, compositor not known") << two << qint64(0) << QString();
        QTest::newRow("one running, compositor not known")
            << QStringList{"sway-ipc.1000.500.sock", "sway-ipc.1000.700.sock"} << qint64(0)
            << QString();
        QTest::newRow("another user's only")
            << QStringList{"sway-ipc.1001.500.sock"} << qint64(500) << QString();
        QTest::newRow("the compositor is no sway")
            << QStringList{"sway-ipc.1000.500.sock"} << qint64(42) << QString();
        QTest::newRow("the compositor's socket left over, its process is no sway of ours")
            << QStringList{"sway-ipc.1000.800.sock", "sway-ipc.1000.500.sock"} << qint64(800)
            << QString();
        QTest::newRow("the compositor has no socket of its own")
            << QStringList{"sway-ipc.1000.500.sock"} << qint64(600) << QString();
    }
    void swaySocketWithoutTheVariable() {
        QFETCH(QStringList, names);
        QFETCH(qint64, compositor);
        QFETCH(QString, chosen);
        // Processes 500 and 600 are this user's sways; 42 is another compositor, 800 a
        // number another user's process took again.
        const auto ownSway = [](qint64 pid) { return pid == 500 || pid == 600; };
        const std::optional<QString> got = DesktopSession::chooseSwaySocket(
            names, 1000, compositor ? std::optional(compositor) : std::nullopt, ownSway);
        QCOMPARE(got.value_or(QString()), chosen);
    }

    // A SWAYSOCK that is set is kept unless it is served by another process than the
    // session's Wayland socket.
    void swaySocketFromTheVariable_data() {
        QTest::addColumn<qint64>("listener"); // 0: not known
        QTest::addColumn<qint64>("compositor");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the compositor's") << qint64(500) << qint64(500) << true;
        QTest::newRow("another session's sway") << qint64(600) << qint64(42) << false;
        QTest::newRow("compositor not known") << qint64(600) << qint64(0) << true;
        QTest::newRow("nobody listens") << qint64(0) << qint64(42) << true;
    }
    void swaySocketFromTheVariable() {
        QFETCH(qint64, listener);
        QFETCH(qint64, compositor);
        QFETCH(bool, kept);
        const auto known = [](qint64 pid) { return pid ? std::optional(pid) : std::nullopt; };
        QCOMPARE(DesktopSession::swaySocketOfThisSession(known(listener), known(compositor)), kept);
    }

    // What Rewind lacks on a Wayland desktop it cannot record, in words a user acts on.
    void noRewindReason() {
        const QString sway = DesktopSession::noRewindReason("sway");
        QVERIFY2(sway.contains(QStringLiteral("start the program from sway")), qPrintable(sway));
        const QString gnome = DesktopSession::noRewindReason("ubuntu:GNOME");
        QVERIFY2(gnome.contains(QStringLiteral("sway, KDE Plasma or an X11 session")),
                 qPrintable(gnome));
        for (const QString& reason : {sway, gnome})
            QVERIFY2(!reason.contains(QStringLiteral("needs an X11 session")), qPrintable(reason));
    }

    void noAnswerReason() {
        using namespace std::chrono_literals;
        QCOMPARE(PortalRules::noAnswerReason(2min),
                 QStringLiteral("the desktop's screenshot portal gave no answer in 2 minutes"));
        QCOMPARE(PortalRules::noAnswerReason(1min),
                 QStringLiteral("the desktop's screenshot portal gave no answer in a minute"));
        QCOMPARE(PortalRules::noAnswerReason(2500ms),
                 QStringLiteral("the desktop's screenshot portal gave no answer in 3 seconds"));
        QCOMPARE(PortalRules::noAnswerReason(90s),
                 QStringLiteral("the desktop's screenshot portal gave no answer in 90 seconds"));
    }

    void shortcutNames_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("qt");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("summon") << "option+shift+v"
                                << int(Qt::AltModifier | Qt::ShiftModifier) + Qt::Key_V
                                << "ALT+SHIFT+v";
        QTest::newRow("area") << "shift+command+4"
                              << int(Qt::ShiftModifier | Qt::MetaModifier) + Qt::Key_4
                              << "SHIFT+LOGO+4";
        QTest::newRow("named keys")
            << "control+return" << int(Qt::ControlModifier) + Qt::Key_Return << "CTRL+Return";
        QTest::newRow("grave") << "option+`" << int(Qt::AltModifier) + Qt::Key_QuoteLeft
                               << "ALT+grave";
        QTest::newRow("a key without a name") << "control+code122" << 0 << QString();
    }
    void shortcutNames() {
        QFETCH(QString, stored);
        QFETCH(int, qt);
        QFETCH(QString, trigger);
        const auto chord = HotKeySpec::fromString(stored);
        QVERIFY(chord);
        QCOMPARE(ShortcutNames::qtKeyCombination(*chord).value_or(0), qt);
        QCOMPARE(ShortcutNames::portalTrigger(*chord).value_or(QString()), trigger);
    }
};

QTEST_GUILESS_MAIN(TestDesktopSession)
#include "TestDesktopSession.moc"
