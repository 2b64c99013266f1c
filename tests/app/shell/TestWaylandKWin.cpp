// The real program on KDE's Wayland desktop: headless KWin with XWayland, whose shortcut
// service (org.kde.kglobalaccel) takes the program's chords. Run by scripts/with-wayland
// --kwin (see tests/CMakeLists.txt). The chords are registered there under the program's
// component, each with its key; when the service fires the summon action, the hub opens;
// the tray menu shows the chords, since they fire, and offers no area or screen snaps,
// since this KWin has no screenshot portal.

#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/FakeStatusNotifierHost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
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
        QTRY_VERIFY_WITH_TIMEOUT(host.item().has_value(), startMs);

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
    }
};

QTEST_GUILESS_MAIN(TestWaylandKWin)
#include "TestWaylandKWin.moc"
