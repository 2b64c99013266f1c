// The real program against the fake service's day: the hub opens on the summon chord with
// the day's sections, and grows when the day gains entries while it is open (the board's
// event stream tells the hub to refresh). Screenshots go to the artefacts folder.

#include "support/AppProcess.h"
#include "support/FakeService.h"

#include "../../core/hub/HubTestData.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostInfo>
#include <QTest>
#include <QWidget>

using namespace razu;
using namespace razu::test;

namespace {

QString dayKey(int daysAgo) {
    return QDate::currentDate().addDays(-daysAgo).toString(Qt::ISODate);
}

QJsonArray entries(int count) {
    static const char* const kinds[] = {"note", "media", "todo", "voice", "file", "meeting"};
    QJsonArray list;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i)
        list.append(hub::entryJSON(QString::number(i + 1), kinds[i % 6],
                                   now.addSecs(-600 * (count - i)).toString(Qt::ISODate),
                                   QStringLiteral("entry %1").arg(i + 1)));
    return list;
}

QJsonObject today(int count) {
    const QString board = "diary-" + dayKey(0);
    QJsonObject object = hub::todayJSON(entries(count), board);
    object.insert("date", dayKey(0));
    object.insert("title", "Today's diary");
    return object;
}

// The day on the service: its status, today with `count` entries, two earlier days and the
// tray.
void scriptDay(FakeService& service, int count, const QJsonObject& tray) {
    service.reply("GET", "/api/v1/whoami", FakeReply::json(200, QJsonObject{}));
    QJsonObject status = hub::diaryJSON(true, "working", 1);
    status.insert("date", dayKey(0));
    status.insert("board", "diary-" + dayKey(0));
    status.insert("title", "Today's diary");
    status.insert("url", "/w/acme/boards/diary-" + dayKey(0));
    service.reply("GET", "/api/v1/diary/status", FakeReply::json(200, status));
    service.reply("GET", "/api/v1/diary/today", FakeReply::json(200, today(count)));
    service.reply("GET", "/api/v1/diary/days",
                  FakeReply::json(200, hub::daysJSON({dayKey(1), dayKey(2)})));
    service.reply("GET", "/api/v1/tray", FakeReply::json(200, tray));
}

QByteArray eventsPath() {
    return ("/api/v1/boards/diary-" + dayKey(0) + "/events").toUtf8();
}

QStringList hubWindows() {
    return AppProcess::visibleWindows(QStringLiteral("--name"), QStringLiteral("Brisquel hub"));
}

// The resident memory of a process in bytes; 0 when it cannot be read.
qint64 residentBytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

} // namespace

class TestHubApplication : public QObject {
    Q_OBJECT
private slots:
    void theHubShowsTheDayAndGrowsWithIt() {
        FakeService service;
        // Listened to from this machine.
        QJsonObject tray = hub::trayJSON(2);
        tray.insert("listeners",
                    QJsonArray{QJsonObject{{"scopeKind", "board"},
                                           {"scope", "core"},
                                           {"session", QHostInfo::localHostName() + ":1"}}});
        scriptDay(service, 1, tray);
        // Each connection to the board's events carries one event and ends.
        service.reply("GET", eventsPath(),
                      FakeReply::text(200, "data: {\"card\":1}\n\n", "text/event-stream"));

        AppProcess app;
        QVERIFY(app.start(service.origin()));
        QTRY_VERIFY_WITH_TIMEOUT(!service.requests("GET", "/api/v1/tray").isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::trayIcon().isValid(), 10000);

        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+v")});
        QTRY_VERIFY_WITH_TIMEOUT(!hubWindows().isEmpty(), 5000);
        const QString window = hubWindows().first();
        QTRY_COMPARE_WITH_TIMEOUT(AppProcess::windowGeometry(window).width(), 360, 5000);
        QTest::qWait(500);
        const QRect before = AppProcess::windowGeometry(window);
        QVERIFY(AppProcess::screenshot(QStringLiteral("hub-day.png")));

        // Five more entries while the hub is open: it follows the board and grows.
        service.reply("GET", "/api/v1/diary/today", FakeReply::json(200, today(6)));
        // The rows' column stops growing at 300 and scrolls from there; cut short, it ends
        // above a section heading whose first row would not fit, which can leave it tens of
        // pixels shorter.
        int grown = 0;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (grown = AppProcess::windowGeometry(window).height()) > before.height(),
            qPrintable(QStringLiteral("hub %1 px high, %2 before").arg(grown).arg(before.height())),
            10000);
        QTest::qWait(500);
        QVERIFY(AppProcess::screenshot(QStringLiteral("hub-day-grown.png")));
        QVERIFY(service.requests("GET", "/api/v1/diary/today").size() >= 2);
        for (const RecordedRequest& r : service.requests("GET", "/api/v1/diary/today"))
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-e2e"));

        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(hubWindows().isEmpty(), 5000);
    }

    // Typing in the panel: a command runs, a note reaches the service, Escape hands the
    // focus back to the window that had it.
    void thePaletteTakesTypingAndEscapeGivesTheFocusBack() {
        FakeService service;
        scriptDay(service, 4, hub::trayJSON(1));

        AppProcess app;
        QVERIFY(app.start(service.origin()));
        QTRY_VERIFY_WITH_TIMEOUT(!service.requests("GET", "/api/v1/tray").isEmpty(), 10000);

        // A window of another program holds the focus before the panel opens.
        QWidget before;
        before.setWindowTitle(QStringLiteral("focus-before-hub"));
        before.resize(300, 200);
        before.show();
        QVERIFY(QTest::qWaitForWindowExposed(&before));
        const auto activeTitle = [] {
            return AppProcess::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"),
                                                               QStringLiteral("getwindowname")})
                .trimmed();
        };
        AppProcess::xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                             QStringLiteral("focus-before-hub"), QStringLiteral("windowactivate")});
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), QStringLiteral("focus-before-hub"), 5000);

        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+v")});
        QTRY_VERIFY_WITH_TIMEOUT(!hubWindows().isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), QStringLiteral("Brisquel hub"), 5000);
        QTest::qWait(300);

        // A command typed and run with Return: its answer shows under the palette.
        AppProcess::xdotool({QStringLiteral("type"), QStringLiteral("--delay"),
                             QStringLiteral("20"), QStringLiteral("/forget 5")});
        QTest::qWait(300);
        QVERIFY(AppProcess::screenshot(QStringLiteral("hub-palette-command.png")));
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTest::qWait(800);
        QVERIFY(AppProcess::screenshot(QStringLiteral("hub-palette-command-run.png")));
        QVERIFY(!hubWindows().isEmpty());

        // A note goes to the service.
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        AppProcess::xdotool({QStringLiteral("type"), QStringLiteral("--delay"),
                             QStringLiteral("20"), QStringLiteral("call the printer people")});
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        const auto noteSent = [&] {
            for (const RecordedRequest& r : service.requests())
                if (r.method == "POST" && r.body.contains("call the printer people")) return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(noteSent(), 15000);

        // Escape on an empty palette closes the panel; the focus goes back.
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(hubWindows().isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), QStringLiteral("focus-before-hub"), 5000);
    }

    // The board's stream sends a 64 MB line that never ends: the program drops the
    // connection once the line passes its cap, without holding the line in memory, and
    // reconnects; the next connection's event refreshes the hub. What the program holds is
    // weighed against what it held once the hub was built and its stream asked for, before
    // the line's first byte, so that building the panel (however slowly a loaded machine
    // builds it) is not counted.
    void anEndlessEventLineNeitherFillsMemoryNorStopsTheStream() {
        FakeService service;
        scriptDay(service, 1, hub::trayJSON(1));
        service.reply("GET", eventsPath(),
                      FakeReply::text(200, QByteArray(64 * 1024 * 1024, 'x'), "text/event-stream")
                          .withDelay(std::chrono::seconds(5)));
        service.reply("GET", eventsPath(),
                      FakeReply::text(200, "data: {\"card\":1}\r\r", "text/event-stream"));

        AppProcess app;
        // A program built with AddressSanitizer keeps freed memory aside (256 MB by
        // default), which is not what this test weighs.
        QProcessEnvironment extra;
        const QByteArray asan = qgetenv("ASAN_OPTIONS");
        extra.insert(
            QStringLiteral("ASAN_OPTIONS"),
            QString::fromLocal8Bit(asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=0"));
        QVERIFY(app.start(service.origin(), QStringLiteral("tok-e2e"), extra));
        QTRY_VERIFY_WITH_TIMEOUT(!service.requests("GET", "/api/v1/tray").isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::trayIcon().isValid(), 10000);
        const qint64 pid = app.process().processId();

        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+v")});
        QTRY_VERIFY_WITH_TIMEOUT(!hubWindows().isEmpty(), 20000);
        // The panel is built before its stream is asked for; the answer waits 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!service.requests("GET", eventsPath()).isEmpty(), 10000);
        const qint64 idle = residentBytes(pid);
        QVERIFY(idle > 0);
        const int todays = service.requests("GET", "/api/v1/diary/today").size();
        qint64 peak = idle;
        QDeadlineTimer deadline(60000);
        while (service.requests("GET", eventsPath()).size() < 2 && !deadline.hasExpired()) {
            peak = std::max(peak, residentBytes(pid));
            QTest::qWait(20);
        }
        QCOMPARE(service.requests("GET", eventsPath()).size(), 2);
        peak = std::max(peak, residentBytes(pid));
        QVERIFY2(peak - idle < 50 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 MB above the idle %2 MB")
                                .arg((peak - idle) >> 20)
                                .arg(idle >> 20)));
        QTRY_VERIFY_WITH_TIMEOUT(service.requests("GET", "/api/v1/diary/today").size() > todays,
                                 10000);
        QVERIFY(app.running());
    }
};

QTEST_MAIN(TestHubApplication)
#include "TestHubApplication.moc"
