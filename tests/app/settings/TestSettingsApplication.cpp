// The real program in the headless desktop, signed in through the session's keyring:
// "Settings…" in the tray menu opens the settings window, every tab is photographed into
// the artefacts folder, opening the Rewind tab saves nothing, and "Sign Out" on the Account
// tab removes the keyring item and leaves the hub signed out (texts read over the
// accessibility bus).

#include "app/shell/SettingsHost.h"
#include "core/rewind/RewindSettings.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "support/AccessibleTree.h"
#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/SecretServiceProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace razu;
using test::AppProcess;

namespace {

const QByteArray kSettingsPath = "/api/v1/diary/rewind/settings";
const QString kService = QStringLiteral("brisquel");

// The window (with a margin for its frame) saved under the artefacts folder.
bool photograph(const QRect& window, const QString& name) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    const QRect area = window.adjusted(-6, -40, 6, 6).intersected(screen->geometry());
    const QString dir =
        qEnvironmentVariable("RAZU_TEST_ARTIFACTS",
                             QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts"));
    QDir().mkpath(dir);
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(dir + QLatin1Char('/') + name);
}

// Whether a window of the program shows a text containing `part`, read over the
// accessibility bus (what its widgets hold, whatever font or theme draws them).
bool windowShows(qint64 pid, const QString& windowTitle, const QString& part) {
    for (const QString& shown : test::shownStrings(pid, windowTitle))
        if (shown.contains(part)) return true;
    return false;
}

QStringList settingsWindows() {
    return AppProcess::visibleWindows(QStringLiteral("--name"), QStringLiteral("Settings$"));
}

void key(const QString& keys) {
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")};
    arguments += keys.split(QLatin1Char(' '));
    AppProcess::xdotool(arguments);
    QTest::qWait(300);
}

} // namespace

class TestSettingsApplication : public QObject {
    Q_OBJECT
private slots:
    void settingsFromTheTrayAndSigningOut() {
        test::FakeService service;
        service.reply("GET", "/api/v1/whoami",
                      test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        RewindSettings document = RewindSettings::defaults();
        document.version = 3;
        service.reply("GET", kSettingsPath, test::FakeReply::json(200, document.toJson()));
        const QString origin = service.origin();
        const QMap<QString, QString> item{{QStringLiteral("service"), kService},
                                          {QStringLiteral("account"), origin}};

        // Signed in the way a user is: the token is in the keyring, not in the environment.
        QCOMPARE(platform::SystemKeychain().write(kService, origin, QStringLiteral("tok-e2e")),
                 std::nullopt);
        AppProcess app;
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("BRISQUEL_TOKEN"), QString());
        QVERIFY(app.start(origin, QString(), extra));
        QTRY_VERIFY_WITH_TIMEOUT(!service.requests("GET", "/api/v1/whoami").isEmpty(), 10000);
        QCOMPARE(service.requests("GET", "/api/v1/whoami").first().header("Authorization"),
                 QByteArray("Bearer tok-e2e"));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::trayIcon().isValid(), 10000);

        // "Settings…" is the entry above the last one (Quit).
        const QRect icon = AppProcess::trayIcon();
        AppProcess::xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
                             QString::number(icon.center().y()), QStringLiteral("click"),
                             QStringLiteral("3")});
        QTest::qWait(800);
        key(QStringLiteral("Up Up Return"));
        QTRY_COMPARE_WITH_TIMEOUT(settingsWindows().size(), 1, 5000);
        const QString window = settingsWindows().first();
        AppProcess::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        QTest::qWait(500);
        const QRect frame = AppProcess::windowGeometry(window);
        QCOMPARE(frame.size(), QSize(520, 420));

        // Every tab, in order; the tab bar has the focus, so the arrow keys walk the tabs.
        const QStringList tabs{"general", "capture", "rewind", "toast", "voice", "account"};
        for (int i = 0; i < tabs.size(); ++i) {
            if (i > 0) key(QStringLiteral("Right"));
            QTest::qWait(400);
            QCOMPARE(AppProcess::windowGeometry(window).size(), QSize(520, 420));
            QVERIFY(
                photograph(frame, QStringLiteral("settings-%1-%2.png").arg(i + 1).arg(tabs[i])));
        }
        // The Rewind tab fetched the settings and saved nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!service.requests("GET", kSettingsPath).isEmpty(), 5000);
        QCOMPARE(service.requests("PUT", kSettingsPath).size(), 0);

        // From the tab bar: "Sign In…", then "Sign Out".
        key(QStringLiteral("Tab Tab"));
        QVERIFY(photograph(frame, QStringLiteral("settings-sign-out-focused.png")));
        test::SecretServiceProbe probe;
        const auto itemGone = [&] {
            const auto found = probe.search(item);
            return found && found->unlocked.isEmpty() && found->locked.isEmpty();
        };
        QVERIFY(!itemGone());
        key(QStringLiteral("space"));
        QTRY_VERIFY_WITH_TIMEOUT(itemGone(), 5000);
        const qint64 pid = app.process().processId();
        QTRY_VERIFY2_WITH_TIMEOUT(
            windowShows(pid, SettingsHost::title, QStringLiteral("Not signed in")),
            qPrintable(test::shownStrings(pid).join(QLatin1String(" | "))), 5000);
        QTest::qWait(500);
        QVERIFY(photograph(frame, QStringLiteral("settings-signed-out.png")));

        // The hub says so too. Its panel is built at this first showing, which a loaded
        // machine running the program under a sanitizer takes its time over.
        key(QStringLiteral("alt+shift+v"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !AppProcess::visibleWindows(QStringLiteral("--name"), QStringLiteral("Brisquel hub"))
                 .isEmpty(),
            20000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            windowShows(pid, QStringLiteral("Brisquel hub"), QStringLiteral("Not signed in")),
            qPrintable(test::shownStrings(pid).join(QLatin1String(" | "))), 5000);
        QTest::qWait(500);
        const QRect hub = AppProcess::windowGeometry(
            AppProcess::visibleWindows(QStringLiteral("--name"), QStringLiteral("Brisquel hub"))
                .first());
        QVERIFY(photograph(hub, QStringLiteral("hub-signed-out.png")));
    }
};

QTEST_MAIN(TestSettingsApplication)
#include "TestSettingsApplication.moc"
