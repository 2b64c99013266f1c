// The screen grabber on the test display: the pixels it gives are the server's own (the
// same as Qt's grab of that rectangle), from any thread, cut to the screen; a display
// without shared memory and with 16-bit colour still gives the right colours; a Wayland
// session is refused with its reason.

#include "platform/linux/X11ScreenGrabber.h"
#include "support/EnvOverride.h"
#include "support/ForeignX11Window.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <future>

using namespace razu;
using platform::X11ScreenGrabber;

namespace {

// A second X server of the test's own, started by process id and stopped with the test.
class ExtraDisplay {
public:
    explicit ExtraDisplay(const QStringList& arguments) {
        QTemporaryFile number;
        number.open();
        path_ = number.fileName();
        number.setAutoRemove(false);
        server_.setProgram(QStringLiteral("sh"));
        // The server writes its display number to the descriptor it is given.
        server_.setArguments(
            {QStringLiteral("-c"),
             QStringLiteral("exec Xvfb -displayfd 3 -nolisten tcp \"$@\" 3>\"$0\""), path_});
        server_.setArguments(server_.arguments() + arguments);
        server_.start();
    }
    ~ExtraDisplay() {
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            server_.waitForFinished(3000);
        }
        QFile::remove(path_);
    }
    // ":N" once the server is up; empty when it did not come up.
    QByteArray name() {
        for (int i = 0; i < 200; ++i) {
            QFile file(path_);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray number = file.readAll().trimmed();
                if (!number.isEmpty()) return ":" + number;
            }
            QTest::qWait(25);
        }
        return {};
    }

private:
    QString path_;
    QProcess server_;
};

} // namespace

class TestX11ScreenGrabber : public QObject {
    Q_OBJECT
private slots:
    void grabsWhatIsOnScreen() {
        test::ForeignX11Window window(QRect(300, 300, 240, 160));
        QVERIFY(window.valid());
        QTRY_VERIFY(window.shown());
        QTest::qWait(200);

        X11ScreenGrabber grabber;
        QCOMPARE(grabber.unavailableReason(), std::optional<QString>());
        QVERIFY2(grabber.usesSharedMemory(), "the test display offers MIT-SHM");
        const QRect area(window.centre() - QPoint(150, 100), QSize(300, 200));
        const QImage image = grabber.grab(area);
        QCOMPARE(image.size(), area.size());
        // The window is white.
        QCOMPARE(image.pixel(150, 100), qRgb(255, 255, 255));

        QScreen* screen = QGuiApplication::primaryScreen();
        const QImage qt = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image, qt);

        // Off the main thread, the same pixels.
        const QImage elsewhere =
            std::async(std::launch::async, [&grabber, area] { return grabber.grab(area); }).get();
        QCOMPARE(elsewhere, image);
    }

    void cutsToTheScreen() {
        X11ScreenGrabber grabber;
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QCOMPARE(grabber.grab(QRect(screen.width() - 50, 10, 100, 20)).size(), QSize(50, 20));
        QVERIFY(grabber.grab(QRect(screen.width() + 10, 0, 100, 100)).isNull());
        QVERIFY(grabber.grab(QRect()).isNull());
    }

    void withoutSharedMemoryAndIn16BitColour() {
        ExtraDisplay display({QStringLiteral("-extension"), QStringLiteral("MIT-SHM"),
                              QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("320x200x16")});
        const QByteArray name = display.name();
        QVERIFY2(!name.isEmpty(), "a second Xvfb came up");

        // A pure red window (5-6-5 bits) on the bare server, which has no window manager.
        xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
        QVERIFY(!xcb_connection_has_error(c));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        QCOMPARE(int(screen->root_depth), 16);
        const xcb_window_t window = xcb_generate_id(c);
        const std::uint32_t values[] = {0xf800};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 10, 20, 100, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                          values);
        xcb_map_window(c, window);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

        X11ScreenGrabber grabber(name);
        QCOMPARE(grabber.unavailableReason(), std::optional<QString>());
        QVERIFY(!grabber.usesSharedMemory());
        const QImage image = grabber.grab(QRect(0, 0, 200, 100));
        QCOMPARE(image.size(), QSize(200, 100));
        QCOMPARE(image.pixel(60, 40), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(60, 10) == qRgb(255, 0, 0), false);
        xcb_disconnect(c);
    }

    void refusesAWaylandSession() {
        test::EnvOverride wayland("WAYLAND_DISPLAY", "wayland-0");
        X11ScreenGrabber grabber;
        QCOMPARE(grabber.unavailableReason(),
                 std::optional<QString>(QStringLiteral(
                     "Screen snaps need an X11 session — this is a Wayland session")));
        QVERIFY(grabber.grab(QRect(0, 0, 10, 10)).isNull());
    }
};

QTEST_MAIN(TestX11ScreenGrabber)
#include "TestX11ScreenGrabber.moc"
