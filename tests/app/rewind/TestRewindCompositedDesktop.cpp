// Rewind on a desktop with a compositing manager (picom, xcompmgr), end to end: the engine on
// the real look-ups and stream, reading the text of its frames, with real programs from the
// desktop's packages beside each other. A GTK4 editor draws through a 32-bit visual with no
// frame of the window manager's; a terminal draws through a 32-bit visual inside the window
// manager's 24-bit frame; KeePassXC (a built-in exclusion) lies under another terminal that
// its window manager and the compositor show at half its opacity. The uploaded frame holds
// the words of every included program and nothing of KeePassXC, not even through the
// see-through terminal.

#include "app/rewind/RewindCapture.h"
#include "platform/linux/TesseractTextRecognition.h"
#include "support/AppProcess.h"
#include "support/ClientFixture.h"
#include "support/CompositingManager.h"
#include "support/DesktopProgram.h"
#include "support/RewindOnTheDesktop.h"
#include "support/TestFiles.h"
#include "support/X11Client.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace razu;
using namespace razu::test;

namespace {

// _NET_WM_WINDOW_OPACITY on the window and every window around it up to its top-level (the
// window manager's frame), where compositing managers read it.
void setOpacity(const QString& window, quint32 opacity) {
    const X11Client client = connectX11();
    if (!client.connection) return;
    const xcb_atom_t atom = internAtom(client.connection, "_NET_WM_WINDOW_OPACITY");
    xcb_window_t current = window.toUInt();
    while (current != XCB_NONE && current != client.screen->root) {
        xcb_change_property(client.connection, XCB_PROP_MODE_REPLACE, current, atom,
                            XCB_ATOM_CARDINAL, 32, 1, &opacity);
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
            client.connection, xcb_query_tree(client.connection, current), nullptr);
        current = tree ? tree->parent : XCB_NONE;
        std::free(tree);
    }
    syncX11(client.connection);
    xcb_disconnect(client.connection);
}

// The share of an area's pixels darker than a light background's.
double darkShare(const QImage& image, const QRect& area) {
    int dark = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!image.rect().contains(x, y)) continue;
            ++all;
            if (qGray(image.pixel(x, y)) < 235) ++dark;
        }
    return all ? double(dark) / all : 1.0;
}

} // namespace

class TestRewindCompositedDesktop : public QObject {
    Q_OBJECT
private slots:
    void includedProgramsAreReadAndExcludedOnesLeaveNoTrace_data() {
        QTest::addColumn<QString>("compositor");
        QTest::newRow("picom") << "picom";
        QTest::newRow("xcompmgr") << "xcompmgr";
    }
    void includedProgramsAreReadAndExcludedOnesLeaveNoTrace() {
        QFETCH(QString, compositor);
        CompositingManager manager(compositor);
        if (!manager.running()) QSKIP(qPrintable(manager.failure()));

        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString notes = home.filePath(QStringLiteral("notes.txt"));
        QVERIFY(writeTestFile(notes, "copper lantern harbour\nvelvet orchard meadow\n"));
        const QStringList font{QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"),
                               QStringLiteral("-fs"), QStringLiteral("14")};
        DesktopProgram vault(QStringLiteral("keepassxc"), {});
        DesktopProgram editor(QStringLiteral("gnome-text-editor"),
                              {QStringLiteral("--standalone"), notes});
        DesktopProgram terminal(QStringLiteral("urxvt"),
                                {"-depth", "32", "+sb", "-bg", "white", "-fg", "black", "-fn",
                                 "xft:DejaVu Sans Mono:size=14", "-geometry", "40x5+1000+700", "-e",
                                 "sh", "-c",
                                 "echo; echo '  granite falcon willow'; exec sleep 600"});
        DesktopProgram half(QStringLiteral("xterm"),
                            font + QStringList{"-bg", "white", "-fg", "black", "-geometry",
                                               "36x6+200+320", "-title", "half", "-e", "sh", "-c",
                                               "echo amber beacon cobalt; exec sleep 600"});
        QVERIFY2(vault.started(), "keepassxc is needed");
        QVERIFY2(editor.started(), "gnome-text-editor is needed");
        QVERIFY2(terminal.started() && half.started(), "urxvt and xterm are needed");
        const QString vaultWindow = AppProcess::shownWindow(QStringLiteral("keepassxc"));
        const QString editorWindow = AppProcess::shownWindow(QStringLiteral("gnome-text-editor"));
        const QString terminalWindow = AppProcess::shownWindow(QStringLiteral("urxvt"));
        const QString halfWindow = AppProcess::shownWindow(QStringLiteral("xterm"));
        QVERIFY(!vaultWindow.isEmpty() && !editorWindow.isEmpty() && !terminalWindow.isEmpty() &&
                !halfWindow.isEmpty());
        AppProcess::xdotool({"windowsize", "--sync", vaultWindow, "800", "600"});
        AppProcess::xdotool({"windowmove", "--sync", vaultWindow, "60", "100"});
        AppProcess::xdotool({"windowmove", "--sync", editorWindow, "1000", "100"});
        AppProcess::xdotool({"windowraise", halfWindow});
        AppProcess::xdotool({"windowactivate", "--sync", editorWindow});
        // Each program has drawn its words (the editor reads its file after it shows).
        for (const auto& [window, word] :
             {std::pair{editorWindow, "orchard"}, std::pair{terminalWindow, "falcon"},
              std::pair{halfWindow, "beacon"}})
            QTRY_VERIFY2_WITH_TIMEOUT(
                AppProcess::wordsOnScreen(AppProcess::clientArea(window)).contains(word), word,
                20000);
        setOpacity(halfWindow, 0x80000000);

        ClientFixture f;
        f.service.setFallback(FakeReply::json(200, QJsonObject{{"ok", true}}));
        f.start();
        storeRewindCapture(f, QJsonObject{{"enabled", true}, {"sampleSec", 1}});
        RewindCapture::Dependencies deps = rewindOnTheDesktop(f);
        deps.recognition = std::make_shared<platform::TesseractTextRecognition>();
        RewindCapture engine(f.client, std::move(deps));
        engine.started = true;
        engine.reevaluate();
        QVERIFY(engine.state().running);

        // The editor in front: a frame goes out with what every included program shows.
        QTRY_VERIFY_WITH_TIMEOUT(
            (engine.tick(), engine.drainProcessing(), !uploadedFrames(f).isEmpty()), 30000);
        const auto uploaded = uploadedFrames(f).last();
        const QString text = uploaded.first.value("text").toString();
        const QImage& frame = uploaded.second;
        QVERIFY(!frame.isNull());
        frame.save(
            QDir(qEnvironmentVariable("RAZU_TEST_ARTIFACTS", QStringLiteral("artifacts")))
                .filePath(QStringLiteral("rewind-composited-desktop-%1.jpg").arg(compositor)));
        QCOMPARE(uploaded.first.value("bundleId").toString(), QStringLiteral("gnome-text-editor"));
        for (const char* word :
             {"lantern", "harbour", "orchard", "granite", "falcon", "amber", "beacon"})
            QVERIFY2(text.contains(QLatin1String(word)), qPrintable(word + (": " + text)));
        for (const char* word : {"KeePass", "atabase", "Welcome"})
            QVERIFY2(!text.contains(QLatin1String(word), Qt::CaseInsensitive),
                     qPrintable(word + (": " + text)));

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto inFrame = [&](const QRect& area) {
            const double sx = double(frame.width()) / screen.width();
            const double sy = double(frame.height()) / screen.height();
            return QRect(int(area.x() * sx), int(area.y() * sy), int(area.width() * sx),
                         int(area.height() * sy));
        };
        // KeePassXC is black where nothing lies over it, and nothing of it shows through the
        // terminal above it: the terminal's blank rows are as white as it draws them.
        const QRect vaultArea = AppProcess::clientArea(vaultWindow);
        const QRect halfArea = AppProcess::clientArea(halfWindow);
        QVERIFY(vaultArea.contains(halfArea));
        QVERIFY(greyAround(frame, inFrame(vaultArea).bottomRight() - QPoint(40, 40)) < 30);
        const QRect blankRows(halfArea.x() + 4, halfArea.y() + halfArea.height() / 2,
                              halfArea.width() - 8, halfArea.height() / 2 - 4);
        const double share = darkShare(frame, inFrame(blankRows));
        QVERIFY2(share < 0.005, qPrintable(QString::number(share)));
        engine.stop();
    }
};

QTEST_MAIN(TestRewindCompositedDesktop)
#include "TestRewindCompositedDesktop.moc"
