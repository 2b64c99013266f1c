// The real program in the headless desktop, as a Linux desktop user meets its shell: the hub
// opened from the tray lies under the tray icon inside the work area; a file dragged out of
// another program's window onto the hub lands, and a click into another window then closes
// the hub; while the summon chord is being recorded, the program's own snap chord is
// refused with its reason instead of starting a selection, and works again afterwards;
// leaving the settings window while a chord is being recorded brings the chords back; and
// the mouse wheel over every tab of the settings window edits nothing.

#include "core/rewind/RewindSettings.h"
#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/ForeignX11Window.h"
#include "support/X11DragSource.h"
#include "support/X11TestKeys.h"

#include <QFile>
#include <QGuiApplication>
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
        QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(QStringLiteral("Brisquel hub")).isEmpty(), 5000);
        const QString hubWindow = windowsNamed(QStringLiteral("Brisquel hub")).first();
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
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::wordsOnScreen(area).contains(QStringLiteral("native")),
                                 5000);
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
        // Open before the settings (a window mapped later takes the focus), beside them.
        ForeignX11Window other(QRect(40, 820, 240, 160));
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

        // The tabs with pickers, steppers or time fields (Capture and Account have none). The
        // tab bar keeps the focus (the wheel and the Advanced button take none) and walks
        // the tabs with the arrow keys.
        const QByteArray before = storedDefaults();
        const QList<std::pair<int, QString>> tabs{
            {0, "general"}, {2, "rewind"}, {3, "toast"}, {4, "voice"}};
        int current = 0;
        for (const auto& [index, name] : tabs) {
            for (; current < index; ++current)
                xdo(QStringLiteral("key Right"));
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

private:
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
        if (!QTest::qWaitFor([] { return !windowsNamed(QStringLiteral("Settings$")).isEmpty(); },
                             5000))
            return {};
        const QString window = windowsNamed(QStringLiteral("Settings$")).first();
        xdo(QStringLiteral("windowactivate --sync ") + window);
        QTest::qWait(500);
        return window;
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
