#include "core/shell/SwayTreePlace.h"

#include <QTest>

using namespace razu;

namespace {

// sway's tree, cut down: one output with a bar's room at the top, a tiled terminal and a
// floating XWayland window, and a second output with a window of its own.
const QByteArray kTree =
    R"({"type": "root", "rect": {"x": 0, "y": 0, "width": 3840, "height": 1080},
  "nodes": [
    {"type": "output", "name": "__i3", "rect": {"x": 0, "y": 0, "width": 0, "height": 0},
     "nodes": [{"type": "workspace", "rect": {"x": 0, "y": 0, "width": 0, "height": 0},
                "floating_nodes": [{"type": "floating_con", "window": 99,
                                    "rect": {"x": 5, "y": 5, "width": 10, "height": 10}}]}]},
    {"type": "output", "name": "HEADLESS-1", "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080},
     "nodes": [{"type": "workspace", "rect": {"x": 0, "y": 30, "width": 1920, "height": 1050},
                "nodes": [{"type": "con", "window": null,
                           "rect": {"x": 0, "y": 30, "width": 1920, "height": 1050}}],
                "floating_nodes": [{"type": "floating_con", "window": 4194307,
                                    "rect": {"x": 1560, "y": 30, "width": 360, "height": 420}}]}]},
    {"type": "output", "name": "HEADLESS-2", "rect": {"x": 1920, "y": 0, "width": 1920, "height": 1080},
     "nodes": [{"type": "workspace", "rect": {"x": 1920, "y": 0, "width": 1920, "height": 1052},
                "nodes": [{"type": "con", "window": 12, "rect": {"x": 1920, "y": 0, "width": 1920, "height": 1052}}]}]}
  ]})";

} // namespace

class TestSwayTreePlace : public QObject {
    Q_OBJECT

private slots:
    void found() {
        const auto floating = SwayTreePlace::of(kTree, 4194307);
        QVERIFY(floating);
        QCOMPARE(floating->window, QRectF(1560, 30, 360, 420));
        QCOMPARE(floating->output, QRectF(0, 0, 1920, 1080));
        QCOMPARE(floating->workArea, QRectF(0, 30, 1920, 1050));
        // Tiled, on the second output: that output's rectangles.
        const auto tiled = SwayTreePlace::of(kTree, 12);
        QVERIFY(tiled);
        QCOMPARE(tiled->output, QRectF(1920, 0, 1920, 1080));
        QCOMPARE(tiled->workArea, QRectF(1920, 0, 1920, 1052));
    }

    // Not in the tree, no window at all, sway's scratchpad (no workspace) or not a tree.
    void notFound_data() {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<quint32>("window");
        QTest::newRow("unknown window") << kTree << quint32(7);
        QTest::newRow("no window") << kTree << quint32(0);
        QTest::newRow("scratchpad window") << kTree << quint32(99);
        QTest::newRow("not JSON") << QByteArray("{\"type\": ") << quint32(12);
        QTest::newRow("a list") << QByteArray("[]") << quint32(12);
    }
    void notFound() {
        QFETCH(QByteArray, tree);
        QFETCH(quint32, window);
        QVERIFY(!SwayTreePlace::of(tree, window));
    }
};

QTEST_APPLESS_MAIN(TestSwayTreePlace)
#include "TestSwayTreePlace.moc"
