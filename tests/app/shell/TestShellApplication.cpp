// The real program in the headless desktop, as a Linux desktop user meets its shell: the hub
// opened from the tray lies under the tray icon inside the work area; a file dragged out of
// another program's window onto the hub lands, and a click into another window then closes
// the hub; while the summon chord is being recorded, the program's own snap chord is
// refused with its reason instead of starting a selection, and works again afterwards;
// leaving the settings window while a chord is being recorded brings the chords back; the
// mouse wheel over every tab of the settings window, right after the tab was shown, edits
// nothing; and the prompts that name a setting open the settings on its tab, which Escape
// and Ctrl+W close again.

#include "app/shell/SettingsHost.h"
#include "app/voice/VoiceController.h"
#include "core/rewind/RewindSettings.h"
#include "support/AccessibleTree.h"
#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/ForeignX11Window.h"
#include "support/X11DragSource.h"
#include "support/X11TestKeys.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;
using test::AppProcess;
using test::FakeReply;
using test::ForeignX11Window;
using test::X11DragSource;

namespace {

const QByteArray kUploadPath = "/api/v1/diary/razu";
const QByteArray kSettingsPath = "/api/v1/diary/rewind/settings";

QStringList windowsNamed(const QString& pattern) {
    return AppProcess::visibleWindows(QStringLiteral("--name"), pattern);
}

void xdo(const QString& arguments) {
    AppProcess::xdotool(arguments.split(QLatin1Char(' ')));
}

void pointTo(const QPoint& point) {
    xdo(QStringLiteral("mousemove %1 %2").arg(point.x()).arg(point.y()));
}

// The desktop's work area: the screen less the tray bar.
QRect workArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Whether a window of the program shows a text containing `part`, read over the
// accessibility bus (only the tab in front shows its texts).
bool windowShows(qint64 pid, const QString& windowTitle, const QString& part) {
    for (const QString& shown : test::shownStrings(pid, windowTitle))
        if (shown.contains(part)) return true;
    return false;
}

} // namespace

class TestShellApplication : public QObject {
    Q_OBJECT
private slots:
    void init() {
        service_ = std::make_unique<test::FakeService>();
        service_->reply("GET", "/api/v1/whoami",
                        FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        service_->reply(
            "POST", kUploadPath,
            FakeReply::json(200, QJsonObject{{"title", "Dropped"}, {"cards", QJsonArray{}}}));
        RewindSettings document = RewindSettings::defaults();
        document.version = 3;
        service_->reply("GET", kSettingsPath, FakeReply::json(200, document.toJson()));
        app_ = std::make_unique<AppProcess>();
        QVERIFY(app_->start(service_->origin()));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::trayIcon().isValid(), 10000);
    }

    void cleanup() {
        xdo(QStringLiteral("mouseup 1"));
        app_.reset();
        service_.reset();
    }

    void hubFromTheTrayTakesADropAndClosesOnAClickElsewhere() {
        QVERIFY2(workArea().top() > 0, "the tray bar leaves a work area under it");
        ForeignX11Window other(QRect(700, 500, 240, 160));
        QTRY_VERIFY(other.shown());
        // The program the file comes from is open before the hub is: a window mapped later
        // would take the focus and close the hub, as any new window does.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dropped.txt"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("notes from the drop");
        }
        X11DragSource source({{"text/uri-list", QUrl::fromLocalFile(path).toEncoded() + "\r\n"},
                              {"text/plain", path.toUtf8()}});
        QTRY_VERIFY(source.shown());

        const QRect icon = AppProcess::trayIcon();
        pointTo(icon.center());
        xdo(QStringLiteral("click 1"));
        const QString hubWindow =
            AppProcess::shownWindow(QStringLiteral("--name"), QStringLiteral("Brisquel hub"), 5000);
        QVERIFY(!hubWindow.isEmpty());
        QTest::qWait(300);
        const QRect hub = AppProcess::clientArea(hubWindow);
        QVERIFY2(workArea().contains(hub), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                          .arg(hub.x())
                                                          .arg(hub.y())
                                                          .arg(hub.width())
                                                          .arg(hub.height())));
        QVERIFY(hub.top() > icon.bottom());
        QVERIFY(hub.left() <= icon.center().x() || hub.right() >= workArea().right() - 8);
        QVERIFY(AppProcess::screenshot(QStringLiteral("hub-from-tray.png")));

        // A file out of another program's window, dropped on the hub.
        pointTo(source.centre());
        xdo(QStringLiteral("mousedown 1"));
        QTest::qWait(200);
        pointTo(hub.center());
        QTRY_VERIFY_WITH_TIMEOUT(source.accepted(), 5000);
        xdo(QStringLiteral("mouseup 1"));
        QTRY_VERIFY_WITH_TIMEOUT(source.finished(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(service_->requests("POST", kUploadPath).size(), 1, 10000);
        QVERIFY(
            service_->requests("POST", kUploadPath).first().body.contains("notes from the drop"));
        QVERIFY(!windowsNamed(QStringLiteral("Brisquel hub")).isEmpty());

        // A click into another window closes it.
        QTest::qWait(300);
        pointTo(other.centre());
        xdo(QStringLiteral("click 1"));
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(QStringLiteral("Brisquel hub")).isEmpty(), 5000);
    }

    void recordingAChordLetsTheProgramsOwnChordsThrough() {
        const QString window = openSettings();
        QVERIFY(!window.isEmpty());
        const QRect area = AppProcess::clientArea(window);
        // From the tab bar: past "Start at login" to the summon recorder, which records.
        // Recording shows "press keys · Esc cancels" in the field ("keys" is nowhere else).
        xdo(QStringLiteral("key --delay 80 Tab Tab space"));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::wordsOnScreen(area).contains(QStringLiteral("keys")),
                                 5000);
        xdo(QStringLiteral("key super+shift+4"));
        QTRY_VERIFY_WITH_TIMEOUT(
            AppProcess::wordsOnScreen(area).contains(QStringLiteral("captures")), 5000);
        QVERIFY(AppProcess::screenshot(QStringLiteral("settings-recorder-refusal.png")));
        // No area selection started: a selection would hold the pointer until Escape, while
        // a passing grab (the window manager's, a loaded machine) lets it go again.
        QTRY_VERIFY_WITH_TIMEOUT(!test::pointerTaken(), 3000);
        xdo(QStringLiteral("key Escape"));
        QTest::qWait(300);
        QVERIFY(!storedDefaults().contains("summonHotkey"));

        // Recording over, the chord starts the selection again; a key cancels it.
        xdo(QStringLiteral("key super+shift+4"));
        QTRY_VERIFY_WITH_TIMEOUT(test::pointerTaken(), 5000);
        QVERIFY(test::cancelPointerSelection());
    }

    // A recorder left recording while the user works in another program's window stops and
    // lets go of the chords, which work again.
    void leavingARecordingWindowBringsTheChordsBack() {
        // Open before the settings (a window mapped later takes the focus), beside them:
        // where it asks to be, wherever the window manager would place a new window now.
        ForeignX11Window::Options beside;
        beside.geometry = QRect(40, 820, 240, 160);
        beside.keepGeometry = true;
        ForeignX11Window other(beside);
        QTRY_VERIFY(other.shown());
        const QString window = openSettings();
        QVERIFY(!window.isEmpty());
        const QRect area = AppProcess::clientArea(window);
        QVERIFY(!area.intersects(QRect(other.centre() - QPoint(120, 80), QSize(240, 160))));
        // Recording shows "press keys · Esc cancels" in the field ("keys" is nowhere else).
        xdo(QStringLiteral("key --delay 80 Tab Tab space"));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::wordsOnScreen(area).contains(QStringLiteral("keys")),
                                 5000);

        xdo(QStringLiteral("windowactivate --sync %1").arg(other.id()));
        QTRY_VERIFY_WITH_TIMEOUT(!AppProcess::wordsOnScreen(area).contains(QStringLiteral("keys")),
                                 5000);
        QVERIFY(AppProcess::screenshot(QStringLiteral("settings-recorder-left.png")));
        xdo(QStringLiteral("key alt+shift+v"));
        QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(QStringLiteral("Brisquel hub")).isEmpty(), 5000);
        QVERIFY(!storedDefaults().contains("summonHotkey"));
    }

    void theWheelOverTheSettingsEditsNothing() {
        const QString window = openSettings();
        QVERIFY(!window.isEmpty());
        const QRect area = AppProcess::clientArea(window);
        QTRY_VERIFY_WITH_TIMEOUT(!service_->requests("GET", "/api/v1/whoami").isEmpty(), 5000);

        // The tabs with pickers, steppers or time fields (Capture and Account have none).
        // Tab goes from the tab bar into the page; then a click on each tab's title shows it
        // (the tab bar takes no focus from a click), and the focus goes over to the first
        // control of the tab shown: the Toast and Voice tabs' first pickers, which the wheel
        // must leave alone like the others (the wheel and the Advanced button take no focus).
        const QByteArray before = storedDefaults();
        xdo(QStringLiteral("key Tab"));
        for (const QString title : {"General", "Rewind", "Toast", "Voice"}) {
            const QString name = title.toLower();
            if (name != QLatin1String("general")) {
                const std::optional<QPoint> tab = test::shownAt(
                    app_->process().processId(), SettingsHost::title, title, "page tab");
                QVERIFY2(tab, qPrintable(title));
                pointTo(*tab);
                xdo(QStringLiteral("click 1"));
            }
            QTest::qWait(400);
            sweep(area);
            if (name == QLatin1String("rewind")) {
                QTRY_VERIFY_WITH_TIMEOUT(!service_->requests("GET", kSettingsPath).isEmpty(), 5000);
                openAdvanced(area);
                sweep(area);
            }
            QVERIFY(AppProcess::screenshot(QStringLiteral("settings-wheel-%1.png").arg(name)));
        }
        QTest::qWait(1200); // a save would have gone 0.6 s after an edit
        QCOMPARE(storedDefaults(), before);
        QCOMPARE(service_->requests("PUT", kSettingsPath).size(), 0);
    }

    // Signed out, the hub asks for a sign-in and the voice model is missing: the hub's
    // sign-in row opens the Account tab; the hub's voice row, the tray's voice row and the
    // voice chord (with its notice) open the Voice tab, each time from another tab. Each is
    // photographed and wheeled over; Escape and Ctrl+W close the window; nothing is stored.
    void promptsOpenTheSettingsOnTheirTab() {
        app_.reset();
        app_ = std::make_unique<AppProcess>();
        QProcessEnvironment signedOut;
        signedOut.insert(QStringLiteral("BRISQUEL_TOKEN"), QString());
        QVERIFY(app_->start(service_->origin(), QString(), signedOut));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::trayIcon().isValid(), 10000);
        const QByteArray before = storedDefaults();

        QString window = fromHub(QStringLiteral("Not signed in"));
        QVERIFY(!window.isEmpty());
        QVERIFY(showsTab(QStringLiteral("SERVER")));
        photographTab(window, QStringLiteral("settings-account-from-hub-sign-in.png"));
        closeWith(QStringLiteral("Escape"));

        window = fromHub(QStringLiteral("download model in Settings"));
        QVERIFY(!window.isEmpty());
        QVERIFY(showsTab(QStringLiteral("SPEECH")));
        photographTab(window, QStringLiteral("settings-voice-from-hub.png"));
        xdo(QStringLiteral("key ctrl+Tab"));
        QVERIFY(showsTab(QStringLiteral("SERVER")));
        closeWith(QStringLiteral("ctrl+w"));

        // The tray menu's voice row.
        const QRect icon = AppProcess::trayIcon();
        pointTo(icon.center());
        xdo(QStringLiteral("click 3"));
        QTest::qWait(800);
        // The tray's menu is not on the accessibility bus: its row is read off the screen
        // around the tray icon, where the menu opens.
        const QRect nearTray = QRect(icon.center() - QPoint(600, 0), QSize(620, 600))
                                   .intersected(QGuiApplication::primaryScreen()->geometry());
        const std::optional<QPoint> row = AppProcess::findWord(nearTray, "download");
        QVERIFY2(row, "no voice row in the tray menu");
        pointTo(*row);
        xdo(QStringLiteral("click 1"));
        window = settingsWindow();
        QVERIFY(!window.isEmpty());
        QVERIFY(showsTab(QStringLiteral("SPEECH")));
        photographTab(window, QStringLiteral("settings-voice-from-tray-menu.png"));
        xdo(QStringLiteral("key ctrl+Tab"));
        QVERIFY(showsTab(QStringLiteral("SERVER")));
        closeWith(QStringLiteral("Escape"));

        // The voice chord without a model: its notice, and the Voice tab.
        xdo(QStringLiteral("key alt+shift+m"));
        window = settingsWindow();
        QVERIFY(!window.isEmpty());
        QVERIFY(showsTab(QStringLiteral("SPEECH")));
        QTest::qWait(300);
        QVERIFY(AppProcess::screenshot(QStringLiteral("settings-voice-from-notice.png")));
        sweep(AppProcess::clientArea(window));
        closeWith(QStringLiteral("ctrl+w"));

        QTest::qWait(1200);
        QCOMPARE(storedDefaults(), before);
        QCOMPARE(service_->requests("PUT", kSettingsPath).size(), 0);
    }

    // "Add app…" on the Rewind tab opens the application chooser over the desktop's own
    // applications: by name and icon, those a menu leaves out left out, searchable.
    // The chooser lists the applications the desktop's menus list, here a fixture's own (the
    // machine's installed programs would push the expected row out of sight): a terminal
    // with its icon, others, and not an entry no menu shows.
    void theApplicationChooser() {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QString apps = data.filePath(QStringLiteral("applications/"));
        QVERIFY(QDir().mkpath(apps));
        QImage picture(48, 48, QImage::Format_ARGB32);
        picture.fill(QColor(0x3a, 0x7b, 0xd5));
        const QString icon = data.filePath(QStringLiteral("terminal.png"));
        QVERIFY(picture.save(icon));
        const QList<std::pair<QString, QString>> entries = {
            {"rxvt-unicode", "Name=Rxvt Color Unicode Terminal\nExec=urxvt\nIcon=" + icon},
            {"org.example.Calculator", "Name=Calculator\nExec=calculator"},
            {"org.example.Notes", "Name=Notes\nExec=notes"},
            {"org.example.Viewer", "Name=Image Viewer\nExec=viewer %F"},
            {"gcr-prompter", "Name=Access Prompt\nExec=gcr-prompter\nNoDisplay=true"},
        };
        for (const auto& [id, lines] : entries) {
            QFile file(apps + id + QStringLiteral(".desktop"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(("[Desktop Entry]\nType=Application\n" + lines + "\n").toUtf8());
        }
        app_.reset();
        app_ = std::make_unique<AppProcess>();
        QProcessEnvironment fixture;
        fixture.insert(QStringLiteral("XDG_DATA_DIRS"), data.path());
        QVERIFY(app_->start(service_->origin(), QStringLiteral("tok-e2e"), fixture));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::trayIcon().isValid(), 10000);

        const QString window = openSettings();
        QVERIFY(!window.isEmpty());
        const QRect area = AppProcess::clientArea(window);
        xdo(QStringLiteral("key --delay 80 Right Right"));
        QTRY_VERIFY_WITH_TIMEOUT(!service_->requests("GET", kSettingsPath).isEmpty(), 5000);
        // Down the page until "Add app…" is in the window.
        const qint64 pid = app_->process().processId();
        std::optional<QPoint> button;
        pointTo(QPoint(area.left() + 30, area.center().y()));
        for (int i = 0; i < 12; ++i) {
            button = test::shownAt(pid, SettingsHost::title, QStringLiteral("Add app"),
                                   QStringLiteral("push button"));
            if (button && area.adjusted(0, 40, 0, -10).contains(*button)) break;
            xdo(QStringLiteral("click --repeat 3 --delay 10 5"));
            QTest::qWait(200);
        }
        QVERIFY2(button && area.contains(*button), "no \"Add app…\" on the Rewind tab");
        pointTo(*button);
        xdo(QStringLiteral("click 1"));
        QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(QStringLiteral("^Never capture$")).isEmpty(), 5000);
        const QString title = QStringLiteral("Never capture");
        const QString terminal = QStringLiteral("Rxvt Color Unicode Terminal");
        QTRY_VERIFY2_WITH_TIMEOUT(windowShows(pid, title, terminal),
                                  qPrintable(test::shownStrings(pid, title).join(" | ")), 5000);
        QVERIFY(windowShows(pid, title, QStringLiteral("Image Viewer")));
        QVERIFY(!windowShows(pid, title, QStringLiteral("Access Prompt")));
        QTest::qWait(800); // the icons follow the names
        QVERIFY(AppProcess::screenshot(QStringLiteral("application-chooser.png")));

        const qsizetype all = test::shownStrings(pid, title).size();
        xdo(QStringLiteral("type --delay 40 unicode"));
        QTRY_VERIFY_WITH_TIMEOUT(test::shownStrings(pid, title).size() < all, 5000);
        QVERIFY(windowShows(pid, title, terminal));
        QVERIFY(AppProcess::screenshot(QStringLiteral("application-chooser-search.png")));
        const QByteArray before = storedDefaults();
        xdo(QStringLiteral("key Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(QStringLiteral("^Never capture$")).isEmpty(), 5000);
        QVERIFY(!windowsNamed(QStringLiteral("Settings$")).isEmpty());
        QCOMPARE(storedDefaults(), before);
    }

private:
    // The hub from the tray; a click on the row showing the text. The settings window that
    // opened, activated (empty when none did).
    QString fromHub(const QString& text) {
        pointTo(AppProcess::trayIcon().center());
        xdo(QStringLiteral("click 1"));
        const qint64 pid = app_->process().processId();
        std::optional<QPoint> row;
        if (!QTest::qWaitFor(
                [&] {
                    return (row = test::shownAt(pid, QStringLiteral("Brisquel hub"), text))
                        .has_value();
                },
                5000)) {
            qWarning() << "no row with" << text
                       << "in the hub:" << test::shownStrings(pid, QStringLiteral("Brisquel hub"));
            return {};
        }
        QTest::qWait(300); // the hub's fade-in
        pointTo(*row);
        xdo(QStringLiteral("click 1"));
        return settingsWindow();
    }

    // The settings window once it shows, activated; empty when it does not come up.
    QString settingsWindow() {
        const QString window =
            AppProcess::shownWindow(QStringLiteral("--name"), QStringLiteral("Settings$"), 5000);
        if (window.isEmpty()) return {};
        xdo(QStringLiteral("windowactivate --sync ") + window);
        QTest::qWait(500);
        return window;
    }

    // Whether the settings window shows the tab holding the section header.
    bool showsTab(const QString& header) {
        const qint64 pid = app_->process().processId();
        const bool shown =
            QTest::qWaitFor([&] { return windowShows(pid, SettingsHost::title, header); }, 5000);
        if (!shown) qWarning() << test::shownStrings(pid, SettingsHost::title);
        return shown;
    }

    // The screen with the tab opened, then the wheel over it.
    void photographTab(const QString& window, const QString& name) {
        QVERIFY(AppProcess::screenshot(name));
        sweep(AppProcess::clientArea(window));
    }

    // The keys close the settings window.
    void closeWith(const QString& keys) {
        xdo(QStringLiteral("key ") + keys);
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(QStringLiteral("Settings$")).isEmpty(), 5000);
    }

    // The program's preferences file as it is now.
    QByteArray storedDefaults() const {
        QFile file(app_->home() + QStringLiteral("/.config/BrisquelRazu/defaults.conf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // "Settings…" from the tray menu; the window, active, on its first tab (empty when it
    // did not come up).
    QString openSettings() {
        const QRect icon = AppProcess::trayIcon();
        pointTo(icon.center());
        xdo(QStringLiteral("click 3"));
        QTest::qWait(800);
        xdo(QStringLiteral("key --delay 80 Up Up Return"));
        return settingsWindow();
    }

    // A notch down and one up at points over the tab, top to bottom, in the two columns
    // where the pickers, steppers and time fields sit.
    static void sweep(const QRect& area) {
        QStringList steps;
        for (int y = area.top() + 40; y < area.bottom() - 10; y += 20)
            for (const int x :
                 {area.left() + area.width() * 18 / 100, area.left() + area.width() / 2})
                steps << QStringLiteral("mousemove %1 %2 click --delay 1 5 click --delay 1 4")
                             .arg(x)
                             .arg(y);
        xdo(steps.join(QLatin1Char(' ')));
    }

    // Scrolls the Rewind tab to its end (over the labels, which take no wheel either way)
    // and opens its "Advanced" group.
    static void openAdvanced(const QRect& area) {
        pointTo(area.topLeft() + QPoint(30, area.height() / 2));
        xdo(QStringLiteral("click --repeat 40 --delay 10 5"));
        QTest::qWait(400);
        const std::optional<QPoint> advanced =
            AppProcess::findWord(area, QStringLiteral("advanced"));
        QVERIFY2(advanced, "no Advanced row on the Rewind tab");
        pointTo(*advanced);
        xdo(QStringLiteral("click 1"));
        QTest::qWait(300);
    }

    std::unique_ptr<test::FakeService> service_;
    std::unique_ptr<AppProcess> app_;
};

QTEST_MAIN(TestShellApplication)
#include "TestShellApplication.moc"
