// Rewind with real programs that draw, end to end (the engine on the real look-ups and stream),
// with and without a compositing manager: a terminal that prints every second keeps making
// frames though nothing is mapped, moved or raised; a program that has stopped (a hung one)
// and is enlarged over KeePassXC shows nothing of it, whatever the X server copied into its
// window; a program's window embedded in an included one is judged by its own program.

#include "app/rewind/RewindCapture.h"
#include "support/AppProcess.h"
#include "support/ClientFixture.h"
#include "support/CompositingManager.h"
#include "support/DesktopProgram.h"
#include "support/RewindOnTheDesktop.h"
#include "support/X11Client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <optional>

using namespace razu;
using namespace razu::test;

namespace {

// Rewind at its shortest interval on the test display, the engine ticked by the test as its
// timer would tick it.
class RunningRewind {
public:
    // `maxGapMin`: the longest the sampler goes without keeping a frame (its shortest is half
    // a minute).
    explicit RunningRewind(const QJsonArray& excluded = {}, double maxGapMin = 5) {
        f.service.setFallback(FakeReply::json(200, QJsonObject{{"ok", true}}));
        f.start();
        QJsonObject capture{{"enabled", true}, {"sampleSec", 1}, {"maxGapMin", maxGapMin}};
        if (!excluded.isEmpty()) capture.insert("exclusions", QJsonObject{{"apps", excluded}});
        storeRewindCapture(f, capture);
        engine = std::make_unique<RewindCapture>(f.client, rewindOnTheDesktop(f));
        engine->started = true;
        engine->reevaluate();
    }
    ~RunningRewind() { engine->stop(); }
    bool running() const { return engine->state().running; }
    // Ticks once a second for a while, the engine's clock along with it.
    void tickFor(int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            f.time.advance(1);
            engine->tick();
            engine->drainProcessing();
            QTest::qWait(1000);
        }
        engine->drainProcessing();
    }
    // Ticks until at least `count` frames were uploaded, up to a minute (a loaded machine
    // takes its first pictures late); whether they were.
    bool tickUntilFrames(qsizetype count) {
        QElapsedTimer waited;
        waited.start();
        while (frames().size() < count && waited.elapsed() < 60000)
            tickFor(1000);
        return frames().size() >= count;
    }
    QList<QImage> frames() const {
        QList<QImage> images;
        for (const auto& [meta, image] : uploadedFrames(f))
            images.append(image);
        return images;
    }

    ClientFixture f;
    std::unique_ptr<RewindCapture> engine;
};

// Where an area of the screen lies in a frame.
QRect inFrame(const QImage& frame, const QRect& area) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const double sx = double(frame.width()) / screen.width();
    const double sy = double(frame.height()) / screen.height();
    return QRect(int(area.x() * sx), int(area.y() * sy), int(area.width() * sx),
                 int(area.height() * sy));
}

// The share of an area's pixels that are not black (JPEG leaves a little noise).
double litShare(const QImage& frame, const QRect& area) {
    int lit = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            if (!frame.rect().contains(x, y)) continue;
            ++all;
            if (qGray(frame.pixel(x, y)) > 40) ++lit;
        }
    return all ? double(lit) / all : 0.0;
}

// The share of an area's pixels (frame coordinates) that are lit and are not what a window
// that keeps its old picture shows there: `picture`, the window's pixels before, lying with its
// top left corner at `at` on the screen (the server keeps a window's top left contents as it
// grows), but are what the left-out window showed there (`excluded`, its look with its top
// left corner at `excludedAt`). Within two pixels and a little light, for what scaling and
// JPEG change.
double litBesides(const QImage& frame, const QRect& area, const QImage& picture, QPoint at,
                  const QImage& excluded, QPoint excludedAt) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const double sx = double(screen.width()) / frame.width();
    const double sy = double(screen.height()) / frame.height();
    const auto shows = [](const QImage& image, QPoint p, int gray) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                if (image.rect().contains(q) && std::abs(qGray(image.pixel(q)) - gray) <= 40)
                    return true;
            }
        return false;
    };
    int lit = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            if (!frame.rect().contains(x, y)) continue;
            ++all;
            const int gray = qGray(frame.pixel(x, y));
            const QPoint onScreen(int(x * sx), int(y * sy));
            if (gray > 40 && !shows(picture, onScreen - at, gray) &&
                shows(excluded, onScreen - excludedAt, gray))
                ++lit;
        }
    return all ? double(lit) / all : 0.0;
}

// What the screen shows at a point.
QRgb screenPixel(QPoint p) {
    const X11Client client = connectX11();
    if (!client.connection) return 0;
    auto* reply = xcb_get_image_reply(client.connection,
                                      xcb_get_image(client.connection, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                    client.screen->root, std::int16_t(p.x()),
                                                    std::int16_t(p.y()), 1, 1, ~0u),
                                      nullptr);
    QRgb pixel = 0;
    if (reply && xcb_get_image_data_length(reply) >= 4)
        std::memcpy(&pixel, xcb_get_image_data(reply), 4);
    std::free(reply);
    xcb_disconnect(client.connection);
    return pixel | 0xff000000u;
}

// Whether an area of the screen holds still for a second, within ten.
bool holdsStill(const QRect& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QImage last;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QImage now =
            screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        if (!now.isNull() && now == last) return true;
        last = now;
        QTest::qWait(1000);
    }
    return false;
}

// The screen's pixels in an area.
QImage screenGrab(const QRect& area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

// gnome-text-editor showing a file of its own, `lines` lines of `words` each numbered (one
// line unnumbered), its cursor holding still, so that once its text shows it has nothing left
// to draw.
class NotesEditor {
public:
    NotesEditor(const QByteArray& words, int lines) {
        const QString notes = home_.filePath(QStringLiteral("notes.txt"));
        QByteArray text;
        for (int line = 0; line < lines; ++line)
            text += words + (lines > 1 ? " " + QByteArray::number(line) : QByteArray()) + "\n";
        QFile file(notes);
        if (!home_.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) <= 0) return;
        file.close();
        program_.emplace(
            QStringLiteral("gnome-text-editor"), QStringList{QStringLiteral("--standalone"), notes},
            QList<std::pair<QString, QByteArray>>{
                {QStringLiteral("gtk-4.0/settings.ini"), "[Settings]\ngtk-cursor-blink=false\n"}});
    }
    bool started() const { return program_ && program_->started(); }
    DesktopProgram& program() { return *program_; }

private:
    QTemporaryDir home_;
    std::optional<DesktopProgram> program_;
};

void save(const QImage& frame, const QString& name) {
    const QDir folder(qEnvironmentVariable("RAZU_TEST_ARTIFACTS", QStringLiteral("artifacts")));
    folder.mkpath(QStringLiteral("."));
    frame.save(folder.filePath(name));
}

} // namespace

class TestRewindDrawingDesktop : public QObject {
    Q_OBJECT
private slots:
    // The same scene for the same time, without and with a compositing manager: the second
    // gives as many frames, give or take the sampler's rhythm.
    void aDrawingTerminalKeepsMakingFrames() {
        const auto terminal = blinkingTerminal(QStringLiteral("100x30+300+200"));
        QVERIFY2(terminal->started(), "xterm is needed");
        QVERIFY(!AppProcess::shownWindow(QStringLiteral("xterm")).isEmpty());
        const auto count = [&] {
            RunningRewind rewind;
            if (!rewind.running()) return -1;
            rewind.tickFor(12000);
            return int(rewind.frames().size());
        };
        const int plain = count();
        CompositingManager manager(QStringLiteral("picom"));
        if (!manager.running()) QSKIP(qPrintable(manager.failure()));
        const int composited = count();
        qInfo("frames in 12 s: %d without a compositing manager, %d with picom", plain, composited);
        QVERIFY(plain >= 4);
        QVERIFY2(composited >= plain * 8 / 10, qPrintable(QString::number(composited)));
    }

    // KeePassXC (a built-in exclusion) beside a text editor (GTK 4: no background, so a window
    // of it shows what the server put there until it draws). The editor stops, as a hung
    // program does, and is enlarged over KeePassXC: no frame shows anything of KeePassXC.
    void aHungProgramShowsNothingOfWhatItCovers_data() {
        QTest::addColumn<QString>("compositor");
        QTest::newRow("without a compositor") << QString();
        QTest::newRow("picom") << "picom";
    }
    void aHungProgramShowsNothingOfWhatItCovers() {
        QFETCH(QString, compositor);
        std::optional<CompositingManager> manager;
        if (!compositor.isEmpty()) {
            manager.emplace(compositor);
            if (!manager->running()) QSKIP(qPrintable(manager->failure()));
        }
        DesktopProgram vault(QStringLiteral("keepassxc"), {});
        // Something that changes, so that frames keep going out.
        const auto terminal = blinkingTerminal(QStringLiteral("80x30+1080+150"));
        NotesEditor notes("copper lantern harbour", 1);
        QVERIFY2(vault.started() && notes.started(), "keepassxc and gnome-text-editor are needed");
        DesktopProgram& editor = notes.program();
        const QString vaultWindow = AppProcess::shownWindow(QStringLiteral("keepassxc"));
        const QString editorWindow = AppProcess::shownWindow(QStringLiteral("gnome-text-editor"));
        QVERIFY(!vaultWindow.isEmpty() && !editorWindow.isEmpty());
        AppProcess::xdotool({"windowsize", "--sync", vaultWindow, "800", "600"});
        AppProcess::xdotool({"windowmove", "--sync", vaultWindow, "100", "150"});
        AppProcess::xdotool({"windowsize", "--sync", editorWindow, "500", "300"});
        AppProcess::xdotool({"windowmove", "--sync", editorWindow, "1100", "150"});
        QTRY_VERIFY_WITH_TIMEOUT(
            AppProcess::wordsOnScreen(AppProcess::clientArea(editorWindow)).contains("lantern"),
            20000);
        // KeePassXC's own look, uncovered, for the measure below.
        const QRect vaultShown = AppProcess::clientArea(vaultWindow);
        const QImage vaultPicture = screenGrab(vaultShown);

        RunningRewind rewind;
        QVERIFY(rewind.running());
        QVERIFY(rewind.tickUntilFrames(1));
        const qsizetype before = rewind.frames().size();
        // What the editor drew before it stopped may still be on its way to the server and
        // land after the move: its own pixels, rightly kept, where the measure below looks
        // for KeePassXC's. It stops once its window has held still, and is moved once what
        // it sent has been drawn.
        const QRect editorArea = AppProcess::clientArea(editorWindow);
        QVERIFY2(holdsStill(editorArea), "the editor's window kept changing");
        editor.stop();
        QVERIFY2(holdsStill(editorArea), "the stopped editor's window kept changing");
        const QImage editorPicture = screenGrab(editorArea);
        AppProcess::xdotool({"windowmove", "--sync", editorWindow, "50", "100"});
        AppProcess::xdotool({"windowsize", "--sync", editorWindow, "1000", "800"});
        const QPoint editorAt = AppProcess::clientArea(editorWindow).topLeft();
        rewind.tickFor(4000);
        QVERIFY(rewind.tickUntilFrames(before + 1));
        // Raised under KeePassXC and over it again: a window the server composites itself
        // (drawn through a 32-bit visual) is repainted from what the server copied into it.
        AppProcess::xdotool({"windowraise", vaultWindow});
        rewind.tickFor(2000);
        AppProcess::xdotool({"windowraise", editorWindow});
        rewind.tickFor(3000);
        const QRect vaultArea = AppProcess::clientArea(vaultWindow);
        const QList<QImage> frames = rewind.frames();
        // The lit pixels there that KeePassXC showed and the stopped editor's own old picture
        // (which the server may keep at its top left corner) does not: a pixel of the
        // editor's picture, scaled and compressed, can differ from it but not look like
        // KeePassXC there.
        for (qsizetype i = before; i < frames.size(); ++i) {
            const double lit = litBesides(frames[i], inFrame(frames[i], vaultArea), editorPicture,
                                          editorAt, vaultPicture, vaultShown.topLeft());
            if (lit > 0.002) save(frames[i], QStringLiteral("rewind-hung-%1.jpg").arg(i));
            QVERIFY2(lit <= 0.002, qPrintable(QStringLiteral("frame %1: %2").arg(i).arg(lit)));
        }
        // Once it answers again it draws, and is kept.
        editor.resume();
        bool drawn = false;
        for (int attempt = 0; attempt < 10 && !drawn; ++attempt) {
            rewind.tickFor(1000);
            const QImage last = rewind.frames().last();
            drawn = litShare(last, inFrame(last, AppProcess::clientArea(editorWindow))) > 0.5;
        }
        QVERIFY(drawn);
    }

    // KeePassXC over part of a text editor, then minimised, or the editor raised over it: the
    // editor draws what was uncovered, and all of its text shows in the frames (what it draws
    // there is its own, not KeePassXC's), while KeePassXC shows in none. Without a compositor
    // the X server asks the editor to draw what is uncovered; under picom it is drawn from the
    // editor's own pixmap.
    void ordinaryWorkUncoveredByAnExcludedProgramIsKept_data() {
        QTest::addColumn<QString>("uncovered");
        QTest::addColumn<QString>("compositor");
        for (const QString& compositor : {QString(), QStringLiteral("picom")}) {
            const QByteArray under =
                compositor.isEmpty() ? QByteArray(", no compositor") : ", " + compositor.toUtf8();
            QTest::newRow("KeePassXC minimised" + under) << "minimised" << compositor;
            QTest::newRow("the editor raised" + under) << "raised" << compositor;
        }
    }
    void ordinaryWorkUncoveredByAnExcludedProgramIsKept() {
        QFETCH(QString, uncovered);
        QFETCH(QString, compositor);
        std::optional<CompositingManager> manager;
        if (!compositor.isEmpty()) {
            manager.emplace(compositor);
            if (!manager->running()) QSKIP(qPrintable(manager->failure()));
        }
        DesktopProgram vault(QStringLiteral("keepassxc"), {});
        NotesEditor editor("copper lantern harbour meadow silver orchard", 30);
        QVERIFY2(vault.started() && editor.started(), "keepassxc and gnome-text-editor are needed");
        const QString vaultWindow = AppProcess::shownWindow(QStringLiteral("keepassxc"));
        const QString editorWindow = AppProcess::shownWindow(QStringLiteral("gnome-text-editor"));
        QVERIFY(!vaultWindow.isEmpty() && !editorWindow.isEmpty());
        // KeePassXC over most of the editor: what is uncovered is a large part of the screen,
        // which the sampler takes for a change.
        AppProcess::xdotool({"windowsize", "--sync", editorWindow, "1200", "800"});
        AppProcess::xdotool({"windowmove", "--sync", editorWindow, "100", "100"});
        AppProcess::xdotool({"windowsize", "--sync", vaultWindow, "900", "600"});
        AppProcess::xdotool({"windowmove", "--sync", vaultWindow, "350", "250"});
        AppProcess::xdotool({"windowraise", vaultWindow});
        QTRY_VERIFY_WITH_TIMEOUT(
            AppProcess::wordsOnScreen(AppProcess::clientArea(editorWindow)).contains("lantern"),
            20000);
        const QRect editorArea = AppProcess::clientArea(editorWindow);
        const QRect vaultArea = AppProcess::clientArea(vaultWindow);
        QVERIFY(editorArea.intersects(vaultArea));

        RunningRewind rewind;
        QVERIFY(rewind.running());
        QVERIFY(rewind.tickUntilFrames(1));
        const qsizetype before = rewind.frames().size();
        if (uncovered == "minimised")
            AppProcess::xdotool({"windowminimize", "--sync", vaultWindow});
        else
            AppProcess::xdotool({"windowraise", editorWindow});
        // The part KeePassXC covered, as the editor shows it: its page, lit.
        const QRect uncoveredArea = editorArea & vaultArea;
        QTRY_VERIFY_WITH_TIMEOUT(litShare(screenGrab(uncoveredArea),
                                          uncoveredArea.translated(-uncoveredArea.topLeft())) > 0.9,
                                 10000);
        rewind.tickFor(5000);
        const QList<QImage> frames = rewind.frames();
        // A frame of the uncovered editor is kept (one still black there looks as before).
        if (frames.size() == before)
            save(frames.last(),
                 QStringLiteral("rewind-uncovered-%1%2.jpg").arg(uncovered, compositor));
        QVERIFY2(frames.size() > before, "no frame since: the uncovered part stayed black");
        // Both ways: the editor's page shows, uncovered part and all, in the last frames; no
        // frame shows KeePassXC where it lies now.
        const QImage last = frames.last();
        const double lit = litShare(last, inFrame(last, uncoveredArea.adjusted(8, 8, -8, -8)));
        if (lit < 0.9)
            save(last, QStringLiteral("rewind-uncovered-%1%2.jpg").arg(uncovered, compositor));
        QVERIFY2(lit >= 0.9, qPrintable(QString::number(lit)));
        if (uncovered == "raised") {
            const QRegion vaultShown = QRegion(vaultArea).subtracted(editorArea);
            for (qsizetype i = 0; i < frames.size(); ++i)
                for (const QRect& part : vaultShown)
                    QVERIFY2(litShare(frames[i], inFrame(frames[i], part)) <= 0.002,
                             qPrintable(QString::number(i)));
        }
    }

    // An included program's own menu (a window of its own, above every other, that no window
    // manager frames) open for a while over its window and closed again: what it covered is
    // the program's again in the frames after, not black.
    void aClosedMenuLeavesNothingBlackBeneath() {
        NotesEditor editor("copper lantern harbour meadow", 30);
        QVERIFY2(editor.started(), "gnome-text-editor is needed");
        const QString editorWindow = AppProcess::shownWindow(QStringLiteral("gnome-text-editor"));
        QVERIFY(!editorWindow.isEmpty());
        AppProcess::xdotool({"windowsize", "--sync", editorWindow, "1200", "800"});
        AppProcess::xdotool({"windowmove", "--sync", editorWindow, "100", "100"});
        QTRY_VERIFY_WITH_TIMEOUT(
            AppProcess::wordsOnScreen(AppProcess::clientArea(editorWindow)).contains("lantern"),
            20000);
        const QRect editorArea = AppProcess::clientArea(editorWindow);

        RunningRewind rewind({}, 0.5);
        QVERIFY(rewind.running());
        QVERIFY(rewind.tickUntilFrames(1));
        // Its main menu (F10), shown over its page: a window of its own besides the main one.
        AppProcess::xdotool({"windowactivate", "--sync", editorWindow});
        AppProcess::xdotool({"key", "F10"});
        QRect menuArea;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QStringList windows = AppProcess::visibleWindows(
                    QStringLiteral("--classname"), QStringLiteral("gnome-text-editor"));
                for (const QString& window : windows) {
                    const QRect area = AppProcess::clientArea(window);
                    if (window != editorWindow && area.width() > 50 && area.height() > 50 &&
                        editorArea.contains(area))
                        menuArea = area;
                }
                return !menuArea.isEmpty();
            }(),
            10000);
        rewind.tickFor(3000);
        AppProcess::xdotool({"key", "Escape"});
        // Closed: the editor's page shows there again.
        const QRect beneath = menuArea.adjusted(8, 8, -8, -8);
        const auto pageShown = [&beneath] {
            return litShare(screenGrab(beneath), beneath.translated(-beneath.topLeft()));
        };
        QTRY_VERIFY_WITH_TIMEOUT(pageShown() > 0.9, 10000);
        const double onScreen = pageShown();
        // The screen looks as before the menu, too little a change for the sampler: it keeps
        // a frame once the longest gap between frames has passed.
        QVERIFY(rewind.tickUntilFrames(rewind.frames().size() + 1));
        // The last frame shows the page beneath the menu as the screen does: black in at most
        // 1 % of it.
        const QImage last = rewind.frames().last();
        const double lit = litShare(last, inFrame(last, beneath));
        if (lit < onScreen - 0.01) save(last, QStringLiteral("rewind-menu-closed.jpg"));
        QVERIFY2(
            lit >= onScreen - 0.01,
            qPrintable(
                QStringLiteral("%1 of the page lit, %2 on the screen").arg(lit).arg(onScreen)));
    }

    // A terminal embedded in an included one (xterm -into, as programs embed each other's
    // windows) is judged by its own program, here excluded.
    void anEmbeddedWindowIsJudgedByItsProgram() {
        DesktopProgram host(QStringLiteral("urxvt"),
                            {"+sb", "-bg", "white", "-fg", "black", "-geometry", "100x30+200+200",
                             "-e", "sleep", "600"});
        QVERIFY2(host.started(), "urxvt is needed");
        const QString hostWindow = AppProcess::shownWindow(QStringLiteral("urxvt"));
        QVERIFY(!hostWindow.isEmpty());
        DesktopProgram embedded(
            QStringLiteral("xterm"),
            {"-into", hostWindow, "-bg", "red", "-geometry", "30x8", "-e", "sleep", "600"});
        QVERIFY2(embedded.started(), "xterm is needed");
        const QRect hostArea = AppProcess::clientArea(hostWindow);
        const QPoint inside = hostArea.topLeft() + QPoint(40, 40);
        const QPoint outside = hostArea.bottomRight() - QPoint(40, 40);
        const auto red = [](QRgb pixel) { return qRed(pixel) > 180 && qGreen(pixel) < 80; };
        // The terminal shows inside the host on the screen.
        QTRY_VERIFY_WITH_TIMEOUT(red(screenPixel(inside)), 10000);

        RunningRewind rewind(QJsonArray{"xterm"});
        QVERIFY(rewind.running());
        rewind.tickFor(4000);
        const QList<QImage> frames = rewind.frames();
        QVERIFY(!frames.isEmpty());
        for (const QImage& frame : frames) {
            const QPoint in = inFrame(frame, QRect(inside, QSize(1, 1))).topLeft();
            QVERIFY(!red(frame.pixel(in)));
            QVERIFY(greyAround(frame, in) < 30);
        }
        const QImage last = frames.last();
        QVERIFY(greyAround(last, inFrame(last, QRect(outside, QSize(1, 1))).topLeft()) > 200);
    }
};

QTEST_MAIN(TestRewindDrawingDesktop)
#include "TestRewindDrawingDesktop.moc"
