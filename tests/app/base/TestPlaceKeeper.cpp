// The keeper of a window's place where the compositor places the windows itself (sway),
// against a fake compositor: it brings the window to its place (after the compositor's
// centring, before the window is mapped, with the X server a move behind) with few moves,
// gives up on a compositor that does not follow, never moves a window back that the user
// moved until the window is shown again, and hands the desktop's units to the compositor
// at a device pixel ratio of 2 (the test runs with QT_SCALE_FACTOR=2).

#include "app/base/OwnWindows.h"
#include "app/base/PlaceKeeper.h"
#include "support/FakeWindowPlacement.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace razu;
using test::FakeWindowPlacement;

namespace {

constexpr quint32 kWindow = 7;
const QSizeF kSize(400, 300);
const QPoint kWanted(3000, 40);

// Waits for the keeper to have stopped.
bool stops(const PlaceKeeper& keeper) {
    return QTest::qWaitFor([&] { return !keeper.active(); }, 5000);
}

} // namespace

class TestPlaceKeeper : public QObject {
    Q_OBJECT

private slots:
    void bringsTheWindowToItsPlace_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("moves");
        QTest::newRow("centred as it is mapped") << "centred" << 1;
        QTest::newRow("not mapped at first") << "unmapped" << 1;
        QTest::newRow("already there") << "there" << 0;
        // At its place in the compositor's layout, centred on the X server: a step aside
        // and back, which the compositor passes on.
        QTest::newRow("the X server a move behind") << "behind" << 2;
    }
    void bringsTheWindowToItsPlace() {
        QFETCH(QString, start);
        QFETCH(int, moves);
        auto compositor = std::make_shared<FakeWindowPlacement>();
        if (start != QLatin1String("unmapped")) compositor->mapCentred(kWindow, kSize);
        if (start == QLatin1String("there") || start == QLatin1String("behind"))
            compositor->windows[kWindow].frame.moveTopLeft(kWanted);
        if (start == QLatin1String("there")) compositor->windows[kWindow].onServer = kWanted;
        PlaceKeeper keeper(compositor, kWindow);
        keeper.keep([] { return std::optional(kWanted); });
        if (start == QLatin1String("unmapped")) {
            QTRY_VERIFY(compositor->reads >= 3);
            compositor->mapCentred(kWindow, kSize);
        }
        QVERIFY(stops(keeper));
        QCOMPARE(compositor->windows[kWindow].frame.topLeft().toPoint(), kWanted);
        QCOMPARE(compositor->windows[kWindow].onServer, std::optional(kWanted));
        QCOMPARE(compositor->moves.size(), moves);
        QVERIFY(!keeper.userMoved());
    }

    // A compositor that does not do what it is asked (the wrong units, a window it does
    // not float) gets a bounded number of moves.
    void givesUpOnACompositorThatDoesNotFollow() {
        auto compositor = std::make_shared<FakeWindowPlacement>();
        compositor->followsMoves = false;
        compositor->mapCentred(kWindow, kSize);
        PlaceKeeper keeper(compositor, kWindow);
        keeper.keep([] { return std::optional(kWanted); });
        QVERIFY(stops(keeper));
        QCOMPARE(compositor->moves.size(), PlaceKeeper::kMoves);
        // Each restart (a resize, a move seen by Qt) is bounded too, and so is the showing.
        for (int i = 0; i < 10; ++i) {
            keeper.keep([] { return std::optional(kWanted); });
            QVERIFY(stops(keeper));
        }
        QCOMPARE(compositor->moves.size(), PlaceKeeper::kShowingMoves);
    }

    // Once the window was at its place, a place that is neither one the keeper asked for
    // nor the compositor's centring is the user's: the keeper stops and stays stopped,
    // whether it was running then or started again later; the compositor's centring after
    // a resize is undone as before.
    void neverFightsTheUser_data() {
        QTest::addColumn<bool>("whileKeeping");
        QTest::newRow("moved after the keeper stopped") << false;
        QTest::newRow("moved while the keeper runs") << true;
    }
    void neverFightsTheUser() {
        QFETCH(bool, whileKeeping);
        auto compositor = std::make_shared<FakeWindowPlacement>();
        compositor->mapCentred(kWindow, kSize);
        PlaceKeeper keeper(compositor, kWindow);
        const auto wanted = [] { return std::optional(kWanted); };
        keeper.keep(wanted);
        QVERIFY(stops(keeper));
        QCOMPARE(compositor->moves.size(), 1);

        // A resize: sway centres the window, and the keeper takes it back.
        compositor->centre(kWindow);
        keeper.keep(wanted);
        QVERIFY(stops(keeper));
        QCOMPARE(compositor->moves.size(), 2);
        QCOMPARE(compositor->windows[kWindow].frame.topLeft().toPoint(), kWanted);

        const QPoint userPlace(500, 700);
        if (whileKeeping) {
            // The user drags it just as the keeper has taken it back from the centre.
            compositor->afterMove = [&](quint32 window, const QPoint&) {
                compositor->afterMove = nullptr;
                compositor->userMove(window, userPlace);
            };
            compositor->centre(kWindow);
            keeper.keep(wanted);
        } else {
            compositor->userMove(kWindow, userPlace);
            keeper.keep(wanted); // Qt saw the window leave its place
        }
        QVERIFY(stops(keeper));
        QVERIFY(keeper.userMoved());
        const qsizetype moves = compositor->moves.size();
        const int reads = compositor->reads;
        for (int i = 0; i < 3; ++i)
            keeper.keep(wanted);
        QTest::qWait(300);
        QCOMPARE(compositor->moves.size(), moves);
        QCOMPARE(compositor->reads, reads);
        QCOMPARE(compositor->windows[kWindow].frame.topLeft().toPoint(), userPlace);

        // Shown again, it goes to its place again.
        keeper.newShowing();
        compositor->centre(kWindow);
        keeper.keep(wanted);
        QVERIFY(stops(keeper));
        QCOMPARE(compositor->windows[kWindow].frame.topLeft().toPoint(), kWanted);
    }

    // The program's coordinates are Qt's; the compositor gets the desktop's, here twice
    // as large. Hiding the window starts a new showing.
    void aWindowAtScaleTwo() {
        QWidget window;
        // Other children of the window's (timers, a layout) are no keeper of its place.
        new QTimer(&window);
        new QObject(&window);
        window.resize(200, 150);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.devicePixelRatioF(), 2.0);
        auto compositor = std::make_shared<FakeWindowPlacement>();
        const auto id = quint32(window.winId());
        compositor->mapCentred(id, kSize);
        OwnWindows::usePlacement(compositor);
        const QPoint wanted(1500, 20);
        const auto keep = [&] {
            OwnWindows::keepPlaceThroughCompositor(&window, [&] { return std::optional(wanted); });
        };
        keep();
        QTRY_VERIFY(!OwnWindows::keepingPlace(&window));
        QCOMPARE(compositor->moves, (QList<QPair<quint32, QPoint>>{{id, QPoint(3000, 40)}}));

        compositor->userMove(id, QPoint(100, 900));
        keep();
        QTRY_VERIFY(!OwnWindows::keepingPlace(&window));
        QCOMPARE(compositor->moves.size(), 1);

        window.hide();
        window.show();
        compositor->centre(id);
        keep();
        QTRY_VERIFY(!OwnWindows::keepingPlace(&window));
        QCOMPARE(compositor->moves.size(), 2);
        QCOMPARE(compositor->windows[id].frame.topLeft().toPoint(), QPoint(3000, 40));
        OwnWindows::usePlacement(nullptr);
    }
};

int main(int argc, char** argv) {
    // Qt's scale over the X server's pixels, as Xft.dpi or a user's setting gives it.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestPlaceKeeper test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestPlaceKeeper.moc"
