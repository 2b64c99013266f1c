#include "platform/linux/X11ScreenLookups.h"
#include "support/EnvOverride.h"
#include "support/X11TestKeys.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

using namespace razu;
using razu::platform::DisplayInfo;
using razu::platform::RunningApplication;
using razu::platform::X11ScreenLookups;
using razu::RewindExclusions::ShareableWindow;
using razu::test::xdotool;

using razu::test::EnvOverride;

namespace {

// A window described on a command line: "title|class|flag,flag". Flags:
//   nopid        no _NET_WM_PID (the process must be found another way)
//   wmname       the title only as a Latin-1 WM_NAME, no _NET_WM_NAME
//   notitle      no title at all
//   tiny         one pixel square
//   notification a notification window (not a normal one)
//   desktop      a desktop window
//   unmapped     created but never shown
struct WindowSpec {
    QByteArray title;
    QByteArray windowClass;
    QSet<QByteArray> flags;

    static WindowSpec parse(const QByteArray& text) {
        const QList<QByteArray> parts = text.split('|');
        WindowSpec spec;
        spec.title = parts.value(0);
        spec.windowClass = parts.value(1);
        for (const QByteArray& flag : parts.value(2).split(','))
            if (!flag.isEmpty()) spec.flags.insert(flag);
        return spec;
    }
};

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}

void setProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                 std::uint8_t format, const void* data, std::uint32_t count) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, format, count, data);
}

xcb_window_t createWindow(xcb_connection_t* c, const WindowSpec& spec) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint16_t side = spec.flags.contains("tiny") ? 1 : 300;
    const std::uint32_t values[] = {screen->white_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 100, 100, side, side, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      values);
    if (!spec.flags.contains("nopid")) {
        const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        setProperty(c, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &pid, 1);
    }
    if (!spec.flags.contains("notitle")) {
        if (spec.flags.contains("wmname")) {
            const QByteArray latin1 = QString::fromUtf8(spec.title).toLatin1();
            setProperty(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, latin1.constData(),
                        static_cast<std::uint32_t>(latin1.size()));
        } else {
            setProperty(c, w, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8,
                        spec.title.constData(), static_cast<std::uint32_t>(spec.title.size()));
            // A stale legacy name: the look-ups must prefer the UTF-8 one.
            const QByteArray legacy = "legacy name";
            setProperty(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, legacy.constData(),
                        static_cast<std::uint32_t>(legacy.size()));
        }
    }
    if (!spec.windowClass.isEmpty()) {
        const QByteArray value = spec.windowClass.toLower() + '\0' + spec.windowClass + '\0';
        setProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, value.constData(),
                    static_cast<std::uint32_t>(value.size()));
    }
    for (const char* type : {"notification", "desktop"}) {
        if (!spec.flags.contains(type)) continue;
        const xcb_atom_t value =
            atom(c, ("_NET_WM_WINDOW_TYPE_" + QByteArray(type).toUpper()).constData());
        setProperty(c, w, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, &value, 1);
    }
    if (!spec.flags.contains("unmapped")) xcb_map_window(c, w);
    xcb_flush(c);
    return w;
}

// The other application of the tests: this test binary started again with
// "--window-helper WINDOW...", each WINDOW as WindowSpec::parse reads it. It shows the
// windows, prints their ids and "ready", and lives until its standard input closes.
int runWindowHelper(int count, char** specs) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    for (int i = 0; i < count; ++i)
        std::cout << createWindow(c, WindowSpec::parse(specs[i])) << '\n';
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    xcb_disconnect(c);
    return 0;
}

class WindowHelper {
public:
    explicit WindowHelper(const QStringList& specs) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(),
                      QStringList{QStringLiteral("--window-helper")} + specs);
        while (process.waitForReadyRead(10000) || process.canReadLine()) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line == "ready") return;
                windows.push_back(line.toUInt());
            }
        }
    }
    ~WindowHelper() {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) process.kill();
    }
    bool ready() const { return windows.size() > 0 && process.state() == QProcess::Running; }
    qint32 pid() const { return static_cast<qint32>(process.processId()); }

    QProcess process;
    QList<xcb_window_t> windows;
};

bool activate(xcb_window_t window) {
    return xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
}

bool move(xcb_window_t window, int x, int y) {
    return xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::number(window),
                    QString::number(x), QString::number(y)});
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QList<quint32> ids(const std::optional<QList<ShareableWindow>>& windows) {
    QList<quint32> result;
    if (windows)
        for (const ShareableWindow& window : *windows)
            result.push_back(window.id);
    return result;
}

std::optional<ShareableWindow> find(const std::optional<QList<ShareableWindow>>& windows,
                                    quint32 id) {
    if (windows)
        for (const ShareableWindow& window : *windows)
            if (window.id == id) return window;
    return std::nullopt;
}

} // namespace

class TestX11ScreenLookups : public QObject {
    Q_OBJECT

    xcb_connection_t* connection = nullptr;

    // Whether the window manager shows all the windows now.
    static bool shown(X11ScreenLookups& lookups, const QList<xcb_window_t>& windows) {
        const QList<quint32> now = ids(lookups.onScreenWindows());
        return std::all_of(windows.begin(), windows.end(),
                           [&now](xcb_window_t w) { return now.contains(w); });
    }

private slots:
    void initTestCase() {
        connection = xcb_connect(nullptr, nullptr);
        QVERIFY2(!xcb_connection_has_error(connection), "needs the test session's X display");
    }

    void cleanupTestCase() {
        if (connection) xcb_disconnect(connection);
    }

    void answersNothingWithoutAnX11Display_data() {
        QTest::addColumn<QByteArray>("displayName");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no display set") << QByteArray() << QByteArray() << QByteArray()
                                        << QByteArray() << QStringLiteral("no display is set");
        QTest::newRow("unreachable display")
            << QByteArray(":987") << qgetenv("DISPLAY") << QByteArray() << QByteArray("x11")
            << QStringLiteral("cannot open display :987");
        QTest::newRow("wayland session")
            << QByteArray() << qgetenv("DISPLAY") << QByteArray("wayland-0") << QByteArray()
            << QStringLiteral("this is a Wayland session");
        QTest::newRow("wayland session type")
            << QByteArray() << qgetenv("DISPLAY") << QByteArray() << QByteArray("wayland")
            << QStringLiteral("this is a Wayland session");
    }

    void answersNothingWithoutAnX11Display() {
        QFETCH(QByteArray, displayName);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, sessionType);
        QFETCH(QString, reason);
        EnvOverride displayEnv("DISPLAY", display.isEmpty() ? nullptr : display.constData());
        EnvOverride waylandEnv("WAYLAND_DISPLAY",
                               wayland.isEmpty() ? nullptr : wayland.constData());
        EnvOverride typeEnv("XDG_SESSION_TYPE",
                            sessionType.isEmpty() ? nullptr : sessionType.constData());

        X11ScreenLookups lookups(displayName);
        QCOMPARE(lookups.unavailableReason(),
                 std::optional(QStringLiteral("Screen look-ups need an X11 session — ") + reason));
        lookups.install();
        QCOMPARE(lookups.focusedDisplayID(), 0u);
        QVERIFY(lookups.displays().isEmpty());
        QVERIFY(!lookups.frontmostOtherApp());
        QVERIFY(!lookups.onScreenWindows());
        QCOMPARE(lookups.appWindow(), CaptureContext());
    }

    void namesTheFrontmostOtherApplicationAndItsWindow() {
        X11ScreenLookups lookups;
        QVERIFY(!lookups.unavailableReason());
        WindowHelper helper({QStringLiteral("Über — résumé.txt|HelperApp|")});
        QVERIFY(helper.ready());
        QTRY_VERIFY_WITH_TIMEOUT(shown(lookups, helper.windows), 10000);
        QVERIFY(activate(helper.windows[0]));

        const std::optional<RunningApplication> app = lookups.frontmostOtherApp();
        QVERIFY(app);
        QCOMPARE(app->pid, helper.pid());
        QCOMPARE(app->bundleID, QStringLiteral("HelperApp"));
        QCOMPARE(app->localizedName, QStringLiteral("HelperApp"));
        QCOMPARE(lookups.appWindow(),
                 (CaptureContext{QStringLiteral("HelperApp"), QStringLiteral("Über — résumé.txt"),
                                 std::nullopt}));
    }

    void findsTheProcessOfAWindowWithoutAProcessHint() {
        // xmessage names no process on its window; the server knows which one made it.
        X11ScreenLookups lookups;
        QProcess xmessage;
        xmessage.start(
            QStringLiteral("xmessage"),
            {QStringLiteral("-title"), QStringLiteral("plain message"), QStringLiteral("hello")});
        QVERIFY(xmessage.waitForStarted());
        std::optional<RunningApplication> app;
        QTRY_VERIFY_WITH_TIMEOUT((app = lookups.frontmostOtherApp()) &&
                                     app->pid == static_cast<qint32>(xmessage.processId()),
                                 10000);
        QCOMPARE(app->bundleID, QStringLiteral("Xmessage"));
        QCOMPARE(lookups.appWindow().window, QStringLiteral("plain message"));
        xmessage.kill();
        xmessage.waitForFinished();
    }

    void thisProcessIsNeverTheOtherApplication() {
        // This process's own window, found through the server rather than a hint.
        const xcb_window_t own =
            createWindow(connection, WindowSpec::parse("own window|RazuTest|nopid"));
        X11ScreenLookups lookups;
        QTRY_VERIFY_WITH_TIMEOUT(shown(lookups, {own}), 10000);
        QVERIFY(activate(own));
        const std::optional<ShareableWindow> listed = find(lookups.onScreenWindows(), own);
        QVERIFY(listed);
        QCOMPARE(listed->ownerPID, static_cast<qint32>(::getpid()));

        lookups.install();
        QVERIFY(!lookups.frontmostOtherApp());
        // No other application has been in front since install().
        QCOMPARE(lookups.appWindow(), CaptureContext());

        WindowHelper helper({QStringLiteral("the other one|OtherApp|")});
        QVERIFY(helper.ready());
        QTRY_VERIFY_WITH_TIMEOUT(shown(lookups, helper.windows), 10000);
        QVERIFY(activate(helper.windows[0]));
        QVERIFY(lookups.frontmostOtherApp());
        // The change of the active window has reached the look-ups' connection by now (the
        // server sends it before it answers the activation's last query); let them read it.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        QVERIFY(activate(own));
        QVERIFY(!lookups.frontmostOtherApp());
        QCOMPARE(lookups.appWindow(),
                 (CaptureContext{QStringLiteral("OtherApp"), QStringLiteral("the other one"),
                                 std::nullopt}));

        xcb_destroy_window(connection, own);
        xcb_flush(connection);
    }

    void theFrontNormalWindowOfTheApplicationGivesTheTitle() {
        X11ScreenLookups lookups;
        WindowHelper helper({QStringLiteral("first|MultiApp|"),
                             QStringLiteral("untitled|MultiApp|notitle"),
                             QStringLiteral("toast|MultiApp|notification"),
                             QStringLiteral("café au lait|MultiApp|wmname")});
        QVERIFY(helper.ready());
        const xcb_window_t first = helper.windows[0], untitled = helper.windows[1],
                           toast = helper.windows[2], latin1 = helper.windows[3];
        QTRY_VERIFY_WITH_TIMEOUT(shown(lookups, helper.windows), 10000);

        QVERIFY(activate(first));
        QCOMPARE(lookups.appWindow().window, QStringLiteral("first"));
        // The front window decides even without a title: no later window is tried.
        QVERIFY(activate(untitled));
        QCOMPARE(lookups.appWindow(),
                 (CaptureContext{QStringLiteral("MultiApp"), std::nullopt, std::nullopt}));
        QVERIFY(activate(latin1));
        QCOMPARE(lookups.appWindow().window, QStringLiteral("café au lait"));
        // A notification window is not a normal window: the one behind it gives the title.
        QVERIFY(activate(toast));
        QCOMPARE(lookups.appWindow().window, QStringLiteral("café au lait"));
    }

    void listsTheWindowsOnScreenFrontToBack() {
        X11ScreenLookups lookups;
        WindowHelper helper({QStringLiteral("alpha|ListApp|"), QStringLiteral("beta|ListApp|nopid"),
                             QStringLiteral("hidden|ListApp|unmapped"),
                             QStringLiteral("wallpaper|ListApp|desktop")});
        QVERIFY(helper.ready());
        const xcb_window_t alpha = helper.windows[0], beta = helper.windows[1],
                           hidden = helper.windows[2], desktop = helper.windows[3];
        QTRY_VERIFY_WITH_TIMEOUT(shown(lookups, {alpha, beta}), 10000);

        QVERIFY(activate(alpha));
        QVERIFY(activate(beta));
        std::optional<QList<ShareableWindow>> windows = lookups.onScreenWindows();
        QVERIFY(windows);
        QList<quint32> order = ids(windows);
        QVERIFY(order.indexOf(beta) < order.indexOf(alpha));
        QVERIFY(!order.contains(hidden));
        QVERIFY(!order.contains(desktop));
        QCOMPARE(*find(windows, alpha),
                 (ShareableWindow{alpha, helper.pid(), QStringLiteral("alpha")}));
        QCOMPARE(*find(windows, beta),
                 (ShareableWindow{beta, helper.pid(), QStringLiteral("beta")}));

        QVERIFY(activate(alpha));
        order = ids(lookups.onScreenWindows());
        QVERIFY(order.indexOf(alpha) < order.indexOf(beta));
    }

    // A window manager that keeps only the plain client list (xfwm4 with one window): the
    // windows are still found, front to back as the server stacks them.
    void theClientListServesWhereNoStackingListIsKept() {
        X11ScreenLookups lookups;
        WindowHelper helper(
            {QStringLiteral("first|PlainListApp|"), QStringLiteral("second|PlainListApp|")});
        QVERIFY(helper.ready());
        const xcb_window_t first = helper.windows[0], second = helper.windows[1];
        QTRY_VERIFY_WITH_TIMEOUT(shown(lookups, {first, second}), 10000);
        QVERIFY(activate(first));
        QVERIFY(activate(second));

        const xcb_window_t rootWindow =
            xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_delete_property(connection, rootWindow, atom(connection, "_NET_CLIENT_LIST_STACKING"));
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        const QList<quint32> order = ids(lookups.onScreenWindows());
        QVERIFY2(order.contains(first) && order.contains(second),
                 "the windows of the client list are listed");
        QVERIFY(order.indexOf(second) < order.indexOf(first));
        // The window manager lists the stack again at the next change.
        QVERIFY(activate(first));
    }

    // Watched look-ups keep what they read until the window system reports a change, and
    // see every change another program made before the look-up, even while no event has
    // been handled: a title, a new window, an unmapped one. Activations still reach the
    // observers.
    void watchedLookUpsNeverLagTheServer() {
        X11ScreenLookups lookups;
        int activations = 0;
        lookups.observe({[&activations] { ++activations; }, {}, {}});
        WindowHelper helper({QStringLiteral("draft|KeptApp|"), QStringLiteral("other|KeptApp|")});
        QVERIFY(helper.ready());
        const xcb_window_t draft = helper.windows[0], other = helper.windows[1];
        QTRY_VERIFY_WITH_TIMEOUT(shown(lookups, {draft, other}), 10000);
        QCOMPARE(find(lookups.onScreenWindows(), draft)->title, QStringLiteral("draft"));

        // From here on no event of the look-ups' is handled until the activation below.
        const auto roundTrip = [this] {
            std::free(
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        };
        const QByteArray title = "Private Browsing";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, draft,
                            atom(connection, "_NET_WM_NAME"), atom(connection, "UTF8_STRING"), 8,
                            std::uint32_t(title.size()), title.constData());
        roundTrip();
        QCOMPARE(find(lookups.onScreenWindows(), draft)->title, QStringLiteral("Private Browsing"));
        // Only the changed title is read again; a title taken away leaves the legacy name,
        // which is then followed too, and properties nothing reads change nothing.
        xcb_delete_property(connection, draft, atom(connection, "_NET_WM_NAME"));
        roundTrip();
        QCOMPARE(find(lookups.onScreenWindows(), draft)->title, QStringLiteral("legacy name"));
        const QByteArray latin1 = "Inkognito-Fenster";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, draft, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, std::uint32_t(latin1.size()), latin1.constData());
        const std::uint32_t userTime = 12345;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, other,
                            atom(connection, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1,
                            &userTime);
        roundTrip();
        QCOMPARE(find(lookups.onScreenWindows(), draft)->title,
                 QStringLiteral("Inkognito-Fenster"));
        QCOMPARE(find(lookups.onScreenWindows(), other)->title, QStringLiteral("other"));
        // A window's other facts are read again whole; its process stays the one the server
        // knows made it, whatever the window now claims (here: init).
        const std::uint32_t init = 1;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, other,
                            atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &init);
        roundTrip();
        QCOMPARE(find(lookups.onScreenWindows(), other)->ownerPID,
                 std::optional<qint32>(helper.pid()));
        QCOMPARE(find(lookups.onScreenWindows(), other)->title, QStringLiteral("other"));

        const xcb_window_t fresh =
            createWindow(connection, WindowSpec::parse("Incognito notes|KeptApp|"));
        const xcb_atom_t stacking = atom(connection, "_NET_CLIENT_LIST_STACKING");
        const xcb_window_t rootWindow =
            xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const auto listed = [&] {
            const auto reply = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, rootWindow, stacking, XCB_ATOM_WINDOW, 0, 65536),
                nullptr);
            bool found = false;
            if (reply) {
                const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
                const int n = xcb_get_property_value_length(reply) / 4;
                found = std::find(ids, ids + n, fresh) != ids + n;
            }
            std::free(reply);
            return found;
        };
        const auto viewable = [&] {
            const auto reply = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, fresh), nullptr);
            const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(reply);
            return mapped;
        };
        // Waited for on this connection alone: the look-ups' events stay unhandled.
        for (int i = 0; i < 400 && !(listed() && viewable()); ++i)
            QThread::msleep(25);
        QVERIFY(listed() && viewable());
        QCOMPARE(find(lookups.onScreenWindows(), fresh)->title, QStringLiteral("Incognito notes"));

        xcb_unmap_window(connection, other);
        roundTrip();
        QVERIFY(!ids(lookups.onScreenWindows()).contains(other));

        QVERIFY(activate(draft));
        QCOMPARE(lookups.frontmostOtherApp()->pid, helper.pid());
        QTRY_VERIFY(activations > 0);
        xcb_destroy_window(connection, fresh);
        roundTrip();
    }

    void theFocusedDisplayFollowsTheFrontWindowThenThePointer() {
        // Two side-by-side monitors over the one screen, listed before the screen's own.
        QVERIFY(run(QStringLiteral("xrandr"),
                    {QStringLiteral("--setmonitor"), QStringLiteral("razu-left"),
                     QStringLiteral("960/254x1080/286+0+0"), QStringLiteral("none")}));
        QVERIFY(run(QStringLiteral("xrandr"),
                    {QStringLiteral("--setmonitor"), QStringLiteral("razu-right"),
                     QStringLiteral("960/254x1080/286+960+0"), QStringLiteral("none")}));
        const auto removeMonitors = qScopeGuard([] {
            run(QStringLiteral("xrandr"),
                {QStringLiteral("--delmonitor"), QStringLiteral("razu-left")});
            run(QStringLiteral("xrandr"),
                {QStringLiteral("--delmonitor"), QStringLiteral("razu-right")});
        });
        const quint32 left = atom(connection, "razu-left");
        const quint32 right = atom(connection, "razu-right");

        X11ScreenLookups lookups;
        const QList<DisplayInfo> displays = lookups.displays();
        const auto bounds = [&displays](quint32 id) -> std::optional<QRect> {
            for (const DisplayInfo& display : displays)
                if (display.id == id) return display.bounds;
            return std::nullopt;
        };
        QCOMPARE(bounds(left), QRect(0, 0, 960, 1080));
        QCOMPARE(bounds(right), QRect(960, 0, 960, 1080));
        // The screen names no primary monitor here: the first one is the main display.
        QVERIFY(displays.front().main);
        QCOMPARE(std::count_if(displays.begin(), displays.end(),
                               [](const DisplayInfo& d) { return d.main; }),
                 1);

        WindowHelper helper({QStringLiteral("editor|DisplayApp|")});
        WindowHelper specks({QStringLiteral("speck|SpeckApp|tiny")});
        QVERIFY(helper.ready());
        QVERIFY(specks.ready());
        const xcb_window_t editor = helper.windows[0], speck = specks.windows[0];
        QTRY_VERIFY_WITH_TIMEOUT(shown(lookups, {editor, speck}), 10000);

        QVERIFY(move(editor, 1300, 300));
        QVERIFY(activate(editor));
        QTRY_COMPARE_WITH_TIMEOUT(lookups.focusedDisplayID(), right, 5000);
        QVERIFY(move(editor, 200, 300));
        QTRY_COMPARE_WITH_TIMEOUT(lookups.focusedDisplayID(), left, 5000);

        // This process's own window counts here: the focus is wherever the user works.
        const xcb_window_t own = createWindow(connection, WindowSpec::parse("own|RazuTest|"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(lookups, {own}), 10000);
        QVERIFY(move(own, 1300, 300));
        QVERIFY(activate(own));
        QTRY_COMPARE_WITH_TIMEOUT(lookups.focusedDisplayID(), right, 5000);
        xcb_destroy_window(connection, own);
        xcb_flush(connection);

        // An application whose windows are all specks: the pointer decides.
        QVERIFY(move(speck, 200, 300));
        QVERIFY(move(editor, 200, 300));
        QVERIFY(activate(speck));
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                         QStringLiteral("1500"), QStringLiteral("500")}));
        QTRY_COMPARE_WITH_TIMEOUT(lookups.focusedDisplayID(), right, 5000);
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                         QStringLiteral("100"), QStringLiteral("900")}));
        QTRY_COMPARE_WITH_TIMEOUT(lookups.focusedDisplayID(), left, 5000);
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--window-helper") == 0)
        return runWindowHelper(argc - 2, argv + 2);
    QCoreApplication app(argc, argv);
    TestX11ScreenLookups test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestX11ScreenLookups.moc"
