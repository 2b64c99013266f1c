#include "platform/linux/X11WindowManager.h"
#include "support/EnvOverride.h"
#include "support/ForeignX11Window.h"
#include "support/X11TestKeys.h"

#include <QTest>
#include <QWidget>

#include <memory>

using namespace razu;
using razu::platform::X11WindowManager;
using razu::test::ForeignX11Window;
using razu::test::xdotool;

class TestX11WindowManager : public QObject {
    Q_OBJECT
private slots:
    void focusBetweenOwnAndForeignWindows() {
        X11WindowManager manager;
        QVERIFY(!manager.unavailableReason());

        ForeignX11Window foreign;
        QVERIFY(foreign.valid());
        QTRY_VERIFY(foreign.shown());
        QVERIFY(foreign.bringToFront([&] { return manager.activeWindow(); }));
        QVERIFY(!manager.isOwnWindow(foreign.id()));

        QWidget own;
        own.setWindowTitle(QStringLiteral("own window"));
        own.resize(200, 120);
        own.show();
        own.activateWindow();
        const quint32 ownId = quint32(own.winId());
        QTRY_COMPARE(manager.activeWindow(), ownId);
        QVERIFY(manager.isOwnWindow(ownId));

        // Handing the focus back works like a task bar's request. The test session's
        // window manager now and then drops a request that follows a focus change at once,
        // so the request is repeated until it takes (a real hand-back comes much later).
        bool handedBack = false;
        for (int attempt = 0; attempt < 5 && !handedBack; ++attempt) {
            manager.activate(foreign.id());
            handedBack =
                QTest::qWaitFor([&] { return manager.activeWindow() == foreign.id(); }, 1000);
        }
        QVERIFY(handedBack);
        QTRY_VERIFY(!own.isActiveWindow());

        // Nothing is done for "no window", and it is nobody's.
        manager.activate(0);
        QVERIFY(!manager.isOwnWindow(0));
    }

    void compositorSelection() {
        X11WindowManager manager;
        // The test session's window manager does not composite.
        QVERIFY(!manager.compositing());
        {
            ForeignX11Window compositor(QRect(0, 0, 1, 1));
            compositor.claimCompositorSelection();
            QVERIFY(manager.compositing());
        }
        QVERIFY(!manager.compositing());
    }

    void leftButton() {
        X11WindowManager manager;
        ForeignX11Window target(QRect(600, 400, 200, 200));
        QVERIFY(xdotool({"mousemove", "700", "500"}));
        QVERIFY(!manager.leftButtonHeld());
        QVERIFY(xdotool({"mousedown", "1"}));
        QTRY_VERIFY(manager.leftButtonHeld());
        QVERIFY(xdotool({"mouseup", "1"}));
        QTRY_VERIFY(!manager.leftButtonHeld());
    }

    void withoutADisplay() {
        // A display that does not exist: every answer is "none" and nothing fails.
        X11WindowManager manager(QByteArrayLiteral(":4711"));
        QVERIFY(manager.unavailableReason());
        QCOMPARE(manager.activeWindow(), 0u);
        QVERIFY(!manager.isOwnWindow(1));
        QVERIFY(!manager.compositing());
        QVERIFY(!manager.leftButtonHeld());
        manager.activate(1);
    }

    void waylandSession() {
        test::EnvOverride session("XDG_SESSION_TYPE", "wayland");
        X11WindowManager manager;
        QCOMPARE(manager.unavailableReason(), QStringLiteral("this is a Wayland session"));
        QCOMPARE(manager.activeWindow(), 0u);
        // The Wayland compositor composites every window, XWayland's too, so rounded
        // windows are drawn see-through rather than cut to a shape XWayland would fill black.
        QVERIFY(manager.compositing());
    }
};

QTEST_MAIN(TestX11WindowManager)
#include "TestX11WindowManager.moc"
