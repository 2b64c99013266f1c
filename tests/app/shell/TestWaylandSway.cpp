// The real program on a Wayland desktop: headless sway with XWayland and the desktop
// portal's wlroots back end, a tray of the test's own (a StatusNotifierItem watcher with a
// host) and then Debian's waybar as the tray. Run by scripts/with-wayland (see
// tests/CMakeLists.txt). The program starts with and without QT_QPA_PLATFORM=wayland; its
// tray item answers Activate with the hub, under the pointer (which sway tells) where the
// program places its windows (XWayland), though the tray gives the click's place inside
// its icon, as waybar does; a click on its icon in waybar opens the hub under the icon, five
// times of five; the hub takes the keyboard (Escape closes it); its menu shows no chord,
// since sway lets no program take global hot keys, and says what to do instead; "--snap
// screen" asks the running copy for a screen snap, which the portal takes and the fake
// service receives, and the portal's shot file is gone afterwards; the card of the landed
// snap sits in the screen's corner while the terminal the user types into keeps the
// keyboard. At a device pixel ratio of 2 the hub still opens under the pointer, and stays
// where the user moves it; Settings floats, and the user can resize it.

#include "platform/linux/TesseractTextRecognition.h"
#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/FakeStatusNotifierHost.h"
#include "support/HoldsThrough.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

using namespace razu;
using test::AppProcess;
using test::holdsThrough;

namespace {

const QByteArray uploadPath = "/api/v1/diary/razu";
const QByteArray notePath = "/api/v1/diary/note";
// The wlroots back end writes every shot here.
const QString portalShot = QStringLiteral("/tmp/out.png");
// A program's first start on a loaded machine: generous, since it is waited for, not slept.
constexpr int startMs = 30000;
// The program keeps its hub and a card that takes the keyboard at their place on sway for
// up to 40 checks 50 ms apart (2 s), and the end of that cannot be seen from outside the
// program: a place is taken as kept when it holds, looked at throughout, for longer.
constexpr int keeperMs = 2500;

// The names of every window sway manages, floating ones included.
void collectNames(const QJsonObject& node, QStringList& names) {
    const QString name = node.value(QStringLiteral("name")).toString();
    if (!name.isEmpty() && node.contains(QStringLiteral("pid"))) names << name;
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            collectNames(child.toObject(), names);
}

QStringList swayWindows() {
    const QString tree = AppProcess::run(QStringLiteral("swaymsg"),
                                         {QStringLiteral("-t"), QStringLiteral("get_tree")});
    QStringList names;
    collectNames(QJsonDocument::fromJson(tree.toUtf8()).object(), names);
    return names;
}

// The program's XWayland windows titled so, on the screen.
QStringList xWindows(const QString& title) {
    return AppProcess::visibleWindows(QStringLiteral("--name"),
                                      QLatin1Char('^') + title + QLatin1Char('$'));
}

// The view sway gives the keyboard to, by its name.
QString focusedView(const QJsonObject& node) {
    if (node.value(QStringLiteral("focused")).toBool() && node.contains(QStringLiteral("pid")))
        return node.value(QStringLiteral("name")).toString();
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            if (const QString name = focusedView(child.toObject()); !name.isEmpty()) return name;
    return {};
}

// Where sway draws the named view's content: its container's place and the content's
// inside it; nothing when sway has no view of the name.
std::optional<QPoint> drawnAt(const QJsonObject& node, const QString& name) {
    if (node.value(QStringLiteral("name")).toString() == name &&
        node.contains(QStringLiteral("pid"))) {
        const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
        const QJsonObject inside = node.value(QStringLiteral("window_rect")).toObject();
        return QPoint(
            rect.value(QStringLiteral("x")).toInt() + inside.value(QStringLiteral("x")).toInt(),
            rect.value(QStringLiteral("y")).toInt() + inside.value(QStringLiteral("y")).toInt());
    }
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            if (auto at = drawnAt(child.toObject(), name)) return at;
    return std::nullopt;
}

std::optional<QPoint> drawnAt(const QString& name) {
    const QString tree = AppProcess::run(QStringLiteral("swaymsg"),
                                         {QStringLiteral("-t"), QStringLiteral("get_tree")});
    return drawnAt(QJsonDocument::fromJson(tree.toUtf8()).object(), name);
}

QString focusedView() {
    const QString tree = AppProcess::run(QStringLiteral("swaymsg"),
                                         {QStringLiteral("-t"), QStringLiteral("get_tree")});
    return focusedView(QJsonDocument::fromJson(tree.toUtf8()).object());
}

// sway's node of the named view, with the type of its container ("floating_con" for a
// floating window); nothing when sway has no view of the name.
std::optional<QJsonObject> swayNode(const QJsonObject& node, const QString& name) {
    if (node.value(QStringLiteral("name")).toString() == name &&
        node.contains(QStringLiteral("pid")))
        return node;
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            if (auto found = swayNode(child.toObject(), name)) return found;
    return std::nullopt;
}

std::optional<QJsonObject> swayNode(const QString& name) {
    const QString tree = AppProcess::run(QStringLiteral("swaymsg"),
                                         {QStringLiteral("-t"), QStringLiteral("get_tree")});
    return swayNode(QJsonDocument::fromJson(tree.toUtf8()).object(), name);
}

QRect rectOf(const QJsonObject& node) {
    const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
    return QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                 rect.value(QStringLiteral("width")).toInt(),
                 rect.value(QStringLiteral("height")).toInt());
}

// What a wait for the program's tray item waited for, when it gives up.
QByteArray itemAwaited(const AppProcess& app) {
    return QByteArrayLiteral("the program's item in the tray (the program ") +
           (app.running() ? "runs)" : "has ended)");
}

// A picture of sway's output in the artefacts folder, when one is named.
void grab(const QString& name) {
    const QString folder = qEnvironmentVariable("RAZU_TEST_ARTIFACTS");
    if (folder.isEmpty()) return;
    QTest::qWait(500); // the hub's fade-in
    AppProcess::run(QStringLiteral("grim"), {folder + QLatin1Char('/') + name});
}

// A pointer for the headless session, which has none: sway's cursor commands then reach
// the programs under the cursor as a user's clicks would.
class VirtualPointer {
public:
    bool start() {
        // Beside this test: run as root, the session reads the build folder at another path.
        process_.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/razu-virtual-pointer"), {});
        return process_.waitForStarted(5000) && process_.waitForReadyRead(5000) &&
               process_.readAll().contains("ready");
    }
    ~VirtualPointer() {
        process_.kill();
        process_.waitForFinished(3000);
    }

private:
    QProcess process_;
};

void swaymsg(const QStringList& arguments) {
    AppProcess::run(QStringLiteral("swaymsg"), arguments);
}

// Where XWayland has the X pointer (over its windows, it follows sway's cursor).
std::optional<QPoint> xPointer() {
    const QString shell = AppProcess::run(
        QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    std::optional<int> x, y;
    for (const QString& line : shell.split(QLatin1Char('\n'))) {
        bool ok = false;
        const int value = line.section(QLatin1Char('='), 1).toInt(&ok);
        if (ok && line.startsWith(QLatin1String("X="))) x = value;
        if (ok && line.startsWith(QLatin1String("Y="))) y = value;
    }
    if (!x || !y) return std::nullopt;
    return QPoint(*x, *y);
}

// A left click where sway's cursor is put: press and release of its seat's cursor; false,
// and no click, when the pointer was not seen there. The cursor comes to the point from a
// pixel beside it, as a user's pointer moves in: put at once over an XWayland window,
// XWayland can place the X pointer where the pointer last was in another of its windows (a
// hub sway centred under a pointer that did not move since), and a move inside the window
// puts it right. Over an XWayland window the click waits until the X server has the pointer
// at the point; a Wayland program (waybar) gets the moves and the click on its one
// connection in the order sway carried out the commands, so there is nothing to wait for.
bool clickAt(const QPoint& at, bool xwaylandWindow) {
    for (const QPoint& step : {at - QPoint(1, 1), at})
        swaymsg({QStringLiteral("seat"), QStringLiteral("-"), QStringLiteral("cursor"),
                 QStringLiteral("set"), QString::number(step.x()), QString::number(step.y())});
    if (xwaylandWindow && !QTest::qWaitFor([&at] { return xPointer() == at; }, 5000)) {
        const QPoint seen = xPointer().value_or(QPoint(-1, -1));
        qWarning("the X pointer stayed at %d,%d, not at %d,%d", seen.x(), seen.y(), at.x(), at.y());
        return false;
    }
    for (const char* action : {"press", "release"})
        swaymsg({QStringLiteral("seat"), QStringLiteral("-"), QStringLiteral("cursor"),
                 QLatin1String(action), QStringLiteral("button1")});
    return true;
}

// The whole output as grim takes it.
QImage output() {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("output.png"));
    AppProcess::run(QStringLiteral("grim"), {file});
    return QImage(file);
}

// The box of the colour in the image's strip of rows [0, height); empty when there is none.
QRect boxOf(const QImage& image, QRgb colour, int height) {
    QRect box;
    for (int y = 0; y < std::min(height, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) box |= QRect(x, y, 1, 1);
    return box;
}

// The middle of the first line of text in the area of the output (grim's picture) that has
// the word, read by the program's own text recognition; nothing when none has it.
std::optional<QPoint> wordAt(const QRect& area, const QString& word) {
    const QImage image = output().copy(area);
    platform::TesseractTextRecognition recognition;
    for (const auto& line :
         recognition.recognize(image).lines.value_or(QList<RewindScrubber::Line>{}))
        if (line.text.contains(word, Qt::CaseInsensitive)) {
            const QRectF box = line.box;
            return QPoint(area.x() + int(box.center().x() * area.width()),
                          area.y() + int(box.center().y() * area.height()));
        }
    return std::nullopt;
}

// How far the point is from the rectangle (0 inside it).
double distance(const QPoint& point, const QRect& rect) {
    const int dx = std::max({rect.left() - point.x(), 0, point.x() - rect.right()});
    const int dy = std::max({rect.top() - point.y(), 0, point.y() - rect.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

class TestWaylandSway : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qgetenv("RAZU_WAYLAND_COMPOSITOR") != "sway")
            QSKIP("needs the headless sway session of scripts/with-wayland");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void trayAndHub_data() {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<bool>("xwayland");
        QTest::newRow("as the session has it") << QByteArray() << true;
        QTest::newRow("QT_QPA_PLATFORM=wayland") << QByteArray("wayland") << true;
        // Qt's own Wayland platform, as on a desktop without XWayland.
        QTest::newRow("no XWayland") << QByteArray() << false;
    }

    void trayAndHub() {
        QFETCH(QByteArray, platform);
        QFETCH(bool, xwayland);
        test::FakeStatusNotifierHost host(QDBusConnection::sessionBus());
        QVERIFY(host.isServing());
        test::FakeService service;
        AppProcess app;
        QProcessEnvironment extra;
        if (!platform.isEmpty())
            extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        if (!xwayland) extra.insert(QStringLiteral("DISPLAY"), QString());
        // The program gets a runtime folder of its own: the compositor's socket by its path.
        extra.insert(QStringLiteral("WAYLAND_DISPLAY"),
                     qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') +
                         qEnvironmentVariable("WAYLAND_DISPLAY"));
        QVERIFY(app.start(service.origin(), QStringLiteral("tok-e2e"), extra));

        // Its item comes to the tray: the program started and did not abort.
        QTRY_VERIFY2_WITH_TIMEOUT(host.item().has_value(), itemAwaited(app), startMs);
        QVERIFY(app.running());

        // No chord fires here, so none is shown; a short line says so (the menu is as wide
        // as its widest row).
        const QStringList labels = host.menuLabels();
        QVERIFY2(labels.contains(QStringLiteral("Vuze area")), qPrintable(labels.join(" | ")));
        QVERIFY(labels.contains(QStringLiteral("Vuze screen")));
        QVERIFY(labels.contains(QStringLiteral("Vuze clipboard")));
        QVERIFY(labels.contains(QStringLiteral("No hot keys on this desktop")));
        for (const QString& label : labels)
            QVERIFY2(!label.contains(QStringLiteral("Alt+Shift")) &&
                         !label.contains(QStringLiteral("Super+")),
                     qPrintable(label));

        // A click on the item opens the hub: on XWayland, where the program places it, under
        // the pointer, which sway tells; on Wayland itself where sway puts it.
        const QString hub = QStringLiteral("Brisquel hub");
        const auto shown = [&] {
            return xwayland ? !xWindows(hub).isEmpty() : swayWindows().contains(hub);
        };
        QVERIFY(!shown());
        // The pointer on the bar where a tray's icon would be; the tray tells, as waybar
        // does, where inside its icon the click was, which is no place on the screen.
        VirtualPointer pointer;
        QVERIFY2(pointer.start(), "no virtual pointer");
        const QPoint click(1700, 15);
        swaymsg({QStringLiteral("seat"), QStringLiteral("-"), QStringLiteral("cursor"),
                 QStringLiteral("set"), QString::number(click.x()), QString::number(click.y())});
        QVERIFY(host.activate(10, 14));
        QTRY_VERIFY2_WITH_TIMEOUT(
            shown(),
            qPrintable(QStringLiteral("the hub among the windows of %1: %2")
                           .arg(xwayland ? QStringLiteral("XWayland") : QStringLiteral("sway"),
                                (xwayland ? AppProcess::visibleTitles() : swayWindows())
                                    .join(QStringLiteral(", ")))),
            startMs);
        QVERIFY(app.running());
        if (xwayland) {
            // No bar keeps room here, and sway keeps the window it put on the pointer inside
            // the output: the hub sits under the pointer, short of it by as much. sway centres
            // the window as it maps it, before the program can ask where its pointer is, so
            // the hub's place is read until it has moved there, and then until the program's
            // keeper is done.
            QRect area;
            const auto underPointer = [&] {
                area = AppProcess::clientArea(xWindows(hub).first());
                return area.height() > 100 && std::abs(area.center().x() - click.x()) <= 2 &&
                       area.top() > click.y() && distance(click, area) <= 400;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(
                underPointer(),
                qPrintable(QStringLiteral("hub at %1,%2").arg(area.x()).arg(area.y())), 5000);
            const bool kept = holdsThrough(underPointer, keeperMs);
            QVERIFY2(kept,
                     qPrintable(QStringLiteral("hub moved to %1,%2").arg(area.x()).arg(area.y())));

            // sway composites XWayland's windows: the hub's rounded corners show the desktop
            // beneath, not black. The desktop is a light grey here, to tell the two apart.
            const QColor desk(0xd8, 0xd8, 0xd8);
            swaymsg({QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg"),
                     desk.name(), QStringLiteral("solid_color")});
            QImage screen;
            const QPoint free(area.left() - 40, area.bottom() + 40);
            QTRY_VERIFY_WITH_TIMEOUT((screen = output()).pixelColor(free) == desk, 10000);
            const QPoint corners[] = {area.topLeft(), area.topRight(), area.bottomLeft(),
                                      area.bottomRight()};
            for (const QPoint& corner : corners) {
                const int dx = corner.x() == area.left() ? 1 : -1;
                const int dy = corner.y() == area.top() ? 1 : -1;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; i + j < 3; ++j) {
                        const QPoint at = corner + QPoint(i * dx, j * dy);
                        const QColor seen = screen.pixelColor(at);
                        QVERIFY2(std::abs(seen.red() - desk.red()) < 24 &&
                                     std::abs(seen.green() - desk.green()) < 24,
                                 qPrintable(QStringLiteral("%1 at %2,%3 of the hub at %4,%5")
                                                .arg(seen.name())
                                                .arg(at.x())
                                                .arg(at.y())
                                                .arg(area.x())
                                                .arg(area.y())));
                    }
            }
        }
        const QString shot = QStringLiteral("wayland-hub-") +
                             QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') +
                             QStringLiteral(".png");
        grab(shot);

        // It has the keyboard: Escape closes it. (The first key of a new virtual keyboard
        // can go before its keymap, so it is pressed twice.)
        if (xwayland) {
            AppProcess::run(QStringLiteral("wtype"),
                            {QStringLiteral("-k"), QStringLiteral("Escape"), QStringLiteral("-s"),
                             QStringLiteral("300"), QStringLiteral("-k"),
                             QStringLiteral("Escape")});
            QTRY_VERIFY_WITH_TIMEOUT(!shown(), 5000);
        }
    }

    void screenSnapThroughThePortal() {
        test::FakeStatusNotifierHost host(QDBusConnection::sessionBus());
        test::FakeService service;
        service.reply(
            "POST", uploadPath,
            test::FakeReply::json(
                200,
                QJsonObject{{"title", "Desk"},
                            {"cards", QJsonArray{QJsonObject{{"id", 7}, {"kind", "media"}}}}}));
        service.reply("POST", notePath, test::FakeReply::json(200, QJsonObject{}));
        // A terminal the user types into, which sway gives the keyboard as it opens.
        QTemporaryDir folder;
        const QString typed = folder.filePath(QStringLiteral("typed.txt"));
        QProcess terminal;
        terminal.start(QStringLiteral("foot"),
                       {QStringLiteral("--title"), QStringLiteral("typing"), QStringLiteral("sh"),
                        QStringLiteral("-c"), QStringLiteral("cat > '%1'").arg(typed)});
        QVERIFY2(terminal.waitForStarted(5000), "foot is needed");
        QTRY_VERIFY2_WITH_TIMEOUT(
            focusedView() == QStringLiteral("typing"),
            qPrintable(QStringLiteral("foot (%1) focused; sway focuses \"%2\" of %3")
                           .arg(terminal.state() == QProcess::NotRunning
                                    ? QStringLiteral("ended with %1").arg(terminal.exitCode())
                                    : QStringLiteral("running"),
                                focusedView(), swayWindows().join(QStringLiteral(", ")))),
            startMs);
        AppProcess app;
        QVERIFY(app.start(service.origin()));
        QTRY_VERIFY2_WITH_TIMEOUT(host.item().has_value(), itemAwaited(app), startMs);

        // What a desktop shortcut bound to the snap command runs.
        const std::unique_ptr<QProcess> again =
            app.startAgain({QStringLiteral("--snap"), QStringLiteral("screen")});
        QVERIFY(again->waitForFinished(startMs));
        QCOMPARE(again->exitCode(), 0);

        QTRY_VERIFY2_WITH_TIMEOUT(service.requests("POST", uploadPath).size() == 1,
                                  "the screen snap's upload (the portal's shot, taken with grim)",
                                  startMs);
        const auto parts = test::splitMultipart(service.requests("POST", uploadPath).first());
        QVERIFY(parts.has_value());
        QSize picture;
        for (const test::MultipartPart& part : *parts)
            if (part.filename()) picture = QImage::fromData(part.body, "PNG").size();
        // The whole of sway's one output.
        QCOMPARE(picture, QSize(1920, 1080));
        // The portal's world-readable shot was taken and removed at once.
        QVERIFY(!QFile::exists(portalShot));
        QVERIFY(app.running());

        // The card of the landed snap: in the screen's bottom right corner, 20 px in, and
        // the terminal keeps the keyboard: what the user types reaches it.
        const QString card = QStringLiteral("Brisquel — snapped");
        QTRY_VERIFY2_WITH_TIMEOUT(
            !xWindows(card).isEmpty(),
            qPrintable(QStringLiteral("the card among XWayland's windows: ") +
                       AppProcess::visibleTitles().join(QStringLiteral(", "))),
            startMs);
        QRect cardArea;
        QTRY_VERIFY_WITH_TIMEOUT(
            (cardArea = AppProcess::clientArea(xWindows(card).first())).bottomRight() ==
                    QPoint(1920 - 20 - 1, 1080 - 20 - 1) &&
                cardArea.width() == 320,
            5000);
        QCOMPARE(focusedView(), QStringLiteral("typing"));
        // The first keys of a new virtual keyboard can go before its keymap holds (more of
        // them on a loaded machine): a space leads, and the line is typed again until it
        // arrives. Keys that went to the card would never reach the terminal.
        const auto written = [&] {
            QFile file(typed);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        for (int attempt = 0; attempt < 5 && !written().contains("hello"); ++attempt) {
            AppProcess::run(
                QStringLiteral("wtype"),
                {QStringLiteral(" hello"), QStringLiteral("-k"), QStringLiteral("Return")},
                startMs);
            (void)QTest::qWaitFor([&] { return written().contains("hello"); }, 5000);
        }
        QVERIFY2(written().contains("hello"),
                 qPrintable(QStringLiteral("\"hello\" typed into foot, which has \"%1\"; sway "
                                           "focuses \"%2\"")
                                .arg(QString::fromUtf8(written()), focusedView())));
        grab(QStringLiteral("wayland-card.png"));

        // "Add note…" opens the note field, which takes the keyboard: what is typed goes into
        // the note, saved with the snap, and none of it to the terminal.
        VirtualPointer pointer;
        QVERIFY2(pointer.start(), "no virtual pointer");
        std::optional<QPoint> addNote;
        QTRY_VERIFY_WITH_TIMEOUT((addNote = wordAt(cardArea, QStringLiteral("note"))).has_value(),
                                 10000);
        QVERIFY(clickAt(*addNote, true));
        // On failure: whether sway took the card in as a window it manages, and which has
        // the keyboard instead.
        QTRY_VERIFY2_WITH_TIMEOUT(
            focusedView() == card,
            qPrintable(QStringLiteral("clicked %1,%2; focused: %3; sway's: %4")
                           .arg(addNote->x())
                           .arg(addNote->y())
                           .arg(focusedView(), swayWindows().join(" | "))),
            5000);
        // sway centres a window it takes in; the card goes back to its corner and stays,
        // as sway draws it and as the X server has it.
        const auto inCorner = [&] {
            cardArea = AppProcess::clientArea(xWindows(card).first());
            return cardArea.bottomRight() == QPoint(1920 - 20 - 1, 1080 - 20 - 1);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            inCorner(),
            qPrintable(QStringLiteral("card at %1,%2").arg(cardArea.x()).arg(cardArea.y())), 5000);
        const bool kept = holdsThrough(inCorner, keeperMs);
        QVERIFY2(
            kept,
            qPrintable(QStringLiteral("card moved to %1,%2").arg(cardArea.x()).arg(cardArea.y())));
        QCOMPARE(drawnAt(card).value_or(QPoint(-1, -1)), cardArea.topLeft());
        grab(QStringLiteral("wayland-card-note.png"));
        // The note is saved at its Return, so it cannot be typed again: a new virtual
        // keyboard's first keys can go before its keymap holds (two of them on a loaded
        // machine), and wtype waits a moment before it types.
        AppProcess::run(QStringLiteral("wtype"),
                        {QStringLiteral("-s"), QStringLiteral("500"), QStringLiteral(" pinned"),
                         QStringLiteral("-k"), QStringLiteral("Return")});
        QTRY_COMPARE_WITH_TIMEOUT(service.requests("POST", notePath).size(), 1, 5000);
        const QByteArray note = service.requests("POST", notePath).first().body;
        QVERIFY2(note.contains("pinned") && note.contains("7"), note.constData());
        // The terminal has the keyboard back: what is typed next reaches it, and only that.
        QTRY_COMPARE_WITH_TIMEOUT(focusedView(), QStringLiteral("typing"), 5000);
        AppProcess::run(QStringLiteral("wtype"),
                        {QStringLiteral("-s"), QStringLiteral("500"), QStringLiteral(" after"),
                         QStringLiteral("-k"), QStringLiteral("Return")});
        QByteArray typedText;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile file(typed);
                return file.open(QIODevice::ReadOnly) &&
                       (typedText = file.readAll()).contains("after");
            }(),
            5000);
        QVERIFY2(!typedText.contains("pinned"), typedText.constData());
        terminal.kill();
        terminal.waitForFinished(3000);
    }

    // Debian's own bar: waybar's tray module at the right end of a bar along the top. It
    // tells Activate the click's place inside the icon, not on the screen; the hub opens
    // under the icon all the same, at each click.
    void waybarTray() {
        if (AppProcess::run(QStringLiteral("sh"),
                            {QStringLiteral("-c"), QStringLiteral("command -v waybar")})
                .isEmpty())
            QSKIP("waybar is not installed");
        VirtualPointer pointer;
        QVERIFY2(pointer.start(), "no virtual pointer");
        QTemporaryDir folder;
        const QString config = folder.filePath(QStringLiteral("config"));
        const QString style = folder.filePath(QStringLiteral("style.css"));
        {
            QFile file(config);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"layer": "top", "position": "top", "height": 30,
                           "modules-right": ["tray"], "tray": {"icon-size": 18}})");
        }
        {
            // The tray's own colour, for the test to find its icon on the screen.
            QFile file(style);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("* { font-family: sans-serif; font-size: 13px; }\n"
                       "window#waybar { background: #202020; }\n"
                       "#tray { background: #ff00ff; padding: 0 6px; }\n");
        }
        QProcess bar;
        bar.setProcessChannelMode(QProcess::MergedChannels);
        bar.start(QStringLiteral("waybar"),
                  {QStringLiteral("-c"), config, QStringLiteral("-s"), style});
        QVERIFY(bar.waitForStarted(5000));
        // waybar holds the tray's watcher once it is up.
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                     QStringLiteral("org.kde.StatusNotifierWatcher")),
                                 startMs);

        test::FakeService service;
        AppProcess app;
        QVERIFY(app.start(service.origin()));
        const QRgb magenta = qRgb(255, 0, 255);
        QRect tray;
        QTRY_VERIFY_WITH_TIMEOUT((tray = boxOf(output(), magenta, 30)).width() > 12, startMs);
        const QPoint icon = tray.center();
        QVERIFY2(icon.x() > 1920 - 60, qPrintable(QStringLiteral("tray at %1").arg(icon.x())));

        const QString hub = QStringLiteral("Brisquel hub");
        for (int click = 1; click <= 5; ++click) {
            // The pointer away from the bar between clicks.
            swaymsg({QStringLiteral("seat"), QStringLiteral("-"), QStringLiteral("cursor"),
                     QStringLiteral("set"), QString::number(300 * click), QStringLiteral("700")});
            QVERIFY(xWindows(hub).isEmpty());
            QVERIFY(clickAt(icon, false));
            QTRY_VERIFY_WITH_TIMEOUT(!xWindows(hub).isEmpty(), startMs);
            // Where the hub settles: sway centres it as it maps, then it moves under the icon.
            QRect area;
            QTRY_VERIFY2_WITH_TIMEOUT(
                distance(icon, area = AppProcess::clientArea(xWindows(hub).first())) <= 400 &&
                    area.top() >= 30,
                qPrintable(QStringLiteral("click %1: hub at %2,%3 %4x%5")
                               .arg(click)
                               .arg(area.x())
                               .arg(area.y())
                               .arg(area.width())
                               .arg(area.height())),
                5000);
            const QString where = QStringLiteral("click %1: icon at %2,%3, hub at %4,%5 %6x%7")
                                      .arg(click)
                                      .arg(icon.x())
                                      .arg(icon.y())
                                      .arg(area.x())
                                      .arg(area.y())
                                      .arg(area.width())
                                      .arg(area.height());
            qInfo("%s", qPrintable(where));
            // It stays there, clear of the bar and inside the output, until the program's
            // keeper is done.
            const auto clearOfTheBar = [&] {
                const QStringList shown = xWindows(hub);
                if (shown.isEmpty()) return false;
                area = AppProcess::clientArea(shown.first());
                return distance(icon, area) <= 400 && area.top() >= 30 && area.right() < 1920;
            };
            const bool held = holdsThrough(clearOfTheBar, keeperMs);
            QVERIFY2(
                held,
                qPrintable(where + QStringLiteral(", then at %1,%2").arg(area.x()).arg(area.y())));
            if (click == 1) grab(QStringLiteral("wayland-waybar-hub.png"));
            AppProcess::run(QStringLiteral("wtype"),
                            {QStringLiteral("-k"), QStringLiteral("Escape"), QStringLiteral("-s"),
                             QStringLiteral("300"), QStringLiteral("-k"),
                             QStringLiteral("Escape")});
            QTRY_VERIFY_WITH_TIMEOUT(xWindows(hub).isEmpty(), 5000);
        }
        QVERIFY(app.running());
        bar.kill();
        bar.waitForFinished(3000);
    }

    // At a device pixel ratio of 2 (QT_SCALE_FACTOR), where Qt's coordinates are half the
    // desktop's, the hub still opens under the pointer; once the user moves it (a sway
    // command, as a drag would), it stays where the user put it.
    void hubAtScaleTwoStaysWhereTheUserPutsIt() {
        test::FakeStatusNotifierHost host(QDBusConnection::sessionBus());
        QVERIFY(host.isServing());
        test::FakeService service;
        AppProcess app;
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        extra.insert(QStringLiteral("WAYLAND_DISPLAY"),
                     qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') +
                         qEnvironmentVariable("WAYLAND_DISPLAY"));
        QVERIFY(app.start(service.origin(), QStringLiteral("tok-e2e"), extra));
        QTRY_VERIFY2_WITH_TIMEOUT(host.item().has_value(), itemAwaited(app), startMs);

        VirtualPointer pointer;
        QVERIFY2(pointer.start(), "no virtual pointer");
        // Mid-screen, so that the twice as large hub fits centred under the pointer.
        const QPoint click(960, 15);
        swaymsg({QStringLiteral("seat"), QStringLiteral("-"), QStringLiteral("cursor"),
                 QStringLiteral("set"), QString::number(click.x()), QString::number(click.y())});
        QVERIFY(host.activate(10, 14));
        const QString hub = QStringLiteral("Brisquel hub");
        QTRY_VERIFY_WITH_TIMEOUT(!xWindows(hub).isEmpty(), startMs);
        QRect area;
        QTRY_VERIFY2_WITH_TIMEOUT((area = AppProcess::clientArea(xWindows(hub).first())).height() >
                                          200 &&
                                      std::abs(area.center().x() - click.x()) <= 3 &&
                                      area.top() > click.y() && distance(click, area) <= 400,
                                  qPrintable(QStringLiteral("hub at %1,%2 %3x%4")
                                                 .arg(area.x())
                                                 .arg(area.y())
                                                 .arg(area.width())
                                                 .arg(area.height())),
                                  5000);
        grab(QStringLiteral("wayland-hub-scale-2.png"));

        // The user's move: the hub goes there and is not taken back.
        const QPoint userPlace(200, 150);
        swaymsg({QStringLiteral("[title=\"^") + hub + QStringLiteral("$\"]"),
                 QStringLiteral("move"), QStringLiteral("absolute"), QStringLiteral("position"),
                 QString::number(userPlace.x()), QString::number(userPlace.y())});
        const auto atUserPlace = [&] {
            const auto node = swayNode(hub);
            return node && rectOf(*node).topLeft() == userPlace;
        };
        QTRY_VERIFY_WITH_TIMEOUT(atUserPlace(), 5000);
        QTest::qWait(1500);
        const auto node = swayNode(hub);
        QVERIFY2(node && rectOf(*node).topLeft() == userPlace,
                 qPrintable(node ? QStringLiteral("hub moved to %1,%2")
                                       .arg(rectOf(*node).x())
                                       .arg(rectOf(*node).y())
                                 : QStringLiteral("hub gone")));
        QVERIFY(app.running());
    }

    // Settings floats at its own size on sway, which tiles a plain window over the whole
    // output, and the user can still resize it.
    void settingsFloats() {
        test::FakeStatusNotifierHost host(QDBusConnection::sessionBus());
        QVERIFY(host.isServing());
        test::FakeService service;
        AppProcess app;
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("WAYLAND_DISPLAY"),
                     qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') +
                         qEnvironmentVariable("WAYLAND_DISPLAY"));
        QVERIFY(app.start(service.origin(), QStringLiteral("tok-e2e"), extra));
        QTRY_VERIFY2_WITH_TIMEOUT(host.item().has_value(), itemAwaited(app), startMs);
        QVERIFY(host.clickMenu(QStringLiteral("Settings…")));
        const QString title = QStringLiteral("Brisquel Vuze \u2014 Settings");
        std::optional<QJsonObject> node;
        QTRY_VERIFY_WITH_TIMEOUT((node = swayNode(title)).has_value(), startMs);
        QCOMPARE(node->value(QStringLiteral("type")).toString(), QStringLiteral("floating_con"));
        const QRect before = rectOf(*node);
        QVERIFY2(before.width() < 1000 && before.height() < 800,
                 qPrintable(QStringLiteral("%1x%2").arg(before.width()).arg(before.height())));

        swaymsg({QStringLiteral("[title=\"Settings$\"]"), QStringLiteral("resize"),
                 QStringLiteral("set"), QString::number(before.width() + 150),
                 QString::number(before.height() + 100)});
        QRect after;
        QTRY_VERIFY2_WITH_TIMEOUT((node = swayNode(title)) &&
                                      (after = rectOf(*node)).width() >= before.width() + 140 &&
                                      after.height() >= before.height() + 50,
                                  qPrintable(QStringLiteral("%1x%2 after %3x%4")
                                                 .arg(after.width())
                                                 .arg(after.height())
                                                 .arg(before.width())
                                                 .arg(before.height())),
                                  5000);
        QVERIFY(app.running());
    }
};

QTEST_GUILESS_MAIN(TestWaylandSway)
#include "TestWaylandSway.moc"
