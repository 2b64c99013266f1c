// The real program on KDE's Wayland desktop: headless KWin with XWayland, whose shortcut
// service (org.kde.kglobalaccel) takes the program's chords. Run by scripts/with-wayland
// --kwin (see tests/CMakeLists.txt). The chords are registered there under the program's
// component, each with its key; when the service fires the summon action, the hub opens;
// the tray menu shows the chords as its shortcuts, since they fire, and offers no area or
// screen snaps, since this KWin has no screenshot portal; a click on the tray's icon opens
// the hub under it with the keyboard; a problem card sits in the bottom right corner
// without taking the keyboard.

#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/FakeStatusNotifierHost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QTest>

#include <Qt>

using namespace razu;
using test::AppProcess;

namespace {

const QString service = QStringLiteral("org.kde.kglobalaccel");
const QString component = QStringLiteral("brisquel-razu");
constexpr int startMs = 30000;

// The keys the service gives an action of the program's component.
QList<int> keysOf(const QString& action) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/kglobalaccel"),
                                                       QStringLiteral("org.kde.KGlobalAccel"),
                                                       QStringLiteral("shortcut"));
    call.setArguments({QStringList{component, action, QString(), QString()}});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return qdbus_cast<QList<int>>(reply.arguments().constFirst());
}

// Has the service fire an action of the component, as a press of its key would.
bool invoke(const QString& action) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/kglobalaccel"),
                                                      QStringLiteral("org.kde.KGlobalAccel"),
                                                      QStringLiteral("getComponent"));
    get.setArguments({component});
    const QDBusMessage path = QDBusConnection::sessionBus().call(get);
    if (path.type() != QDBusMessage::ReplyMessage || path.arguments().isEmpty()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, qdbus_cast<QDBusObjectPath>(path.arguments().constFirst()).path(),
        QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
    call.setArguments({action, QStringLiteral("default")});
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

bool hubShown() {
    return !AppProcess::visibleWindows(QStringLiteral("--name"), QStringLiteral("^Brisquel hub$"))
                .isEmpty();
}

} // namespace

class TestWaylandKWin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qgetenv("RAZU_WAYLAND_COMPOSITOR") != "kwin")
            QSKIP("needs the headless KWin session of scripts/with-wayland --kwin");
        qDBusRegisterMetaType<QList<int>>();
    }

    void summonThroughKdesShortcutService() {
        test::FakeStatusNotifierHost host(QDBusConnection::sessionBus());
        QVERIFY(host.isServing());
        test::FakeService fake;
        AppProcess app;
        QVERIFY(app.start(fake.origin()));
        QTRY_VERIFY2_WITH_TIMEOUT(host.item().has_value(),
                                  app.running() ? "the program's item in the tray (it runs)"
                                                : "the program's item in the tray (it has ended)",
                                  startMs);

        // The summon chord, Alt+Shift+V, is the summon action's key in the desktop's service.
        const int summon = int(Qt::AltModifier | Qt::ShiftModifier) | Qt::Key_V;
        QTRY_COMPARE_WITH_TIMEOUT(keysOf(QStringLiteral("action-4")), QList<int>{summon}, startMs);
        const int area = int(Qt::MetaModifier | Qt::ShiftModifier) | Qt::Key_4;
        QCOMPARE(keysOf(QStringLiteral("action-1")), QList<int>{area});

        // The chords fire, so the tray menu shows them as its items' shortcuts. This KWin has
        // no screenshot portal, so the area and screen snaps are not offered and a line says
        // why.
        const QString labels = host.menuLabels().join(QStringLiteral(" | "));
        QString clipboardKeys;
        for (const auto& entry : host.menuEntries())
            if (entry.label == QLatin1String("Vuze clipboard")) clipboardKeys = entry.shortcut;
        QCOMPARE(clipboardKeys, QStringLiteral("Alt+Shift+c"));
        QVERIFY2(labels.contains(QStringLiteral("offers no screenshot portal")),
                 qPrintable(labels));
        QVERIFY2(!labels.contains(QStringLiteral("Vuze area")), qPrintable(labels));

        // The service fires the summon action: the hub opens.
        QVERIFY(!hubShown());
        QVERIFY(invoke(QStringLiteral("action-4")));
        QTRY_VERIFY_WITH_TIMEOUT(hubShown(), startMs);
        QVERIFY(app.running());
        QVERIFY(invoke(QStringLiteral("action-4")));
        QTRY_VERIFY_WITH_TIMEOUT(!hubShown(), startMs);

        // A click on the tray's icon at the top of the screen: the hub opens under it and
        // has the keyboard.
        QTest::qWait(300);
        const QPoint click(1700, 15);
        QVERIFY(host.activate(click.x(), click.y()));
        QTRY_VERIFY_WITH_TIMEOUT(hubShown(), startMs);
        const QString hub =
            AppProcess::visibleWindows(QStringLiteral("--name"), QStringLiteral("^Brisquel hub$"))
                .first();
        QRect shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = AppProcess::clientArea(hub)).height() > 100, 5000);
        QVERIFY2(std::abs(shown.center().x() - click.x()) <= 2 && shown.top() > click.y() &&
                     shown.top() < click.y() + 40,
                 qPrintable(QStringLiteral("hub at %1,%2").arg(shown.x()).arg(shown.y())));
        QTRY_COMPARE_WITH_TIMEOUT(
            AppProcess::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}), hub,
            5000);
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(!hubShown(), 5000);

        // A problem card (a clipboard snap with nothing to snap, and no notification service
        // here): in the bottom right corner, without the keyboard.
        const std::unique_ptr<QProcess> snap =
            app.startAgain({QStringLiteral("--snap"), QStringLiteral("clipboard")});
        QVERIFY(snap->waitForFinished(startMs));
        QStringList cards;
        QTRY_VERIFY2_WITH_TIMEOUT(
            !(cards = AppProcess::visibleWindows(QStringLiteral("--name"),
                                                 QStringLiteral("^Brisquel — problem$")))
                 .isEmpty(),
            qPrintable(QStringLiteral("the problem card among XWayland's windows: ") +
                       AppProcess::visibleTitles().join(QStringLiteral(", "))),
            startMs);
        // KWin maps it a pixel off and then moves it where the program asks: waited for.
        QTRY_COMPARE_WITH_TIMEOUT(AppProcess::clientArea(cards.first()).bottomRight(),
                                  QPoint(1920 - 20 - 1, 1080 - 20 - 1), 5000);
        QVERIFY(AppProcess::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}) !=
                cards.first());
    }
};

QTEST_GUILESS_MAIN(TestWaylandKWin)
#include "TestWaylandKWin.moc"
