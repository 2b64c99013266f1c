// The real program against the fake service's day: the hub opens on the summon chord with
// the day's sections, and grows when the day gains entries while it is open (the board's
// event stream tells the hub to refresh). Screenshots go to the artefacts folder.

#include "support/AppProcess.h"
#include "support/FakeService.h"

#include "../../core/hub/HubTestData.h"

#include <QHostInfo>
#include <QTest>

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

} // namespace

class TestHubApplication : public QObject {
    Q_OBJECT
private slots:
    void theHubShowsTheDayAndGrowsWithIt() {
        FakeService service;
        service.reply("GET", "/api/v1/whoami", FakeReply::json(200, QJsonObject{}));
        QJsonObject status = hub::diaryJSON(true, "working", 1);
        status.insert("date", dayKey(0));
        status.insert("board", "diary-" + dayKey(0));
        status.insert("title", "Today's diary");
        status.insert("url", "/w/acme/boards/diary-" + dayKey(0));
        service.reply("GET", "/api/v1/diary/status", FakeReply::json(200, status));
        service.reply("GET", "/api/v1/diary/today", FakeReply::json(200, today(1)));
        service.reply("GET", "/api/v1/diary/days",
                      FakeReply::json(200, hub::daysJSON({dayKey(1), dayKey(2)})));
        // Listened to from this machine.
        QJsonObject tray = hub::trayJSON(2);
        tray.insert("listeners",
                    QJsonArray{QJsonObject{{"scopeKind", "board"},
                                           {"scope", "core"},
                                           {"session", QHostInfo::localHostName() + ":1"}}});
        service.reply("GET", "/api/v1/tray", FakeReply::json(200, tray));
        // Each connection to the board's events carries one event and ends.
        service.reply("GET", ("/api/v1/boards/diary-" + dayKey(0) + "/events").toUtf8(),
                      FakeReply::text(200, "data: {\"card\":1}\n\n", "text/event-stream"));

        AppProcess app;
        QVERIFY(app.start(service.origin()));
        QTRY_VERIFY_WITH_TIMEOUT(!service.requests("GET", "/api/v1/tray").isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::trayIcon().isValid(), 10000);

        const auto hubWindows = [] {
            return AppProcess::visibleWindows(QStringLiteral("--name"),
                                              QStringLiteral("Brisquel hub"));
        };
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+v")});
        QTRY_VERIFY_WITH_TIMEOUT(!hubWindows().isEmpty(), 5000);
        QTest::qWait(500);
        const QString window = hubWindows().first();
        const QRect before = AppProcess::windowGeometry(window);
        QCOMPARE(before.width(), 360);
        QVERIFY(AppProcess::screenshot(QStringLiteral("hub-day.png")));

        // Five more entries while the hub is open: it follows the board and grows.
        service.reply("GET", "/api/v1/diary/today", FakeReply::json(200, today(6)));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::windowGeometry(window).height() > before.height() + 50,
                                 10000);
        QTest::qWait(500);
        QVERIFY(AppProcess::screenshot(QStringLiteral("hub-day-grown.png")));
        QVERIFY(service.requests("GET", "/api/v1/diary/today").size() >= 2);
        for (const RecordedRequest& r : service.requests("GET", "/api/v1/diary/today"))
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-e2e"));

        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(hubWindows().isEmpty(), 5000);
    }
};

QTEST_MAIN(TestHubApplication)
#include "TestHubApplication.moc"
