// The real program in Xfce's own panel (xfce4-panel with its status tray plugin, which shows
// StatusNotifierItems and draws their menus itself from the program's dbusmenu export), on a
// private bus where the panel's settings store (xfconfd) is the one service that can be
// started, reading a channel file that describes one panel: along the top edge with the tray
// at its right end, as Xfce lays out its own, and along the bottom edge with the tray in its
// middle. The icon shows in the panel; a left click on it drops the hub under a top panel
// and above a bottom one, by the icon and inside the work area, and another click closes
// it; a right click opens the panel's menu with the program's entries, and its settings
// entry opens the settings.
// Screenshots of each step go to the artefacts folder.

#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/HoldsThrough.h"
#include "support/PrivateBus.h"
#include "support/ProgramFolders.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

using namespace razu;
using test::AppProcess;
using test::holdsThrough;

namespace {

// A first start on a loaded machine: generous, since it is waited for, not slept.
constexpr int startMs = 30000;
// The program places its hub as it shows it; none of its placing runs longer than 2 s (the
// keeper that holds it on sway: 40 checks 50 ms apart), and its end cannot be seen from
// outside the program: a place is taken as kept when it holds, looked at throughout, for
// longer.
constexpr int placingMs = 2500;

constexpr int panelHeight = 32;

// One panel the whole width of the screen's top or bottom edge with the status tray in it,
// after a separator that takes the room before it (the tray at the right end, as Xfce lays
// out its own top panel) or between two such (the tray in the middle).
QByteArray panelChannel(bool top, bool middle) {
    const QByteArray separator = R"(
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    )";
    QByteArray channel = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=POSITION;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="SIZE"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
        <value type="int" value="3"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">SEPARATOR</property>
    <property name="plugin-2" type="string" value="systray"/>
    <property name="plugin-3" type="string" value="separator">LAST</property>
  </property>
</channel>
)";
    // The panel's snap positions: 6 its top left corner, 8 its bottom left corner, from where
    // a panel of the whole length fills the edge.
    return channel.replace("POSITION", top ? "6" : "8")
        .replace("SIZE", QByteArray::number(panelHeight))
        .replace("SEPARATOR", separator)
        .replace("LAST", middle ? separator
                                : QByteArray(R"(<property name="style" type="uint" value="0"/>)"));
}

QStringList windowsNamed(const QString& pattern) {
    return AppProcess::visibleWindows(QStringLiteral("--name"), pattern);
}

// The work area the window manager announces: the screen less the panels.
QRect workArea() {
    const QString out = AppProcess::run(QStringLiteral("xprop"),
                                        {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    const QStringList numbers = out.mid(out.indexOf(QLatin1Char('=')) + 1).split(QLatin1Char(','));
    if (numbers.size() < 4) return {};
    return {numbers[0].trimmed().toInt(), numbers[1].trimmed().toInt(),
            numbers[2].trimmed().toInt(), numbers[3].trimmed().toInt()};
}

QImage grab(const QRect& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// How many pixels of the area stand apart from its corner's colour (the panel's): an icon
// drawn there has many.
int drawnPixels(const QRect& area) {
    const QImage image = grab(area);
    if (image.isNull()) return 0;
    const QRgb panel = image.pixel(0, 0);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(panel)) + std::abs(qGreen(p) - qGreen(panel)) +
                    std::abs(qBlue(p) - qBlue(panel)) >
                60)
                ++count;
        }
    return count;
}

QString where(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void clickAt(const QPoint& at, int button) {
    AppProcess::xdotool(
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    AppProcess::xdotool({QStringLiteral("click"), QString::number(button)});
}

// Whether a tray holds the XEmbed tray's selection of the test's screen.
bool xembedTrayHeld() {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    bool held = false;
    if (!xcb_connection_has_error(c)) {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t* owner =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
            held = owner && owner->owner != XCB_NONE;
            std::free(owner);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return held;
}

// Xfce's panel with its settings in folders of its own, on a private bus that can start
// its settings store (xfconfd) and nothing else; the panel is ended before the bus. Its tray
// takes the XEmbed tray's selection from the session's window manager (jwm), which does not
// take it back by itself when the panel ends: jwm is asked to start again, so that the
// tests after this one find the session's tray as it was.
class XfcePanel {
public:
    XfcePanel(bool top, bool middle)
        : sessionTray_(xembedTrayHeld()) {
        const QString channels = folders_.environment().value(QStringLiteral("XDG_CONFIG_HOME")) +
                                 QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml");
        QFile file(channels + QStringLiteral("/xfce4-panel.xml"));
        if (!folders_.isValid() || !QDir().mkpath(channels) || !file.open(QIODevice::WriteOnly) ||
            file.write(panelChannel(top, middle)) <= 0) {
            error_ = QStringLiteral("cannot write the panel's channel");
            return;
        }
        file.close();
        // xfconfd, started by the bus, reads the channel from the panel's folders.
        bus_ = std::make_unique<test::PrivateBus>(
            QStringList{QStringLiteral("org.xfce.Xfconf")},
            environment(QProcessEnvironment::systemEnvironment()));
        if (!bus_->isRunning()) {
            error_ = bus_->error() + QStringLiteral(" (xfconf is needed: scripts/setup)");
            return;
        }
        process_.setProcessEnvironment(environment(bus_->sessionEnvironment()));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("xfce4-panel"), {});
        if (!process_.waitForStarted(5000)) {
            error_ =
                QStringLiteral("xfce4-panel is needed (scripts/setup): ") + process_.errorString();
            return;
        }
        // The tray is up once it holds the watcher of status items.
        if (!bus_->waitForName(QStringLiteral("org.kde.StatusNotifierWatcher"), startMs))
            error_ = QStringLiteral("the panel's tray on the bus: ") + bus_->error();
    }
    ~XfcePanel() {
        if (!stop()) qWarning("the session's tray did not take its selection back");
    }

    // Ends the panel and gives the session its tray back; false when the session's window
    // manager did not take the tray's selection again.
    bool stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(3000);
            }
        }
        if (!sessionTray_ || xembedTrayHeld()) return true;
        AppProcess::run(QStringLiteral("jwm"), {QStringLiteral("-restart")});
        return QTest::qWaitFor(xembedTrayHeld, 10000);
    }
    XfcePanel(const XfcePanel&) = delete;
    XfcePanel& operator=(const XfcePanel&) = delete;

    // Why the panel is not up; empty once it is.
    const QString& error() const { return error_; }
    test::PrivateBus& bus() { return *bus_; }
    bool running() const { return process_.state() != QProcess::NotRunning; }

    // The panel's window, once shown along an edge.
    QRect window() const {
        for (const QString& id : windowsNamed(QStringLiteral("^xfce4-panel$"))) {
            const QRect area = AppProcess::clientArea(id);
            if (area.width() > 1000 && area.height() >= panelHeight - 2) return area;
        }
        return {};
    }
    // The tray plugin's window (the plugin runs in a process of its own, embedded in the
    // panel), once wider than an empty tray.
    QRect tray() const {
        for (const QString& id : windowsNamed(QStringLiteral("^wrapper-2.0$"))) {
            const QRect area = AppProcess::clientArea(id);
            if (area.width() >= 16) return area;
        }
        return {};
    }

private:
    QProcessEnvironment environment(QProcessEnvironment base) const {
        base = folders_.environment(base);
        // GTK's settings in memory: the desktop's settings service is not on the bus.
        base.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        base.remove(QStringLiteral("SESSION_MANAGER"));
        return base;
    }

    const bool sessionTray_;
    test::ProgramFolders folders_;
    std::unique_ptr<test::PrivateBus> bus_;
    QProcess process_;
    QString error_;
};

} // namespace

class TestXfcePanelTray : public QObject {
    Q_OBJECT
private slots:
    void iconHubAndMenuInThePanel_data() {
        QTest::addColumn<bool>("top");
        QTest::addColumn<bool>("middle");
        // Xfce's own layout: the tray at the right end of a top panel, where the hub meets
        // the screen's edge.
        QTest::newRow("top panel, right end") << true << false;
        QTest::newRow("bottom panel, middle") << false << true;
    }

    void iconHubAndMenuInThePanel() {
        QFETCH(bool, top);
        QFETCH(bool, middle);
        const QString tag =
            QString::fromLatin1(top ? "top" : "bottom") + (middle ? "-middle" : "-right");
        XfcePanel panel(top, middle);
        QVERIFY2(panel.error().isEmpty(), qPrintable(panel.error()));
        QRect bar;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (bar = panel.window()).isValid(),
            qPrintable(QStringLiteral("the panel's window along the edge; windows: ") +
                       AppProcess::visibleTitles().join(QStringLiteral(", "))),
            startMs);
        QCOMPARE(top ? bar.top() : bar.bottom(), top ? 0 : 1079);
        // The panel keeps its room: the work area ends short of it.
        QRect work;
        QTRY_VERIFY2_WITH_TIMEOUT(
            top ? (work = workArea()).top() > bar.bottom()
                : (work = workArea()).bottom() < bar.top(),
            qPrintable(
                QStringLiteral("work area %1 over the panel at %2").arg(where(work), where(bar))),
            5000);

        // The program joins the panel's tray, which was there first, as at a login.
        test::FakeService service;
        service.reply("GET", "/api/v1/whoami", test::FakeReply::json(200, QJsonObject{}));
        AppProcess app;
        QVERIFY(app.start(service.origin(), QStringLiteral("tok-e2e"),
                          panel.bus().sessionEnvironment()));
        QDBusConnection test = panel.bus().connect(QStringLiteral("test"));
        const auto registeredItems = [&test] {
            QDBusMessage get = QDBusMessage::createMethodCall(
                QStringLiteral("org.kde.StatusNotifierWatcher"),
                QStringLiteral("/StatusNotifierWatcher"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get << QStringLiteral("org.kde.StatusNotifierWatcher")
                << QStringLiteral("RegisteredStatusNotifierItems");
            const QDBusMessage reply = test.call(get, QDBus::Block, 5000);
            return reply.arguments().isEmpty()
                       ? QStringList()
                       : qvariant_cast<QDBusVariant>(reply.arguments().constFirst())
                             .variant()
                             .toStringList();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            !registeredItems().isEmpty(),
            app.running() ? "the program's item at the panel's watcher"
                          : "the program's item at the panel's watcher (the program ended)",
            startMs);
        // Its picture drawn in the tray.
        QRect tray;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (tray = panel.tray()).isValid() && drawnPixels(tray) >= 30,
            qPrintable(QStringLiteral("the icon drawn in the panel's tray (at %1, %2 pixels)")
                           .arg(where(tray))
                           .arg(drawnPixels(tray))),
            startMs);
        QVERIFY2(bar.contains(tray), qPrintable(where(tray)));
        QVERIFY2(middle ? std::abs(tray.center().x() - 960) < 40 : tray.right() > 1900,
                 qPrintable(where(tray)));
        QVERIFY(AppProcess::screenshot(QStringLiteral("xfce-%1-icon.png").arg(tag)));
        const QPoint icon = tray.center();

        // A left click drops the hub from the icon: under a top panel, above a bottom one,
        // centred on the icon unless the work area's edge holds it, clear of the panel.
        const QString hubTitle = QStringLiteral("^Brisquel hub$");
        QVERIFY(windowsNamed(hubTitle).isEmpty());
        clickAt(icon, 1);
        QTRY_VERIFY2_WITH_TIMEOUT(
            !windowsNamed(hubTitle).isEmpty(),
            qPrintable(QStringLiteral("the hub after a click at %1,%2; windows: %3")
                           .arg(icon.x())
                           .arg(icon.y())
                           .arg(AppProcess::visibleTitles().join(QStringLiteral(", ")))),
            startMs);
        QRect hub;
        const auto nextToTheIcon = [&] {
            const QStringList shown = windowsNamed(hubTitle);
            if (shown.isEmpty()) return false;
            hub = AppProcess::clientArea(shown.first());
            // Held a few pixels inside the work area's edge, it still spans the icon.
            const bool across = std::abs(hub.center().x() - icon.x()) <= 2 ||
                                (work.right() - hub.right() <= 12 && hub.left() < icon.x() &&
                                 hub.right() > icon.x());
            const int gap = top ? hub.top() - bar.bottom() : bar.top() - hub.bottom();
            return hub.height() > 100 && across && work.contains(hub) && gap > 0 && gap < 40;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(nextToTheIcon(),
                                  qPrintable(QStringLiteral("hub at %1, icon at %2,%3, work %4")
                                                 .arg(where(hub))
                                                 .arg(icon.x())
                                                 .arg(icon.y())
                                                 .arg(where(work))),
                                  5000);
        // It stays there.
        const bool kept = holdsThrough(nextToTheIcon, placingMs);
        QVERIFY2(kept, qPrintable(QStringLiteral("hub moved to ") + where(hub)));
        QVERIFY(AppProcess::screenshot(QStringLiteral("xfce-%1-hub.png").arg(tag)));
        // Another click on the icon closes it, and it stays closed: the click that takes
        // the focus from it does not open it again.
        clickAt(icon, 1);
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(hubTitle).isEmpty(), 5000);
        QTest::qWait(500);
        QVERIFY2(windowsNamed(hubTitle).isEmpty(), "the hub opened again at the closing click");

        // A right click opens the panel's own menu by the icon, with the program's entries
        // (read off the screen: words, not punctuation).
        clickAt(icon, 3);
        const QRect screen(0, 0, 1920, 1080);
        const QRect byTheIcon =
            QRect(icon.x() - 500, top ? bar.bottom() + 1 : bar.top() - 500, 1000, 500) & screen;
        QStringList words;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (words = AppProcess::wordsOnScreen(byTheIcon)).contains(QStringLiteral("settings")),
            qPrintable(QStringLiteral("the panel's menu by the icon; read: ") +
                       words.join(QLatin1Char(' '))),
            startMs);
        QVERIFY(AppProcess::screenshot(QStringLiteral("xfce-%1-menu.png").arg(tag)));
        for (const char* word :
             {"vuze", "area", "screen", "clipboard", "record", "meeting", "today", "board", "quit"})
            QVERIFY2(words.contains(QLatin1String(word)),
                     qPrintable(QStringLiteral("\"%1\" in the menu; read: %2")
                                    .arg(QLatin1String(word), words.join(QLatin1Char(' ')))));

        // Its settings entry (the line that begins with the word; the voice entry's ends with
        // it) opens the settings.
        std::optional<QPoint> settings;
        for (const auto& [lineWords, box] : AppProcess::linesOnScreen(byTheIcon))
            if (!settings && lineWords.value(0) == QStringLiteral("settings"))
                settings = box.center();
        QVERIFY2(settings.has_value(), qPrintable(words.join(QLatin1Char(' '))));
        clickAt(*settings, 1);
        QTRY_VERIFY2_WITH_TIMEOUT(
            !windowsNamed(QStringLiteral("Settings$")).isEmpty(),
            qPrintable(QStringLiteral("the settings after a click at %1,%2; windows: %3")
                           .arg(settings->x())
                           .arg(settings->y())
                           .arg(AppProcess::visibleTitles().join(QStringLiteral(", ")))),
            startMs);
        QVERIFY(AppProcess::screenshot(QStringLiteral("xfce-%1-settings.png").arg(tag)));
        QVERIFY(app.running());
        QVERIFY(panel.running());
        QVERIFY2(panel.stop(), "the session's tray (jwm's) back after the panel");
    }
};

QTEST_MAIN(TestXfcePanelTray)
#include "TestXfcePanelTray.moc"
