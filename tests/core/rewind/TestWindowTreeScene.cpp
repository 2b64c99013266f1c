#include "core/rewind/WaylandScene.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace razu;
using namespace razu::WaylandScene;

namespace {

// A reading of a floating window: when, its frame's top-left corner and its content's size
// as listed, its size on the X server, and whether the desktop told of a change of it since
// the last reading.
struct Step {
    qint64 at = 0;
    QPoint corner;
    QSize size;
    std::optional<QSize> drawn;
    bool stirred = false;
};

// A window of the desktop's list with only its id and box.
Window windowAt(quint64 id, const QRect& box) {
    Window window;
    window.id = id;
    window.box = box;
    return window;
}

QJsonObject rect(int x, int y, int w, int h) {
    return QJsonObject{{"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

QJsonObject output(qint64 id, const char* name, QJsonObject area, double scale, int w, int h,
                   QJsonArray workspaces) {
    return QJsonObject{{"id", id},
                       {"type", "output"},
                       {"name", name},
                       {"rect", area},
                       {"scale", scale},
                       {"transform", "normal"},
                       {"current_mode", QJsonObject{{"width", w}, {"height", h}}},
                       {"focused", false},
                       {"nodes", workspaces}};
}

QJsonObject view(qint64 id, const char* name, QJsonObject area, QJsonObject inner, int title,
                 bool visible = true) {
    return QJsonObject{{"id", id},
                       {"type", "con"},
                       {"name", name},
                       {"rect", area},
                       {"window_rect", inner},
                       {"deco_rect", rect(0, 0, area.value("width").toInt(), title)},
                       {"visible", visible},
                       {"focused", false},
                       {"fullscreen_mode", 0},
                       {"nodes", QJsonArray{}},
                       {"floating_nodes", QJsonArray{}}};
}

QJsonObject workspace(qint64 id, QJsonArray tiled, QJsonArray floating) {
    return QJsonObject{{"id", id},
                       {"type", "workspace"},
                       {"name", QString::number(id)},
                       {"nodes", tiled},
                       {"floating_nodes", floating}};
}

// Two outputs: a 1920 × 1080 one at scale 1 and, right of it, one of 1920 × 1080 pixels at
// scale 2 (960 × 540 of the layout). On the first: a tiled terminal (native), a floating
// XWayland window above it with the focus, a hidden window; on the second a full-screen
// window and a floating one that sway still shows above it (a dialog of it).
QByteArray tree() {
    QJsonObject foot = view(5, "notes", rect(0, 27, 1920, 1053), rect(2, 0, 1916, 1051), 27);
    foot.insert("pid", 101);
    foot.insert("app_id", "foot");
    QJsonObject xterm = view(6, "vault", rect(700, 400, 400, 300), rect(2, 0, 396, 298), 27);
    xterm.insert("type", "floating_con");
    xterm.insert("pid", 202);
    xterm.insert("app_id", QJsonValue());
    xterm.insert("window", 4194316);
    xterm.insert("focused", true);
    xterm.insert("window_properties", QJsonObject{{"class", "XTerm"}, {"instance", "xterm"}});
    xterm.insert("geometry", rect(0, 0, 640, 480));
    QJsonObject hidden = view(7, "hidden", rect(0, 0, 100, 100), rect(0, 0, 100, 100), 0, false);
    hidden.insert("pid", 303);
    QJsonObject full = view(9, "film", rect(1920, 0, 960, 540), rect(0, 0, 960, 540), 0);
    full.insert("pid", 404);
    full.insert("app_id", "player");
    full.insert("fullscreen_mode", 1);
    QJsonObject tool = view(10, "tool", rect(2000, 100, 200, 100), rect(0, 0, 200, 100), 0);
    tool.insert("pid", 505);
    tool.insert("app_id", "tool");
    const QJsonObject root{
        {"id", 1},
        {"type", "root"},
        {"nodes", QJsonArray{
                      output(2147483647, "__i3", rect(0, 0, 1920, 1080), 1, 0, 0,
                             QJsonArray{workspace(2147483646, QJsonArray{hidden}, {})}),
                      output(3, "HEADLESS-1", rect(0, 0, 1920, 1080), 1, 1920, 1080,
                             QJsonArray{workspace(4, QJsonArray{foot, hidden}, QJsonArray{xterm})}),
                      output(8, "HEADLESS-2", rect(1920, 0, 960, 540), 2, 1920, 1080,
                             QJsonArray{workspace(11, QJsonArray{full}, QJsonArray{tool})}),
                  }}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// A window of sway's tree without a title bar: its content is its box.
QJsonObject plain(qint64 id, const QRect& r, bool floating = false, int fullScreen = 0) {
    QJsonObject window = view(id, "window", rect(r.x(), r.y(), r.width(), r.height()),
                              rect(0, 0, r.width(), r.height()), 0);
    window.insert("pid", 1000 + id);
    if (floating) window.insert("type", "floating_con");
    window.insert("fullscreen_mode", fullScreen);
    return window;
}

// Two 1920 × 1080 outputs at scale 1, the second right of the first, each showing one
// workspace with the tiled and floating nodes given.
QByteArray twoOutputs(QJsonArray tiled1, QJsonArray floating1, QJsonArray tiled2,
                      QJsonArray floating2) {
    const QJsonObject root{
        {"id", 1},
        {"type", "root"},
        {"nodes", QJsonArray{output(3, "HEADLESS-1", rect(0, 0, 1920, 1080), 1, 1920, 1080,
                                    QJsonArray{workspace(4, tiled1, floating1)}),
                             output(8, "HEADLESS-2", rect(1920, 0, 1920, 1080), 1, 1920, 1080,
                                    QJsonArray{workspace(11, tiled2, floating2)})}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

class TestWindowTreeScene : public QObject {
    Q_OBJECT
private slots:
    void swayTreeGivesOutputsAndShownWindowsBottomToTop() {
        const std::optional<Scene> scene = fromSwayTree(tree());
        QVERIFY(scene);
        QCOMPARE(scene->outputs.size(), 2);
        QCOMPARE(scene->outputs[0].name, QStringLiteral("HEADLESS-1"));
        QVERIFY(scene->outputs[0].focused);
        QCOMPARE(scene->outputs[1].scale, 2.0);
        QCOMPARE(scene->outputs[1].pixels, QSize(1920, 1080));
        QVERIFY(!scene->outputs[1].focused);

        QList<quint64> order;
        for (const Window& window : scene->windows)
            order << window.id;
        // Hidden windows left out, floating above tiled, full-screen last with its dialog.
        QCOMPARE(order, (QList<quint64>{5, 6, 9, 10}));
        const Window& foot = scene->windows[0];
        QCOMPARE(foot.appId, std::optional<QString>(QStringLiteral("foot")));
        QCOMPARE(foot.content, QRect(2, 27, 1916, 1051));
        QCOMPARE(foot.box, QRect(0, 0, 1920, 1080));
        const Window& xterm = scene->windows[1];
        QCOMPARE(xterm.x11Window, std::optional<quint32>(4194316));
        QCOMPARE(xterm.x11Class, std::optional<QString>(QStringLiteral("XTerm")));
        QVERIFY(!xterm.appId);
        QCOMPARE(xterm.box, QRect(700, 373, 400, 327));
        QVERIFY(xterm.floating && !foot.floating);
        QCOMPARE(xterm.natural, QSize(640, 480));
        QCOMPARE(scene->focused()->id, quint64(6));
        QCOMPARE(scene->outputOf(scene->windows[3])->name, QStringLiteral("HEADLESS-2"));

        QVERIFY(!fromSwayTree("[]"));
        QVERIFY(!fromSwayTree("{\"type\":\"output\"}"));
    }

    void onlyIncludedContentKeepsItsPixelsMappedExactly() {
        const Scene scene = *fromSwayTree(tree());
        // The terminal and the tool are included; the floating window, the player are not.
        const auto included = [](const Window& w) { return w.id == 5 || w.id == 10; };
        const QRegion kept = keptArea(scene.windows, included, Overhangs(), QRegion());
        const QRegion first = toPicture(kept, scene.outputs[0]);
        // The floating window left out reaches as far as the size it asked for on opening.
        QCOMPARE(first, QRegion(QRect(2, 27, 1916, 1051)) - QRect(700, 373, 400, 327) -
                            QRect(702, 400, 640, 480));
        // The tool lies above the full-screen player, which is left out: black there too.
        QCOMPARE(toPicture(kept, scene.outputs[1]), QRegion());
        // Where nothing is left out beneath it, it keeps its content, at twice the scale from
        // the second output's origin.
        const auto withPlayer = [](const Window& w) { return w.id == 5 || w.id >= 9; };
        QCOMPARE(toPicture(keptArea(scene.windows, withPlayer, Overhangs(), QRegion()),
                           scene.outputs[1]),
                 QRegion(QRect(0, 0, 1920, 1080)));

        // Black areas given go too.
        QCOMPARE(toPicture(keptArea(scene.windows, included, Overhangs(), QRegion(0, 0, 100, 100)),
                           scene.outputs[0]),
                 first - QRect(0, 0, 100, 100));

        // At a scale of 1.5 an edge between pixels is rounded inwards.
        Output odd = scene.outputs[0];
        odd.scale = 1.5;
        odd.pixels = QSize(2880, 1620);
        QCOMPARE(toPicture(QRegion(QRect(1, 1, 3, 3)), odd), QRegion(QRect(2, 2, 4, 4)));
        QCOMPARE(toPicture(QRegion(QRect(1, 1, 1, 1)), odd), QRegion(QRect(2, 2, 1, 1)));
        // A layout pixel that covers no whole picture pixel keeps nothing.
        odd.scale = 0.75;
        QCOMPARE(toPicture(QRegion(QRect(1, 1, 1, 1)), odd), QRegion());
    }

    // sway draws on each output its own tiled windows, then the floating windows of every
    // output; an output showing a full-screen window draws only that window, and above it its
    // dialogs. Each row: a tree of two outputs (the first at 0,0, the second at 1920,0, both
    // 1920 × 1080), the order of the windows bottom to top, the windows whose pixels are
    // kept, and the kept area that follows.
    void windowsOfTwoOutputsInTheOrderSwayDrawsThem_data() {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<QList<quint64>>("order");
        QTest::addColumn<QList<quint64>>("included");
        QTest::addColumn<QRegion>("kept");

        // Seen: KeePassXC floating on the first output across the border, over a terminal
        // tiled on the second. Laid on output by output, the terminal covered it and
        // 1922,150 378 × 700 of it was kept.
        {
            QJsonObject notes = plain(5, QRect(0, 0, 1920, 1080));
            QJsonObject vault =
                view(6, "vault", rect(1600, 150, 700, 700), rect(0, 0, 700, 700), 27);
            vault.insert("type", "floating_con");
            vault.insert("pid", 606);
            QJsonObject foot =
                view(9, "foot", rect(1920, 27, 1920, 1053), rect(2, 0, 1916, 1051), 27);
            foot.insert("pid", 909);
            QTest::newRow("floating across the border, over the next output's tiled window")
                << twoOutputs({notes}, {vault}, {foot}, {}) << QList<quint64>{5, 9, 6}
                << QList<quint64>{5, 9}
                << QRegion(QRect(0, 0, 1920, 1080)) + QRect(1922, 27, 1916, 1051) -
                       QRect(1600, 123, 700, 727);
        }
        // An output showing a full-screen window draws no other output's floating window.
        QTest::newRow("a full-screen window covers another output's floating window")
            << twoOutputs({plain(5, QRect(0, 0, 1920, 1080))},
                          {plain(6, QRect(1600, 200, 700, 400), true)},
                          {plain(9, QRect(1920, 0, 1920, 1080), false, 1)}, {})
            << QList<quint64>{5, 6, 9} << QList<quint64>{5, 6} << QRegion(0, 0, 1920, 1080);
        // sway still shows a full-screen window's dialogs, above it.
        QTest::newRow("a dialog above its full-screen window")
            << twoOutputs({}, {}, {plain(9, QRect(1920, 0, 1920, 1080), false, 1)},
                          {plain(10, QRect(2400, 300, 600, 400), true)})
            << QList<quint64>{9, 10} << QList<quint64>{9}
            << QRegion(1920, 0, 1920, 1080) - QRect(2400, 300, 600, 400);
        // A container made full-screen: its windows are full-screen ones.
        {
            QJsonObject split = plain(20, QRect(0, 0, 1920, 1080), false, 1);
            split.insert("nodes", QJsonArray{plain(21, QRect(0, 0, 960, 1080)),
                                             plain(22, QRect(960, 0, 960, 1080))});
            QTest::newRow("the windows of a full-screen container, over another output's "
                          "floating window")
                << twoOutputs({split}, {}, {plain(5, QRect(1920, 0, 1920, 1080))},
                              {plain(6, QRect(1700, 200, 600, 400), true)})
                << QList<quint64>{5, 6, 21, 22} << QList<quint64>{5, 6, 21}
                << QRegion(0, 0, 960, 1080) + QRect(1920, 0, 1920, 1080);
        }
        // Where a dialog of a full-screen window reaches another output that shows a
        // full-screen window, sway does not draw it, and one list cannot hold that: its
        // content is cut to its own output and its box is black elsewhere.
        QTest::newRow("a full-screen window's dialog reaching another full-screen output")
            << twoOutputs({plain(9, QRect(0, 0, 1920, 1080), false, 1)}, {},
                          {plain(19, QRect(1920, 0, 1920, 1080), false, 1)},
                          {plain(20, QRect(1700, 300, 600, 400), true)})
            << QList<quint64>{9, 19, 20} << QList<quint64>{19, 20} << QRegion(1920, 0, 1920, 1080);
        // A window full-screen on every output, with a dialog of it on each output's workspace,
        // each cut to its own output.
        QTest::newRow("a window full-screen on every output, and its dialogs")
            << twoOutputs({plain(9, QRect(0, 0, 3840, 1080), false, 2)},
                          {plain(10, QRect(1700, 300, 400, 300), true)}, {},
                          {plain(20, QRect(2400, 300, 600, 400), true)})
            << QList<quint64>{9, 10, 20} << QList<quint64>{9, 10}
            << QRegion(0, 0, 3840, 1080) - QRect(1920, 300, 180, 300) - QRect(2400, 300, 600, 400);
    }

    void windowsOfTwoOutputsInTheOrderSwayDrawsThem() {
        QFETCH(QByteArray, tree);
        QFETCH(QList<quint64>, order);
        QFETCH(QList<quint64>, included);
        QFETCH(QRegion, kept);
        const std::optional<Scene> scene = fromSwayTree(tree);
        QVERIFY(scene);
        QCOMPARE(scene->outputs.size(), 2);
        QList<quint64> ids;
        for (const Window& window : scene->windows)
            ids << window.id;
        QCOMPARE(ids, order);
        const QRegion area = keptArea(
            scene->windows, [&](const Window& w) { return included.contains(w.id); }, Overhangs(),
            QRegion());
        QCOMPARE(area, kept);
        // Nothing of a window left out is kept, on either output.
        for (const Window& window : scene->windows)
            if (!included.contains(window.id)) QVERIFY(!area.intersects(window.box));
    }

    void changedWindowsStayBlackUntilTheySettle() {
        Movements movements;
        const Window a = windowAt(1, QRect(0, 0, 100, 100));
        const Window b = windowAt(2, QRect(500, 0, 100, 100));
        movements.note({a}, 1000);
        // The first reading is the start.
        QCOMPARE(movements.unsettled(1000), QRegion());
        // A window new since then has just appeared.
        movements.note({a, b}, 1500);
        QCOMPARE(movements.unsettled(1500), QRegion(b.box));
        QCOMPARE(movements.unsettled(1800), QRegion());

        movements.note({a, b}, 2000);
        QCOMPARE(movements.unsettled(2000), QRegion());

        Window moved = a;
        moved.box = QRect(50, 0, 100, 100);
        movements.note({moved}, 3000); // a moved, b went away
        QCOMPARE(movements.unsettled(3000), QRegion(QRect(0, 0, 150, 100)) + b.box);
        QCOMPARE(movements.unsettled(3299), QRegion(QRect(0, 0, 150, 100)) + b.box);
        QCOMPARE(movements.unsettled(3300), QRegion());
        // A reading that agrees brings nothing new.
        movements.note({moved}, 3400);
        QCOMPARE(movements.unsettled(3400), QRegion());
    }

    // sway may draw a window left out at a place between two readings, where neither saw it:
    // after any change of such a window, and after a first reading that shows one, no picture
    // is trusted for a while. Changes of kept windows only blacken their boxes.
    void changedHiddenWindowsHoldPicturesBack() {
        const Window kept = windowAt(1, QRect(0, 0, 100, 100));
        const Window vault = windowAt(2, QRect(500, 0, 100, 100));
        const auto hidden = [](const Window& window) { return window.id == 2; };
        const qint64 quiet = Movements::quietMs;

        Movements movements;
        movements.note({kept}, 1000, hidden);
        QVERIFY(!movements.hiddenUnsettled(1000)); // nothing hidden on the first reading
        movements.note({kept, vault}, 2000, hidden);
        QVERIFY(movements.hiddenUnsettled(2000)); // appeared
        QVERIFY(movements.hiddenUnsettled(2000 + quiet - 1));
        QVERIFY(!movements.hiddenUnsettled(2000 + quiet));

        Window keptMoved = kept;
        keptMoved.box.translate(300, 0);
        movements.note({keptMoved, vault}, 4000, hidden);
        QVERIFY(!movements.hiddenUnsettled(4000));
        QCOMPARE(movements.unsettled(4000), QRegion(QRect(0, 0, 400, 100)));

        Window vaultMoved = vault;
        vaultMoved.box = QRect(520, 10, 80, 90);
        movements.note({keptMoved, vaultMoved}, 5000, hidden);
        QVERIFY(movements.hiddenUnsettled(5000 + quiet - 1));
        // A reading that agrees starts no new wait; going away does.
        movements.note({keptMoved, vaultMoved}, 5500, hidden);
        QVERIFY(!movements.hiddenUnsettled(5000 + quiet));
        movements.note({keptMoved}, 7000, hidden);
        QVERIFY(movements.hiddenUnsettled(7000));
        QVERIFY(!movements.hiddenUnsettled(7000 + quiet));

        // One the readings did not see change, told otherwise (sway's window events).
        movements.hiddenChanged(8000);
        QVERIFY(movements.hiddenUnsettled(8000 + quiet - 1));
        QVERIFY(!movements.hiddenUnsettled(8000 + quiet));

        // A stream started afresh with a hidden window on screen.
        movements.clear();
        movements.note({kept, vault}, 9000, hidden);
        QVERIFY(movements.hiddenUnsettled(9000));
        QVERIFY(!movements.hiddenUnsettled(9000 + quiet));
        QCOMPARE(movements.unsettled(9000), QRegion());
    }

    // sway lists the size it asked a floating window's program for and draws the program's
    // last picture whole: a program that stays larger (its minimum size, or stopped) shows it
    // past the box, so such a window reaches as far as its largest size, and as far as the
    // size it asked for on opening.
    void floatingWindowsReachAsFarAsTheirLargestSize() {
        Window vault;
        vault.id = 7;
        vault.floating = true;
        vault.natural = QSize(800, 600);
        vault.box = QRect(600, 273, 700, 527);
        vault.content = QRect(602, 300, 696, 500);
        Window tiled;
        tiled.id = 8;
        tiled.box = QRect(0, 0, 960, 1080);
        tiled.content = QRect(0, 27, 960, 1053);
        Overhangs overhangs;
        overhangs.note({tiled, vault}, 1000);
        // Asked for 800 × 600 on opening: that far from the content's corner.
        QCOMPARE(overhangs.reach(vault), QRegion(vault.box) + QRect(602, 300, 800, 600));
        // Tiled windows are cut to their box.
        QCOMPARE(overhangs.reach(tiled), QRegion(tiled.box));

        // Listed larger, then made small and moved: its largest size, from the new corner.
        Window large = vault;
        large.box = QRect(600, 273, 1000, 727);
        large.content = QRect(602, 300, 996, 700);
        overhangs.note({tiled, large}, 2000);
        Window small = vault;
        small.box = QRect(100, 123, 300, 227);
        small.content = QRect(102, 150, 296, 200);
        overhangs.note({tiled, small}, 3000);
        QCOMPARE(overhangs.reach(small), QRegion(small.box) + QRect(102, 150, 996, 700));
        // The same, however often the small size is read again, and while the window is on a
        // workspace not shown.
        overhangs.note({tiled}, 4000);
        overhangs.note({tiled, small}, 5000);
        QCOMPARE(overhangs.reach(small), QRegion(small.box) + QRect(102, 150, 996, 700));
        // A window not noted yet reaches as far as it asked for on opening.
        Window fresh = small;
        fresh.id = 9;
        QCOMPARE(overhangs.reach(fresh), QRegion(fresh.box) + QRect(102, 150, 800, 600));

        // An excluded floating window's reach is black over the tiled window beneath it.
        const auto included = [](const Window& w) { return w.id == 8; };
        const QRegion kept = keptArea({tiled, small}, included, overhangs, QRegion());
        QVERIFY(!kept.intersects(QRect(102, 150, 996, 700)));
        QCOMPARE(kept, QRegion(tiled.content) - QRect(102, 150, 996, 700) - small.box);
    }

    // A floating window's larger pictures are forgotten only once something besides its
    // program (the X server) has told, in readings a settle time apart with no change of the
    // window between them, that it is drawn at its listed size. A KeePassXC of XWayland once
    // 1800 × 1000, then 400 × 300 in a corner. Each row: the readings of it after the large one
    // (at 0 ms), and whether it still reaches as far as 1800 × 1000 after the last.
    void floatingWindowsForgetLargerPicturesOnlyOnceDrawnAtTheirSize_data() {
        QTest::addColumn<QList<Step>>("readings");
        QTest::addColumn<bool>("large");
        const QSize small(400, 300);
        const auto at = [&small](qint64 ms, std::optional<QSize> drawn, QPoint corner = {1400, 700},
                                 bool stirred = false) {
            return Step{ms, corner, small, drawn, stirred};
        };
        QTest::newRow("drawn at its size, read a settle time apart")
            << QList<Step>{at(1000, small), at(1300, small)} << false;
        QTest::newRow("read once at its size") << QList<Step>{at(1000, small)} << true;
        QTest::newRow("read twice, less than a settle time apart")
            << QList<Step>{at(1000, small), at(1299, small)} << true;
        QTest::newRow("the old picture still on the X server")
            << QList<Step>{at(1000, QSize(1800, 1000)), at(5000, QSize(1800, 1000))} << true;
        QTest::newRow("drawn at its size only on the last reading")
            << QList<Step>{at(1000, QSize(1800, 1000)), at(5000, small)} << true;
        QTest::newRow("nothing tells its size (a native Wayland window)")
            << QList<Step>{at(1000, std::nullopt), at(60000, std::nullopt)} << true;
        QTest::newRow("told of a change between the readings")
            << QList<Step>{at(1000, small), at(1300, small, {1400, 700}, true)} << true;
        QTest::newRow("told of a change, then read unchanged a settle time later")
            << QList<Step>{at(1000, small), at(1300, small, {1400, 700}, true), at(1600, small)}
            << false;
        QTest::newRow("moved between the readings")
            << QList<Step>{at(1000, small), at(1300, small, {1300, 600})} << true;
        const QSize large(1800, 1000);
        QTest::newRow("made large again, then small while nothing tells its size")
            << QList<Step>{at(1000, small), at(1300, small), Step{2000, {50, 40}, large, large},
                           at(3000, std::nullopt), at(9000, std::nullopt)}
            << true;
    }

    void floatingWindowsForgetLargerPicturesOnlyOnceDrawnAtTheirSize() {
        QFETCH(QList<Step>, readings);
        QFETCH(bool, large);
        Window vault;
        vault.id = 5;
        vault.floating = true;
        vault.natural = QSize(800, 600);
        vault.box = QRect(50, 40, 1800, 1027);
        vault.content = QRect(50, 67, 1800, 1000);
        vault.drawn = vault.content.size();
        Overhangs overhangs;
        overhangs.note({vault}, 0);
        for (const Step& step : readings) {
            vault.content = QRect(step.corner + QPoint(0, 27), step.size);
            vault.box = vault.content.adjusted(0, -27, 0, 0);
            vault.drawn = step.drawn;
            overhangs.note({vault}, step.at, [&step](const Window&) { return step.stirred; });
        }
        const QRegion reach = overhangs.reach(vault);
        const QRegion larger =
            QRegion(vault.box) + QRect(vault.content.topLeft(), QSize(1800, 1000));
        QCOMPARE(reach, large ? larger : QRegion(vault.box));

        // Around it, a terminal beneath keeps all of its content once the window is drawn at
        // its size, and none where the larger picture may be while it may.
        Window terminal = windowAt(1, QRect(0, 0, 1920, 1080));
        terminal.content = QRect(0, 27, 1920, 1053);
        const auto included = [](const Window& w) { return w.id == 1; };
        QCOMPARE(keptArea({terminal, vault}, included, overhangs, QRegion()),
                 QRegion(terminal.content) - (large ? larger : QRegion(vault.box)));
    }

    // A window left out that changed between two readings may have been drawn where neither
    // saw it (KWin's script and sway's events tell of such changes): the change of a window
    // not included, of one whose owner is not known, or changes the desktop did not follow,
    // keep pictures back for the quiet time even when the two readings agree.
    void changesOfLeftOutWindowsBetweenReadingsHoldPicturesBack_data() {
        QTest::addColumn<std::optional<QList<Window>>>("changed");
        QTest::addColumn<bool>("held");
        Window terminal = windowAt(1, QRect(0, 0, 960, 1080));
        terminal.pid = 100;
        Window vault = windowAt(2, QRect(900, 0, 600, 400));
        vault.pid = 200;
        Window unknown = windowAt(3, QRect(0, 0, 10, 10));
        Window desktop; // a switch of the shown desktop: no window named
        QTest::newRow("not followed") << std::optional<QList<Window>>() << true;
        QTest::newRow("no change") << std::optional(QList<Window>{}) << false;
        QTest::newRow("an included window") << std::optional(QList<Window>{terminal}) << false;
        QTest::newRow("a window left out (to the shown desktop and away again)")
            << std::optional(QList<Window>{terminal, vault}) << true;
        QTest::newRow("a window of no known owner")
            << std::optional(QList<Window>{unknown}) << true;
        QTest::newRow("the shown desktop switched")
            << std::optional(QList<Window>{desktop}) << true;
    }

    void changesOfLeftOutWindowsBetweenReadingsHoldPicturesBack() {
        QFETCH(std::optional<QList<Window>>, changed);
        QFETCH(bool, held);
        const auto included = [](const Window& w) { return w.pid == 100; };
        const auto hidden = [&included](const Window& w) { return !included(w); };
        Window terminal = windowAt(1, QRect(0, 0, 960, 1080));
        terminal.pid = 100;
        const qint64 quiet = Movements::quietMs;
        Movements movements;
        movements.note({terminal}, 1000, hidden);
        // The same windows read again: only what the desktop told holds pictures back.
        movements.note({terminal}, 5000, hidden);
        QCOMPARE(leftOutAmong(changed, included), held);
        if (leftOutAmong(changed, included)) movements.hiddenChanged(5000);
        QCOMPARE(movements.hiddenUnsettled(5000 + quiet - 1), held);
        QVERIFY(!movements.hiddenUnsettled(5000 + quiet));
    }

    // A window left out is black wherever it lies, also beneath included windows: sway and
    // KWin blend a translucent window above with it, and a stopped program's floating window
    // made larger shows its old picture centred in the box, with what lies beneath around it.
    // Each row: the windows bottom to top (the terminal, 1, tiled under all), those noted
    // earlier by Overhangs, the ids included, and the area kept.
    void leftOutWindowsAreBlackWhateverLiesAbove_data() {
        QTest::addColumn<QList<Window>>("windows");
        QTest::addColumn<QList<Window>>("earlier");
        QTest::addColumn<QList<quint64>>("included");
        QTest::addColumn<QRegion>("kept");

        const auto window = [](quint64 id, const QRect& box, bool floating = false) {
            Window w = windowAt(id, box);
            w.content = box.adjusted(0, 20, 0, 0);
            w.floating = floating;
            return w;
        };
        const Window terminal = window(1, QRect(0, 0, 1000, 800));
        const QRect screen = terminal.content;

        const Window vault = window(2, QRect(100, 100, 400, 300));
        const Window over = window(3, QRect(300, 200, 400, 300));
        QTest::newRow("an included window above one left out")
            << QList<Window>{vault, over} << QList<Window>{} << QList<quint64>{3}
            << QRegion(over.content) - vault.box;
        const Window beside = window(3, QRect(600, 0, 300, 300));
        QTest::newRow("an included window elsewhere keeps its content")
            << QList<Window>{vault, beside} << QList<Window>{} << QList<quint64>{3}
            << QRegion(beside.content);
        QTest::newRow("one left out, covered whole by the terminal")
            << QList<Window>{vault, window(1, QRect(0, 0, 1000, 800))} << QList<Window>{}
            << QList<quint64>{1} << QRegion(screen) - vault.box;
        QTest::newRow("all included: the one above keeps its content")
            << QList<Window>{vault, over} << QList<Window>{} << QList<quint64>{2, 3}
            << QRegion(vault.content) - over.box + over.content;

        // Floating over the terminal, with an included dialog floating above.
        const Window dialog = window(3, QRect(250, 150, 250, 100), true);
        const Window small = window(2, QRect(100, 100, 200, 150), true);
        const Window large = window(2, QRect(100, 100, 600, 400), true);
        QTest::newRow("a floating window left out, made larger (its program stopped)")
            << QList<Window>{terminal, large, dialog} << QList<Window>{terminal, small}
            << QList<quint64>{1, 3} << QRegion(screen) - large.box;
        QTest::newRow("a floating window left out, made smaller: as far as its largest size")
            << QList<Window>{terminal, small, dialog} << QList<Window>{terminal, large}
            << QList<quint64>{1, 3}
            << QRegion(screen) - small.box - QRect(large.content.topLeft(), large.content.size());
        QTest::newRow("an included floating window made smaller keeps only its content")
            << QList<Window>{terminal, small} << QList<Window>{terminal, large}
            << QList<quint64>{1, 2} << QRegion(screen) - small.box + small.content;
    }

    void leftOutWindowsAreBlackWhateverLiesAbove() {
        QFETCH(QList<Window>, windows);
        QFETCH(QList<Window>, earlier);
        QFETCH(QList<quint64>, included);
        QFETCH(QRegion, kept);
        Overhangs overhangs;
        overhangs.note(earlier, 1000);
        overhangs.note(windows, 2000);
        const auto keeps = [&](const Window& w) { return included.contains(w.id); };
        const QRegion area = keptArea(windows, keeps, overhangs, QRegion());
        QCOMPARE(area, kept);
        const QRegion leftOut = leftOutArea(windows, keeps, overhangs);
        QCOMPARE(area & leftOut, QRegion());
        for (const Window& window : windows)
            if (!keeps(window)) QVERIFY((QRegion(window.box) - leftOut).isEmpty());
    }

    // A window event of sway names its window as the tree does, shown or not.
    void swayWindowEventsNameTheirWindow() {
        QJsonObject xterm =
            view(6, "vault", rect(700, 400, 400, 300), rect(2, 0, 396, 298), 27, false);
        xterm.insert("type", "floating_con");
        xterm.insert("pid", 202);
        xterm.insert("window", 4194316);
        xterm.insert("window_properties", QJsonObject{{"class", "KeePassXC"}});
        const std::optional<Window> moved = fromSwayWindowEvent(
            QJsonDocument(QJsonObject{{"change", "move"}, {"container", xterm}}).toJson());
        QVERIFY(moved);
        QCOMPARE(moved->id, quint64(6));
        QCOMPARE(moved->pid, std::optional<qint32>(202));
        QCOMPARE(moved->x11Window, std::optional<quint32>(4194316));
        QCOMPARE(moved->x11Class, std::optional<QString>(QStringLiteral("KeePassXC")));
        QCOMPARE(moved->box, QRect(700, 373, 400, 327));
        QVERIFY(moved->floating);
        QVERIFY(!fromSwayWindowEvent(R"({"change":"focus"})"));
        QVERIFY(!fromSwayWindowEvent("not json"));
    }

    void layoutsCompareOutputByOutput() {
        const Scene scene = *fromSwayTree(tree());
        QList<Output> other = scene.outputs;
        QVERIFY(sameLayout(scene.outputs, other));
        other[1].focused = true; // focus is no part of the layout
        QVERIFY(sameLayout(scene.outputs, other));
        other[1].scale = 1;
        QVERIFY(!sameLayout(scene.outputs, other));
        QVERIFY(!sameLayout(scene.outputs, scene.outputs.mid(0, 1)));

        const QByteArray outputs =
            QJsonDocument(
                QJsonArray{
                    QJsonObject{{"id", 3},
                                {"name", "HEADLESS-1"},
                                {"active", true},
                                {"rect", rect(0, 0, 1920, 1080)},
                                {"scale", 1.0},
                                {"transform", "normal"},
                                {"current_mode", QJsonObject{{"width", 1920}, {"height", 1080}}}},
                    QJsonObject{{"id", 12}, {"name", "OFF-1"}, {"active", false}},
                })
                .toJson();
        const std::optional<QList<Output>> read = fromSwayOutputs(outputs);
        QVERIFY(read);
        QCOMPARE(read->size(), 1);
        QVERIFY(sameLayout(*read, scene.outputs.mid(0, 1)));
    }
};

QTEST_GUILESS_MAIN(TestWindowTreeScene)
#include "TestWindowTreeScene.moc"
