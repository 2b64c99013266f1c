// The real program with a StatusNotifierItem tray (a watcher and host of the test's own, on
// a private bus, as Xfce's, KDE's or waybar's tray would be): the tray reads the whole menu
// at once, without asking the program to bring it up to date first, with the keys apart
// from the labels in the names the desktops' menu libraries read (Ctrl+, as "comma"); a
// click on the icon at a place of the screen drops the hub from there, a utility panel
// without a taskbar or pager entry; a click on the menu's "Settings…" opens the settings.

#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/FakeStatusNotifierHost.h"
#include "support/PrivateBus.h"

#include <QTest>

using namespace razu;
using test::AppProcess;

namespace {

// A first start on a loaded machine: generous, since it is waited for, not slept.
constexpr int startMs = 20000;

QStringList windowsNamed(const QString& pattern) {
    return AppProcess::visibleWindows(QStringLiteral("--name"), pattern);
}

QString windowProperty(const QString& window, const char* name) {
    return AppProcess::run(QStringLiteral("xprop"),
                           {QStringLiteral("-id"), window, QString::fromLatin1(name)});
}

} // namespace

class TestStatusNotifierTray : public QObject {
    Q_OBJECT
private slots:
    void theTrayReadsTheWholeMenuAndTheClickPlace() {
        test::PrivateBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        test::FakeStatusNotifierHost host(bus.connect(QStringLiteral("tray")));
        QVERIFY(host.isServing());
        test::FakeService service;
        service.reply("GET", "/api/v1/whoami", test::FakeReply::json(200, QJsonObject{}));
        AppProcess app;
        QVERIFY(app.start(service.origin(), QStringLiteral("tok-e2e"), bus.sessionEnvironment()));
        QTRY_VERIFY_WITH_TIMEOUT(host.item().has_value(), startMs);

        // Read as soon as the item is there, without AboutToShow.
        QList<test::FakeStatusNotifierHost::MenuEntry> entries;
        QTRY_VERIFY_WITH_TIMEOUT(!(entries = host.menuEntries(false)).isEmpty(), startMs);
        QStringList labels;
        QMap<QString, QString> keys;
        for (const auto& entry : entries) {
            labels << entry.label;
            keys.insert(entry.label, entry.shortcut);
            QVERIFY2(!entry.label.contains(QLatin1Char('\t')), qPrintable(entry.label));
        }
        for (const char* label : {"Vuze area", "Vuze screen", "Vuze clipboard", "Record meeting",
                                  "Open today's board", "Settings…", "Quit Brisquel Vuze"})
            QVERIFY2(labels.contains(QString::fromUtf8(label)), qPrintable(labels.join(" | ")));
        QCOMPARE(keys.value("Vuze area"), QStringLiteral("Shift+Super+4"));
        QCOMPARE(keys.value("Vuze clipboard"), QStringLiteral("Alt+Shift+c"));
        QCOMPARE(keys.value("Settings…"), QStringLiteral("Control+comma"));
        QCOMPARE(keys.value("Quit Brisquel Vuze"), QStringLiteral("Control+q"));

        // A click on the icon at the top of the screen: the hub drops from there.
        const QPoint click(1500, 12);
        QVERIFY(host.activate(click.x(), click.y()));
        const QString hub = AppProcess::shownWindow(QStringLiteral("--name"),
                                                    QStringLiteral("^Brisquel hub$"), startMs);
        QVERIFY(!hub.isEmpty());
        QRect area;
        QTRY_VERIFY_WITH_TIMEOUT((area = AppProcess::clientArea(hub)).height() > 100, 5000);
        QVERIFY2(std::abs(area.center().x() - click.x()) <= 2 && area.top() > click.y() &&
                     area.top() < click.y() + 40,
                 qPrintable(QStringLiteral("hub at %1,%2").arg(area.x()).arg(area.y())));
        // No taskbar button or pager entry; a utility panel.
        const QString states = windowProperty(hub, "_NET_WM_STATE");
        QVERIFY2(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) &&
                     states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")),
                 qPrintable(states));
        QVERIFY2(windowProperty(hub, "_NET_WM_WINDOW_TYPE").contains(QStringLiteral("UTILITY")),
                 qPrintable(windowProperty(hub, "_NET_WM_WINDOW_TYPE")));
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(QStringLiteral("^Brisquel hub$")).isEmpty(), 5000);

        // The menu's entry opens the settings.
        QVERIFY(host.clickMenu(QStringLiteral("Settings…")));
        QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(QStringLiteral("Settings$")).isEmpty(), startMs);
        QVERIFY(app.running());
    }
};

QTEST_MAIN(TestStatusNotifierTray)
#include "TestStatusNotifierTray.moc"
