// Rewind's exclusions on the headless desktop, end to end: the engine on the real screen
// look-ups and stream, entries stored as the Rewind tab stores them (desktop-file ids), and
// windows of other processes that the desktop identifies in different ways: a terminal whose
// desktop file is named after its package while its windows carry the program's class, a
// program found only through the file its desktop file starts, a Flatpak application's id
// and a GTK application id. Each of them counts as an exclusion hit when it is in front and
// is black in the frame the service receives; the window of another program is kept. A
// window that turns private is cut out from the next tick on.

#include "app/rewind/RewindCapture.h"
#include "platform/TextRecognition.h"
#include "platform/linux/ProcessFacts.h"
#include "platform/linux/X11RewindStream.h"
#include "platform/linux/X11ScreenLookups.h"
#include "support/AppProcess.h"
#include "support/ClientFixture.h"
#include "support/EnvOverride.h"
#include "support/ForeignProcessWindow.h"
#include "support/RewindOnTheDesktop.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <cstring>

using namespace razu;
using namespace razu::test;

class TestRewindDesktopExclusions : public QObject {
    Q_OBJECT
private slots:
    void everyWayTheDesktopNamesAProgramCutsItOut() {
        // The desktop's applications: the test's own data folder and programs.
        QTemporaryDir desktop;
        QVERIFY(desktop.isValid());
        const QString root = QDir(desktop.path()).canonicalPath();
        const QString apps = root + "/applications/";
        const QString scratchpad = root + "/bin/scratchpad";
        QVERIFY(QDir().mkpath(root + "/bin"));
        QVERIFY(QFile::copy(ForeignProcessWindow::helperPath(), scratchpad));
        QVERIFY(writeTestFile(apps + "rxvt-unicode.desktop",
                              "[Desktop Entry]\nName=Rxvt Color Unicode Terminal\nTryExec=urxvt\n"
                              "Exec=urxvt\nType=Application\nStartupWMClass=URxvt\n"));
        QVERIFY(writeTestFile(apps + "org.example.Scratch.desktop",
                              "[Desktop Entry]\nName=Scratch\nExec=env LANG=C scratchpad %F\n"));
        QVERIFY(writeTestFile(apps + "org.example.Notes.desktop",
                              "[Desktop Entry]\nName=Notes\nExec=notes-bin\n"));
        EnvOverride dataDirs("XDG_DATA_DIRS", QFile::encodeName(root).constData());
        EnvOverride path("PATH", (QFile::encodeName(root + "/bin:") + qgetenv("PATH")).constData());

        // The programs, each a process of its own, white where they draw.
        QProcess terminal;
        terminal.start("urxvt", {"-bg", "white", "-fg", "white", "-title", "terminal under test",
                                 "-geometry", "40x10+40+80"});
        QVERIFY2(terminal.waitForStarted(5000), "urxvt (rxvt-unicode) is needed");
        QProcessEnvironment sandboxed = QProcessEnvironment::systemEnvironment();
        sandboxed.insert("FLATPAK_ID", "org.example.Sandboxed");
        ForeignProcessWindow scratch(classedWindow({500, 80, 300, 200}, "jotter", "Jotter"),
                                     QProcessEnvironment::systemEnvironment(), scratchpad);
        ForeignProcessWindow flatpak(classedWindow({900, 80, 300, 200}, "sandboxed", "Sandboxed"),
                                     sandboxed);
        ForeignX11Window::Options gtk =
            classedWindow({1300, 80, 300, 200}, "notes-bin", "Notes-bin");
        gtk.gtkApplicationId = "org.example.Notes";
        ForeignProcessWindow notes(gtk);
        ForeignProcessWindow other(classedWindow({500, 500, 500, 300}, "editor", "Editor"));
        QVERIFY(scratch.valid() && flatpak.valid() && notes.valid() && other.valid());
        QStringList terminals;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(terminals = AppProcess::visibleWindows("--name", "terminal under test")).isEmpty(),
            10000);
        const QStringList excluded{terminals.first(), QString::number(scratch.id()),
                                   QString::number(flatpak.id()), QString::number(notes.id())};
        const QString kept = QString::number(other.id());

        // Rewind on, with the four entries as the tab adds them.
        ClientFixture f;
        f.service.setFallback(FakeReply::json(200, QJsonObject{{"ok", true}}));
        f.start();
        const QJsonObject capture{
            {"enabled", true},
            {"sampleSec", 1},
            {"exclusions",
             QJsonObject{{"apps", QJsonArray{"rxvt-unicode", "org.example.Scratch",
                                             "org.example.Sandboxed", "org.example.Notes"}}}}};
        storeRewindCapture(f, capture);
        RewindCapture engine(f.client, rewindOnTheDesktop(f));
        // An excluded program is in front from the first tick on.
        AppProcess::xdotool({"windowactivate", "--sync", excluded.first()});
        engine.started = true;
        engine.reevaluate();
        QVERIFY(engine.state().running);

        // Each excluded program in front counts once and gives no frame.
        for (qsizetype i = 0; i < excluded.size(); ++i) {
            AppProcess::xdotool({"windowactivate", "--sync", excluded[i]});
            QTRY_VERIFY2_WITH_TIMEOUT((engine.tick(), engine.state().excludedHits == i + 1),
                                      qPrintable(excluded[i]), 10000);
        }
        QCOMPARE(engine.state().framesToday, 0);

        // Another program in front: its frame goes out with the four cut out.
        AppProcess::xdotool({"windowactivate", "--sync", kept});
        QTRY_VERIFY_WITH_TIMEOUT(
            (engine.tick(), engine.drainProcessing(), !uploadedFrames(f).isEmpty()), 20000);
        QCOMPARE(engine.state().excludedHits, 4);
        const auto uploaded = uploadedFrames(f).first();
        const QJsonObject& meta = uploaded.first;
        const QImage& frame = uploaded.second;
        QCOMPARE(meta.value("bundleId").toString(), QStringLiteral("Editor"));
        QVERIFY(!frame.isNull());
        frame.save(QDir(qEnvironmentVariable("RAZU_TEST_ARTIFACTS", QStringLiteral("artifacts")))
                       .filePath(QStringLiteral("rewind-desktop-exclusions.jpg")));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto inFrame = [&](const QString& id) {
            const QPoint centre = AppProcess::windowGeometry(id).center();
            return QPoint(centre.x() * frame.width() / screen.width(),
                          centre.y() * frame.height() / screen.height());
        };
        for (const QString& id : excluded)
            QVERIFY2(greyAround(frame, inFrame(id)) < 30, qPrintable(id));
        QVERIFY(greyAround(frame, inFrame(kept)) > 220);

        engine.stop();
        terminal.kill();
        terminal.waitForFinished();
    }

    // The look-ups keep what they read until the window system reports a change. A window of
    // a program the frames show that turns private between two ticks (here its title is
    // changed behind the program's back, and no event is handled in between) is caught by
    // the very next tick, and the next frame that goes out has it black; so is a private
    // window that a kept program opens between two ticks.
    void aWindowTurningPrivateIsCaughtAtTheNextTick() {
        ClientFixture f;
        f.service.setFallback(FakeReply::json(200, QJsonObject{{"ok", true}}));
        f.start();
        storeRewindCapture(f, QJsonObject{{"enabled", true}, {"sampleSec", 1}});
        ForeignX11Window::Options browserWindow = classedWindow({700, 300, 700, 500}, "web", "Web");
        browserWindow.title = "News - Web";
        ForeignProcessWindow browser(browserWindow);
        ForeignProcessWindow editor(classedWindow({60, 80, 500, 300}, "editor", "Editor"));
        ForeignProcessWindow notes(classedWindow({1000, 830, 300, 200}, "notes", "Notes"));
        QVERIFY(browser.valid() && editor.valid() && notes.valid());
        AppProcess::xdotool({"windowactivate", "--sync", QString::number(editor.id())});

        RewindCapture engine(f.client, rewindOnTheDesktop(f));
        engine.started = true;
        engine.installObservers();
        engine.reevaluate();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto browserIn = [&](const QImage& frame) {
            const QPoint centre =
                AppProcess::windowGeometry(QString::number(browser.id())).center();
            return greyAround(frame, QPoint(centre.x() * frame.width() / screen.width(),
                                            centre.y() * frame.height() / screen.height()));
        };
        QTRY_VERIFY_WITH_TIMEOUT((f.time.advance(1), engine.tick(), engine.drainProcessing(),
                                  !uploadedFrames(f).isEmpty()),
                                 20000);
        QVERIFY(browserIn(uploadedFrames(f).last().second) > 220);
        // The filter is refreshed every 10 s anyway: refreshed now, it is not at the next tick,
        // which must see the change by itself.
        const auto refreshNow = [&] {
            f.time.advance(10);
            engine.tick();
            engine.drainProcessing();
        };
        refreshNow();
        const int hits = engine.state().excludedHits;

        // Another program retitles the window; the server has it before the tick.
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(c));
        const auto intern = [c](const char* name) {
            const auto reply = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
            std::free(reply);
            return atom;
        };
        const QByteArray title = "Private Browsing - Web";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, browser.id(), intern("_NET_WM_NAME"),
                            intern("UTF8_STRING"), 8, std::uint32_t(title.size()), title.data());
        const auto sync = [c] {
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        };
        sync();

        f.time.advance(1);
        engine.tick();
        QCOMPARE(engine.state().excludedHits, hits + 1);

        // A frame like the last one sent is not sent again: the next one goes out when
        // another program comes to the front.
        const auto bringToFront = [](quint32 id) {
            AppProcess::xdotool({"windowactivate", "--sync", QString::number(id)});
        };
        bringToFront(notes.id());
        const qsizetype before = uploadedFrames(f).size();
        QTRY_VERIFY_WITH_TIMEOUT((f.time.advance(1), engine.tick(), engine.drainProcessing(),
                                  uploadedFrames(f).size() > before),
                                 20000);
        QVERIFY(browserIn(uploadedFrames(f).last().second) < 30);

        refreshNow();
        // A new window of the browser's process (kept, but for its private window), private
        // from the start, opens between two ticks; the stream may well grab it through the
        // filter still in force.
        const xcb_window_t fresh = browser.openWindow({150, 500, 400, 200}, "Private Browsing");
        QVERIFY(fresh != 0);
        const std::uint32_t white = 0xffffff;
        xcb_change_window_attributes(c, editor.id(), XCB_CW_BACK_PIXEL, &white);
        xcb_clear_area(c, 0, editor.id(), 0, 0, 0, 0);
        sync();
        // Waited for on this connection alone: the look-ups' events stay unhandled.
        const auto viewable = [c, fresh] {
            const auto reply =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, fresh), nullptr);
            const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(reply);
            return mapped;
        };
        for (int i = 0; i < 400 && !viewable(); ++i)
            QThread::msleep(25);
        QVERIFY(viewable());
        // Clear of the other windows, wherever the window manager put it.
        AppProcess::xdotool({"windowmove", "--sync", QString::number(fresh), "150", "500"});

        const int hitsBeforeFresh = engine.state().excludedHits;
        f.time.advance(1);
        engine.tick();
        QVERIFY(engine.state().excludedHits > hitsBeforeFresh);
        bringToFront(editor.id());
        const qsizetype sent = uploadedFrames(f).size();
        QTRY_VERIFY_WITH_TIMEOUT((f.time.advance(1), engine.tick(), engine.drainProcessing(),
                                  uploadedFrames(f).size() > sent),
                                 20000);
        const QImage frame = uploadedFrames(f).last().second;
        const auto at = [&](quint32 id) {
            const QPoint centre = AppProcess::windowGeometry(QString::number(id)).center();
            return greyAround(frame, QPoint(centre.x() * frame.width() / screen.width(),
                                            centre.y() * frame.height() / screen.height()));
        };
        QVERIFY2(at(fresh) < 30, qPrintable(QString::number(at(fresh))));
        QVERIFY2(at(editor.id()) > 220, qPrintable(QString::number(at(editor.id()))));
        QVERIFY(browserIn(frame) < 30);
        engine.stop();
        xcb_disconnect(c);
    }
};

QTEST_MAIN(TestRewindDesktopExclusions)
#include "TestRewindDesktopExclusions.moc"
