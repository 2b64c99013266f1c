#include "core/shell/PanelPlacement.h"

#include <QTest>

#include <functional>
#include <vector>

using namespace razu;

Q_DECLARE_METATYPE(PanelPin)

namespace {

// A 1920 x 1080 screen with a 24-pixel tray along its top edge.
const QRectF kTopTray(0, 24, 1920, 1056);
// The same screen with the tray along its bottom edge.
const QRectF kBottomTray(0, 0, 1920, 1056);
// A second screen to the right of the first, too narrow for a 360-wide panel plus margins.
const QRectF kNarrow(1920, 0, 300, 800);

// The event loop as a list of posted work that the test runs by hand.
struct Turns {
    std::vector<std::function<void()>> queued;

    ResizeCoalescer::Post post() {
        return [this](std::function<void()> work) { queued.push_back(std::move(work)); };
    }
    void run() {
        auto now = std::move(queued);
        queued.clear();
        for (auto& work : now)
            work();
    }
};

} // namespace

class TestPanelPlacement : public QObject {
    Q_OBJECT
private slots:
    void fromTray_data() {
        QTest::addColumn<QRectF>("anchor"); // the tray icon, or the pointer as an empty rectangle
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QRectF>("available");
        QTest::addColumn<PanelPin>("pin");
        QTest::addColumn<QPointF>("topLeft");

        const QSizeF hub(360, 400);
        const auto pointer = [](double x, double y) { return QRectF(x, y, 0, 0); };
        QTest::newRow("icon in a top tray: 6 under the bar, centred on the icon")
            << QRectF(1000, 1, 22, 22) << hub << kTopTray << PanelPin::topLeft({831, 30})
            << QPointF(831, 30);
        QTest::newRow("icon at the right end: 8 inside the right side")
            << QRectF(1897, 1, 22, 22) << hub << kTopTray << PanelPin::topLeft({1552, 30})
            << QPointF(1552, 30);
        QTest::newRow("icon at the left end: 8 inside the left side")
            << QRectF(0, 1, 22, 22) << hub << kTopTray << PanelPin::topLeft({8, 30})
            << QPointF(8, 30);
        QTest::newRow("icon taller than the bar: 6 under the icon")
            << QRectF(800, 0, 28, 28) << hub << kTopTray << PanelPin::topLeft({634, 34})
            << QPointF(634, 34);
        QTest::newRow("pointer on the top bar: held inside the work area")
            << pointer(1000, 12) << hub << kTopTray << PanelPin::topLeft({820, 30})
            << QPointF(820, 30);
        QTest::newRow("pointer inside the work area: 6 under it")
            << pointer(1000, 100) << hub << kTopTray << PanelPin::topLeft({820, 106})
            << QPointF(820, 106);
        QTest::newRow("narrow screen: the right margin wins")
            << pointer(2000, 10) << hub << kNarrow << PanelPin::topLeft({1852, 16})
            << QPointF(1852, 16);
        QTest::newRow("icon in a bottom tray: bottom edge 6 above the bar")
            << QRectF(1800, 1057, 22, 22) << hub << kBottomTray
            << PanelPin::bottomLeft({1552, 1050}) << QPointF(1552, 650);
        QTest::newRow("pointer on a bottom tray: bottom edge 6 above the work area")
            << pointer(1800, 1068) << hub << kBottomTray << PanelPin::bottomLeft({1552, 1050})
            << QPointF(1552, 650);
        QTest::newRow("bottom half, panel taller than the room above: held at the top")
            << pointer(500, 700) << QSizeF(360, 1000) << kBottomTray
            << PanelPin::bottomLeft({320, 1000}) << QPointF(320, 0);
        QTest::newRow("exactly mid-height: still under the pointer")
            << pointer(500, 528) << hub << kBottomTray << PanelPin::topLeft({320, 534})
            << QPointF(320, 534);
    }

    void fromTray() {
        QFETCH(QRectF, anchor);
        QFETCH(QSizeF, size);
        QFETCH(QRectF, available);
        QFETCH(PanelPin, pin);
        QFETCH(QPointF, topLeft);
        const PanelPin got = PanelPlacement::fromTray(anchor, size, available);
        QCOMPARE(got.kind, pin.kind);
        QCOMPARE(got.point, pin.point);
        QCOMPARE(got.topLeftFor(size), topLeft);
    }

    void centered() {
        const PanelPin pin = PanelPlacement::centered(kTopTray);
        QCOMPARE(pin.kind, PanelPin::Kind::topCenter);
        QCOMPARE(pin.point, QPointF(960, 24 + 0.2 * 1056));
        // Stays centred whatever the width.
        QCOMPARE(pin.topLeftFor({360, 100}), QPointF(780, 24 + 0.2 * 1056));
        QCOMPARE(pin.topLeftFor({400, 100}).x(), 760.0);
        // Off the first screen's origin too.
        QCOMPARE(PanelPlacement::centered(kNarrow).point, QPointF(2070, 160));
    }

    // Nothing says where the tray is: the corner of the work area nearest the bar, the edge
    // on the bar's side held whatever the panel's size, with the room to the far side.
    void trayCorner_data() {
        QTest::addColumn<QRectF>("available");
        QTest::addColumn<QPointF>("topLeft");
        QTest::addColumn<double>("room");
        QTest::newRow("bar at the top")
            << kTopTray << QPointF(1920 - 8 - 360, 24 + 8) << 1080.0 - 40;
        QTest::newRow("bar at the bottom")
            << kBottomTray << QPointF(1920 - 8 - 360, 1056 - 8 - 100) << 1056.0 - 16;
        QTest::newRow("bar on the left")
            << QRectF(40, 0, 1880, 1080) << QPointF(48, 8) << 1080.0 - 16;
        QTest::newRow("bar on the right")
            << QRectF(0, 0, 1880, 1080) << QPointF(1880 - 8 - 360, 8) << 1080.0 - 16;
        QTest::newRow("no bar") << QRectF(0, 0, 1920, 1080) << QPointF(1920 - 8 - 360, 8)
                                << 1080.0 - 16;
    }
    void trayCorner() {
        QFETCH(QRectF, available);
        QFETCH(QPointF, topLeft);
        QFETCH(double, room);
        const PanelPin pin = PanelPlacement::trayCorner(QRectF(0, 0, 1920, 1080), available);
        QCOMPARE(pin.topLeftFor({360, 100}), topLeft);
        QCOMPARE(PanelPlacement::room(pin, available), room);
    }

    // A tray's place of a click that lies in the screen's top left cell, where no bar is, is
    // the place inside its icon; near a bar there, or anywhere else, it is the screen's.
    void iconRelativeClick_data() {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QRectF>("screen");
        QTest::addColumn<QRectF>("available");
        QTest::addColumn<bool>("relative");
        const QRectF screen(0, 0, 1920, 1080);
        QTest::newRow("inside the icon, bar at the bottom")
            << QPointF(10, 14) << screen << kBottomTray << true;
        QTest::newRow("inside the icon, no bar") << QPointF(10, 14) << screen << screen << true;
        QTest::newRow("inside the icon, second screen")
            << QPointF(1930, 14) << QRectF(1920, 0, 1280, 1024) << QRectF(1920, 0, 1280, 1000)
            << true;
        QTest::newRow("bar at the top: its own corner")
            << QPointF(10, 14) << screen << kTopTray << false;
        QTest::newRow("bar on the left: its own corner")
            << QPointF(10, 14) << screen << QRectF(40, 0, 1880, 1080) << false;
        QTest::newRow("past the corner's cells")
            << QPointF(10, 60) << screen << kBottomTray << false;
        QTest::newRow("on a bottom bar") << QPointF(1700, 1070) << screen << kBottomTray << false;
    }
    void iconRelativeClick() {
        QFETCH(QPointF, at);
        QFETCH(QRectF, screen);
        QFETCH(QRectF, available);
        QFETCH(bool, relative);
        QCOMPARE(PanelPlacement::iconRelativeClick(at, screen, available), relative);
    }

    // The compositor tells the pointer: a cell across the bar around it, and the panel under
    // (or above) that, inside the work area.
    void barAnchor_data() {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QRectF>("workArea");
        QTest::addColumn<QRectF>("anchor");
        QTest::newRow("bar at the top")
            << QPointF(1900, 15) << QRectF(0, 30, 1920, 1050) << QRectF(1886, 0, 28, 30);
        QTest::newRow("bar at the bottom")
            << QPointF(1700, 1065) << QRectF(0, 0, 1920, 1050) << QRectF(1686, 1050, 28, 30);
        QTest::newRow("bar on the left")
            << QPointF(20, 500) << QRectF(40, 0, 1880, 1080) << QRectF(0, 486, 40, 28);
        QTest::newRow("bar on the right")
            << QPointF(1900, 500) << QRectF(0, 0, 1880, 1080) << QRectF(1880, 486, 40, 28);
        QTest::newRow("no bar") << QPointF(600, 400) << QRectF(0, 0, 1920, 1080)
                                << QRectF(586, 386, 28, 28);
    }
    void barAnchor() {
        QFETCH(QPointF, pointer);
        QFETCH(QRectF, workArea);
        QFETCH(QRectF, anchor);
        QCOMPARE(PanelPlacement::barAnchor(pointer, QRectF(0, 0, 1920, 1080), workArea), anchor);
    }

    // How tall a panel may be and stay inside the work area: to the far side of the area
    // from the held edge, less the margin; nothing when the edge is past that side.
    void room() {
        QCOMPARE(PanelPlacement::room(PanelPin::topLeft({831, 30}), kTopTray), 1080.0 - 30 - 8);
        QCOMPARE(PanelPlacement::room(PanelPlacement::centered(kTopTray), kTopTray),
                 1080 - (24 + 0.2 * 1056) - 8);
        QCOMPARE(PanelPlacement::room(PanelPin::bottomLeft({1552, 1050}), kBottomTray), 1050.0 - 8);
        QCOMPARE(PanelPlacement::room(PanelPin::topLeft({0, 1200}), kTopTray), 0.0);
    }

    void pinMove_data() {
        QTest::addColumn<PanelPin>("pin");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QPointF>("to");

        QTest::newRow("in place") << PanelPin::topLeft({100, 50}) << QRectF(100, 50, 360, 200)
                                  << false << QPointF();
        QTest::newRow("off by less than half a pixel")
            << PanelPin::topLeft({100, 50}) << QRectF(100.4, 49.6, 360, 200) << false << QPointF();
        QTest::newRow("off by half a pixel")
            << PanelPin::topLeft({100, 50}) << QRectF(100.5, 50, 360, 200) << true
            << QPointF(100, 50);
        QTest::newRow("top off") << PanelPin::topLeft({100, 50}) << QRectF(100, 80, 360, 200)
                                 << true << QPointF(100, 50);
        QTest::newRow("centred, wider now")
            << PanelPin::topCenter({960, 200}) << QRectF(780, 200, 400, 300) << true
            << QPointF(760, 200);
        QTest::newRow("centred, in place")
            << PanelPin::topCenter({960, 200}) << QRectF(760, 200, 400, 300) << false << QPointF();
        QTest::newRow("bottom held, taller now")
            << PanelPin::bottomLeft({10, 1000}) << QRectF(10, 600, 360, 500) << true
            << QPointF(10, 500);
    }

    void pinMove() {
        QFETCH(PanelPin, pin);
        QFETCH(QRectF, frame);
        QFETCH(bool, moves);
        QFETCH(QPointF, to);
        const auto got = PanelPlacement::pinMove(pin, frame);
        QCOMPARE(got.has_value(), moves);
        if (got) QCOMPARE(*got, to);
    }

    void focusReturn_data() {
        QTest::addColumn<quint32>("previous");
        QTest::addColumn<bool>("previousIsOurs");
        QTest::addColumn<quint32>("current");
        QTest::addColumn<bool>("returns");
        const quint32 panel = 7;
        QTest::newRow("focus still on the panel") << 100u << false << panel << true;
        QTest::newRow("focus on no window") << 100u << false << 0u << true;
        QTest::newRow("focus already back") << 100u << false << 100u << true;
        QTest::newRow("another window took it") << 100u << false << 200u << false;
        QTest::newRow("the earlier window was ours") << 100u << true << panel << false;
        QTest::newRow("no window had it before") << 0u << false << panel << false;
    }

    void focusReturn() {
        QFETCH(quint32, previous);
        QFETCH(bool, previousIsOurs);
        QFETCH(quint32, current);
        QFETCH(bool, returns);
        QCOMPARE(PanelPlacement::shouldReturnFocus(previous, previousIsOurs, current, 7), returns);
    }

    void resizeCoalescing() {
        Turns turns;
        QRectF frame(100, 50, 360, 200);
        int applied = 0;
        ResizeCoalescer resize(
            turns.post(), [&] { return frame; },
            [&](const QRectF& to) {
                ++applied;
                frame = to;
            });

        // Sizes without area are ignored and queue nothing.
        resize.schedule({0, 300});
        resize.schedule({360, -1});
        QVERIFY(turns.queued.empty());

        // Three sizes in one turn: one change, with the last, growing downwards.
        resize.schedule({360, 260});
        resize.schedule({360, 280});
        resize.schedule({380, 300});
        QCOMPARE(turns.queued.size(), size_t(1));
        QCOMPARE(applied, 0);
        turns.run();
        QCOMPARE(applied, 1);
        QCOMPARE(frame, QRectF(100, 50, 380, 300));
        QVERIFY(!resize.pending());

        // Shrinking keeps the top edge too.
        resize.schedule({380, 120});
        turns.run();
        QCOMPARE(frame, QRectF(100, 50, 380, 120));

        // Below half a pixel on both sides: nothing changes.
        resize.schedule({380.4, 119.6});
        turns.run();
        QCOMPARE(applied, 2);
        // Half a pixel on one side is a change.
        resize.schedule({380, 120.5});
        turns.run();
        QCOMPARE(applied, 3);
        QCOMPARE(frame, QRectF(100, 50, 380, 120.5));

        // Once applied, the next size queues a turn of its own.
        resize.schedule({380, 400});
        QCOMPARE(turns.queued.size(), size_t(1));
        turns.run();
        resize.schedule({380, 420});
        QCOMPARE(turns.queued.size(), size_t(1));
        turns.run();
        QCOMPARE(frame, QRectF(100, 50, 380, 420));
    }
};

QTEST_APPLESS_MAIN(TestPanelPlacement)
#include "TestPanelPlacement.moc"
