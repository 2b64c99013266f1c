// What Rewind learns from the X server: the idle time, whether the screen may be read, the
// application in front under all its names, activations and launches, and that a password
// manager's window never shows in the stream.
#include "platform/linux/X11RewindStream.h"
#include "platform/linux/X11ScreenCaptureAccess.h"
#include "platform/linux/X11ScreenLookups.h"
#include "platform/linux/X11UserIdle.h"
#include "support/EnvOverride.h"
#include "support/ForeignProcessWindow.h"

#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <cstring>

using namespace razu;
using namespace razu::platform;

using razu::test::LentX11Connection;

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return a;
}

// A managed window of another "program" with the process id, WM_CLASS (instance, class) and
// desktop-file hint the test chooses, filled white.
class TestWindow {
public:
    TestWindow(xcb_connection_t* c, const QRect& rect, quint32 pid, const QByteArray& instance,
               const QByteArray& windowClass, const QByteArray& gtkApplicationId = {})
        : c_(c) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root_ = screen->root;
        id_ = xcb_generate_id(c);
        const std::uint32_t values[] = {0xffffff};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id_, root_, std::int16_t(rect.x()),
                          std::int16_t(rect.y()), std::uint16_t(rect.width()),
                          std::uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const QByteArray cls = instance + '\0' + windowClass + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(cls.size()), cls.constData());
        const QByteArray title = "window of " + windowClass;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, atom(c, "_NET_WM_NAME"),
                            atom(c, "UTF8_STRING"), 8, std::uint32_t(title.size()),
                            title.constData());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, atom(c, "_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (!gtkApplicationId.isEmpty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, atom(c, "_GTK_APPLICATION_ID"),
                                atom(c, "UTF8_STRING"), 8, std::uint32_t(gtkApplicationId.size()),
                                gtkApplicationId.constData());
        struct {
            std::uint32_t flags, pad[4], minW, minH, maxW, maxH, incW, incH, minA[2], maxA[2],
                baseW, baseH, gravity;
        } hints{};
        hints.flags = 1 | 2 | 4 | 8; // keep the position and size the test chose
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, &hints);
        xcb_map_window(c, id_);
        xcb_flush(c);
    }
    ~TestWindow() {
        xcb_destroy_window(c_, id_);
        xcb_flush(c_);
    }
    // Draws the window again (its background), as its program would when asked.
    void redraw() {
        xcb_clear_area(c_, 0, id_, 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    bool managed() const {
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, id_, atom(c_, "WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 0, 2),
            nullptr);
        const bool yes = reply && reply->type != XCB_NONE;
        std::free(reply);
        return yes;
    }
    // Asks the window manager for the focus, as a task bar would.
    void activate() {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id_;
        event.type = atom(c_, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2; // from a pager
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c_);
    }
    QPoint centre() const {
        auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, id_), nullptr);
        auto* t = xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, id_, root_, 0, 0), nullptr);
        QPoint p;
        if (g && t) p = QPoint(t->dst_x + g->width / 2, t->dst_y + g->height / 2);
        std::free(g);
        std::free(t);
        return p;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_window_t id_ = 0;
};

bool black(const QImage& image, QPoint p) {
    return qRed(image.pixel(p)) < 16 && qGreen(image.pixel(p)) < 16 && qBlue(image.pixel(p)) < 16;
}

} // namespace

class TestRewindDesktopObservers : public QObject {
    Q_OBJECT
private slots:
    void idleSecondsGrowAndResetWithInput() {
        X11UserIdle idle;
        QVERIFY(QProcess::execute("xdotool", {"mousemove_relative", "--", "3", "3"}) == 0);
        const std::optional<double> start = idle.idleSeconds();
        QVERIFY(start.has_value());
        QVERIFY2(*start < 1.0, qPrintable(QString::number(*start)));
        QTest::qWait(1300);
        const std::optional<double> later = idle.idleSeconds();
        QVERIFY(later.has_value());
        QVERIFY2(*later >= 1.2, qPrintable(QString::number(*later)));
        QVERIFY(QProcess::execute("xdotool", {"mousemove_relative", "--", "-3", "-3"}) == 0);
        QTRY_VERIFY(idle.idleSeconds().value_or(99) < 1.0);

        // Without a display nothing is measured, and the gate is left to count the user
        // as present.
        X11UserIdle nowhere(":987");
        QCOMPARE(nowhere.idleSeconds(), std::nullopt);
    }

    void recordingIsAllowedOnX11AndRefusedUnderWayland() {
        X11ScreenCaptureAccess access;
        QCOMPARE(access.problem(), std::nullopt);
        {
            test::EnvOverride wayland("WAYLAND_DISPLAY", "wayland-0");
            X11ScreenCaptureAccess refused;
            QCOMPARE(refused.problem(), std::optional<QString>(X11ScreenCaptureAccess::needsX11(
                                            QStringLiteral("this is a Wayland session"))));
            QCOMPARE(*refused.problem(), QStringLiteral("Rewind needs an X11 session to record "
                                                        "the screen (this is a Wayland session)"));
        }
        X11ScreenCaptureAccess unreachable(":987");
        QCOMPARE(unreachable.problem(), std::optional<QString>(X11ScreenCaptureAccess::needsX11(
                                            QStringLiteral("cannot open display :987"))));
    }

    // The application in front is known by its class, its instance name and the desktop file
    // it announces; activations and first windows of new processes are told as they happen.
    void frontApplicationActivationsAndLaunches() {
        // Two programs, each a process of its own as far as the X server can tell.
        LentX11Connection seahorseProgram, editorProgram;
        QVERIFY(seahorseProgram.ok() && editorProgram.ok());
        X11ScreenLookups lookups;
        int activations = 0;
        int launches = 0;
        lookups.observe({[&] { ++activations; }, [&] { ++launches; }, {}});

        TestWindow seahorse(seahorseProgram.connection(), QRect(20, 20, 200, 150),
                            seahorseProgram.pid(), "seahorse", "Seahorse",
                            "org.gnome.seahorse.Application");
        QTRY_VERIFY(seahorse.managed());
        QTRY_COMPARE(launches, 1);
        seahorse.activate();
        QTRY_VERIFY(lookups.frontmostOtherApp() &&
                    lookups.frontmostOtherApp()->pid == seahorseProgram.pid());
        QTRY_VERIFY(activations >= 1);
        const RunningApplication front = *lookups.frontmostOtherApp();
        QCOMPARE(front.bundleID, std::optional<QString>("Seahorse"));
        QCOMPARE(front.identity.windowClasses, QStringList({"Seahorse", "seahorse"}));
        QCOMPARE(front.identity.desktopFiles, QStringList({"org.gnome.seahorse.Application"}));
        QVERIFY(RewindExclusions::isExcluded(front.bundleID, front.identity,
                                             RewindExclusions::resolve({})));

        // A second window of the same process is no launch; another process is.
        TestWindow again(seahorseProgram.connection(), QRect(260, 20, 200, 150),
                         seahorseProgram.pid(), "seahorse", "Seahorse");
        QTRY_VERIFY(again.managed());
        QTest::qWait(200);
        QCOMPARE(launches, 1);
        TestWindow editor(editorProgram.connection(), QRect(20, 220, 200, 150), editorProgram.pid(),
                          "editor", "Editor");
        QTRY_VERIFY(editor.managed());
        QTRY_COMPARE(launches, 2);

        const int before = activations;
        editor.activate();
        QTRY_VERIFY(activations > before);
        QTRY_COMPARE(lookups.frontmostOtherApp().value_or(RunningApplication()).pid,
                     editorProgram.pid());
        QCOMPARE(lookups.frontmostOtherApp()->identity.windowClasses,
                 QStringList({"Editor", "editor"}));

        // Stopped: nothing more is told.
        lookups.observe({});
        const int seen = activations;
        seahorse.activate();
        QTRY_COMPARE(lookups.frontmostOtherApp().value_or(RunningApplication()).pid,
                     seahorseProgram.pid());
        QTest::qWait(100);
        QCOMPARE(activations, seen);
    }

    // A password manager known only by the desktop's names is cut out with the default
    // settings, whatever the user's list says.
    void passwordManagerWindowIsBlack() {
        LentX11Connection keepassProgram, editorProgram;
        QVERIFY(keepassProgram.ok() && editorProgram.ok());
        TestWindow keepass(keepassProgram.connection(), QRect(20, 20, 200, 150),
                           keepassProgram.pid(), "keepassxc", "KeePassXC");
        TestWindow editor(editorProgram.connection(), QRect(260, 20, 200, 150), editorProgram.pid(),
                          "editor", "Editor");
        QTRY_VERIFY(keepass.managed() && editor.managed());

        auto lookups = std::shared_ptr<ScreenLookups>(X11ScreenLookups::create());
        X11RewindStream stream(lookups);
        RewindSettings settings = RewindSettings::defaults();
        settings.capture.enabled = true;
        const QList<DisplayInfo> displays = lookups->displays();
        QVERIFY(!displays.isEmpty());
        std::atomic<int> frames{0};
        stream.onFrame = [&](const QImage&, const QImage&, quint64) { ++frames; };
        const auto outcome =
            stream.start(displays.first().id, settings, RewindExclusions::resolve({}));
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(outcome));
        const auto& plan = std::get<RewindExclusions::FilterPlan>(outcome);
        QVERIFY(!plan.includedPIDs.contains(keepassProgram.pid()));
        QVERIFY(plan.includedPIDs.contains(editorProgram.pid()));
        QTRY_VERIFY(frames > 0);
        // A window already shown counts once its program has drawn it again (this one does
        // not answer the stream's request to).
        editor.redraw();
        keepass.redraw();
        QImage image;
        const QRect bounds = displays.first().bounds;
        const auto at = [&](QPoint p) {
            return QPoint(int((p.x() - bounds.x()) * double(image.width()) / bounds.width()),
                          int((p.y() - bounds.y()) * double(image.height()) / bounds.height()));
        };
        QTRY_VERIFY(!(image = stream.grabNow()).isNull() && !black(image, at(editor.centre())));
        QVERIFY(black(image, at(keepass.centre())));
        stream.stop();
    }
};

QTEST_MAIN(TestRewindDesktopObservers)
#include "TestRewindDesktopObservers.moc"
