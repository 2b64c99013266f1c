#include "core/day/Today.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace razu;

using MaybeText = std::optional<QString>;
using MaybeDate = std::optional<QDateTime>;

namespace {

// Fixtures are written with single quotes for readability.
QByteArray json(const char* text) {
    return QByteArray(text).replace('\'', '"');
}

QByteArray json(const QString& text) {
    return json(text.toUtf8().constData());
}

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

const char* const kTodayHead = "'date':'2026-12-14','board':'diary-2026-12-14','title':'Monday',"
                               "'url':'https://razu.example/w/acme/boards/diary-2026-12-14',"
                               "'exists':true,'tavi':'idle'";

const char* const kMinimalEntry = "{'id':1,'created_at':'2026-12-14T09:30:00Z','kind':'note'}";

// A Today payload with the given entries (a JSON array text, single-quoted).
QByteArray todayWith(const QString& entries) {
    return json(QStringLiteral("{%1,'entries':%2}").arg(QLatin1String(kTodayHead), entries));
}

// The minimal entry with one key replaced or added (the value as JSON text, single-quoted).
QByteArray entryWith(const char* key, const char* value) {
    QJsonObject entry = QJsonDocument::fromJson(json(kMinimalEntry)).object();
    const QByteArray wrapped = "{\"v\":" + json(value) + "}";
    entry.insert(QLatin1String(key), QJsonDocument::fromJson(wrapped).object().value("v"));
    return QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact);
}

const char* const kFullToday =
    "{'date':'2026-12-14','board':'diary-2026-12-14','title':'Monday',"
    "'url':'https://razu.example/w/acme/boards/diary-2026-12-14','exists':true,'tavi':'passing',"
    "'truncated':true,'unknown':[1,2],'entries':["
    "{'id':'c-9','created_at':'2026-12-14T10:15:30.250+02:00','kind':'todo','caption':'Plan',"
    "'face':'https://cdn.example/f.png','todo':[{'text':'a','done':false},{'text':'b','done':true,"
    "'x':1}],'context':{'app':'Editor','window':'notes.txt','extra':3},'durationSec':12.5,"
    "'transcript':'done','promotedTask':{'url':'https://razu.example/w/acme/t/7'},'other':null},"
    "{'id':-12,'created_at':'2026-12-14T08:00:00Z','kind':'meeting'}]}";

QString describe(const MaybeText& text) {
    return text ? "\"" + *text + "\"" : QStringLiteral("none");
}

} // namespace

namespace QTest {
template <> char* toString(const MaybeText& text) {
    return qstrdup(describe(text).toUtf8().constData());
}
template <> char* toString(const MaybeDate& date) {
    return qstrdup(date ? date->toUTC().toString(Qt::ISODateWithMs).toUtf8().constData() : "none");
}
} // namespace QTest

Q_DECLARE_METATYPE(MaybeText)
Q_DECLARE_METATYPE(MaybeDate)
Q_DECLARE_METATYPE(DayCell)

class TestToday : public QObject {
    Q_OBJECT
private slots:
    void decodesEveryField() {
        QString error;
        const auto today = TodayResponse::decode(json(kFullToday), &error);
        QVERIFY2(today, qPrintable(error));
        QCOMPARE(today->tavi, QStringLiteral("passing"));
        QVERIFY(today->truncated);
        QCOMPARE(today->entries.size(), 2);

        TodayEntry todo{
            .id = QStringLiteral("c-9"),
            .createdAt = utc(2026, 12, 14, 8, 15, 30, 250),
            .kind = QStringLiteral("todo"),
            .caption = QStringLiteral("Plan"),
            .face = QUrl(QStringLiteral("https://cdn.example/f.png")),
            .todo = {TodoItem{QStringLiteral("a"), false}, TodoItem{QStringLiteral("b"), true}},
            .context =
                CaptureContext{QStringLiteral("Editor"), QStringLiteral("notes.txt"), std::nullopt},
            .durationSec = 12.5,
            .transcript = QStringLiteral("done"),
            .promotedTask =
                TodayEntry::PromotedTask{QStringLiteral("https://razu.example/w/acme/t/7")},
        };
        QCOMPARE(today->entries[0].createdAt, todo.createdAt);
        QVERIFY(today->entries[0] == todo);
        QVERIFY(today->entries[1] == (TodayEntry{.id = QStringLiteral("-12"),
                                                 .createdAt = utc(2026, 12, 14, 8),
                                                 .kind = QStringLiteral("meeting")}));

        const TodayResponse expected{
            QStringLiteral("2026-12-14"),
            QStringLiteral("diary-2026-12-14"),
            QStringLiteral("Monday"),
            QStringLiteral("https://razu.example/w/acme/boards/diary-2026-12-14"),
            true,
            QStringLiteral("passing"),
            true,
            {todo, today->entries[1]}};
        QVERIFY(*today == expected);

        // Every field takes part in equality, including the ones that were defaulted.
        TodayResponse changed = expected;
        changed.entries[0].context->window = std::nullopt;
        QVERIFY(!(changed == expected));
        changed = expected;
        changed.entries[1].durationSec = 1;
        QVERIFY(!(changed == expected));
    }

    void defaultsAndNulls() {
        // Without "entries" and "truncated", and with nulls in every defaulted key of an entry.
        QString error;
        const auto bare =
            TodayResponse::decode(json(QStringLiteral("{%1}").arg(kTodayHead)), &error);
        QVERIFY2(bare, qPrintable(error));
        QVERIFY(!bare->truncated);
        QVERIFY(bare->entries.isEmpty());

        const auto nulls = TodayResponse::decode(
            todayWith("[{'id':'x','created_at':'2026-12-14T09:30:00Z','kind':'k','caption':null,"
                      "'face':null,'todo':null,'context':null,'durationSec':null,"
                      "'transcript':null,'promotedTask':null}]"),
            &error);
        QVERIFY2(nulls, qPrintable(error));
        QVERIFY(nulls->entries[0] == (TodayEntry{.id = QStringLiteral("x"),
                                                 .createdAt = utc(2026, 12, 14, 9, 30),
                                                 .kind = QStringLiteral("k")}));

        // An empty context object is a context with nothing in it, which is not no context.
        const auto empty = TodayResponse::decode(todayWith(entryWith("context", "{}")));
        QVERIFY(empty);
        QVERIFY(empty->entries[0].context == CaptureContext{});
    }

    void entryFields_data() {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QString>("id");
        QTest::addColumn<MaybeDate>("createdAt");
        QTest::addColumn<MaybeText>("face");
        QTest::addColumn<MaybeText>("promotedTask");

        const MaybeDate at = utc(2026, 12, 14, 9, 30);
        const MaybeText none;
        QTest::newRow("id number") << entryWith("id", "42") << "42" << at << none << none;
        QTest::newRow("id text") << entryWith("id", "'42'") << "42" << at << none << none;
        QTest::newRow("id negative") << entryWith("id", "-42") << "-42" << at << none << none;
        QTest::newRow("id whole number written with a point")
            << entryWith("id", "42.0") << "42" << at << none << none;
        QTest::newRow("id largest") << entryWith("id", "9223372036854775807")
                                    << "9223372036854775807" << at << none << none;
        QTest::newRow("id text kept as sent")
            << entryWith("id", "' 0x1F '") << " 0x1F " << at << none << none;

        QTest::newRow("created_at with fraction")
            << entryWith("created_at", "'2026-12-14T09:30:00.125Z'") << "1"
            << MaybeDate(utc(2026, 12, 14, 9, 30, 0, 125)) << none << none;
        QTest::newRow("created_at with offset")
            << entryWith("created_at", "'2026-12-14T11:30:00+02:00'") << "1" << at << none << none;

        QTest::newRow("face empty") << entryWith("face", "''") << "1" << at << none << none;
        QTest::newRow("face absolute") << entryWith("face", "'https://cdn.example/a.png'") << "1"
                                       << at << MaybeText("https://cdn.example/a.png") << none;
        QTest::newRow("face site path") << entryWith("face", "'/files/a.png'") << "1" << at
                                        << MaybeText("/files/a.png") << none;
        QTest::newRow("face that is no URL")
            << entryWith("face", "'http://exa mple.com/a b'") << "1" << at << none << none;

        QTest::newRow("promotedTask text")
            << entryWith("promotedTask", "'t'") << "1" << at << none << none;
        QTest::newRow("promotedTask number")
            << entryWith("promotedTask", "3") << "1" << at << none << none;
        QTest::newRow("promotedTask without url")
            << entryWith("promotedTask", "{'title':'x'}") << "1" << at << none << none;
        QTest::newRow("promotedTask url not text")
            << entryWith("promotedTask", "{'url':5}") << "1" << at << none << none;
        QTest::newRow("promotedTask array")
            << entryWith("promotedTask", "[{'url':'u'}]") << "1" << at << none << none;
        QTest::newRow("promotedTask") << entryWith("promotedTask", "{'url':'https://t/1'}") << "1"
                                      << at << none << MaybeText("https://t/1");
    }

    void entryFields() {
        QFETCH(QByteArray, entries);
        QFETCH(QString, id);
        QFETCH(MaybeDate, createdAt);
        QFETCH(MaybeText, face);
        QFETCH(MaybeText, promotedTask);

        QString error;
        const auto today = TodayResponse::decode(todayWith(QString::fromUtf8(entries)), &error);
        QVERIFY2(today, qPrintable(error));
        QCOMPARE(today->entries.size(), 1);
        const TodayEntry& entry = today->entries[0];
        QCOMPARE(entry.id, id);
        QCOMPARE(MaybeDate(entry.createdAt), createdAt);
        QCOMPARE(entry.face ? MaybeText(entry.face->toString()) : MaybeText(), face);
        QCOMPARE(entry.promotedTask ? MaybeText(entry.promotedTask->url) : MaybeText(),
                 promotedTask);
    }

    void failures_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("errorStart");
        QTest::addColumn<QString>("where");

        const QString entry0 = QStringLiteral("entries[0]");
        QTest::newRow("id fraction")
            << todayWith(entryWith("id", "4.5")) << "\"id\" is not" << entry0;
        QTest::newRow("id flag") << todayWith(entryWith("id", "true")) << "\"id\" is not" << entry0;
        QTest::newRow("id null") << todayWith(entryWith("id", "null")) << "\"id\" is missing"
                                 << entry0;
        QTest::newRow("id beyond 64 bits")
            << todayWith(entryWith("id", "9223372036854775808")) << "\"id\" is not" << entry0;
        QTest::newRow("created_at bare date") << todayWith(entryWith("created_at", "'2026-12-14'"))
                                              << "not an RFC3339 date: 2026-12-14"
                                              << "entries[0].created_at";
        QTest::newRow("created_at without zone")
            << todayWith(entryWith("created_at", "'2026-12-14T09:30:00'"))
            << "not an RFC3339 date: 2026-12-14T09:30:00"
            << "entries[0].created_at";
        QTest::newRow("created_at number")
            << todayWith(entryWith("created_at", "1765704600")) << "not a string"
            << "entries[0].created_at";
        QTest::newRow("created_at null")
            << todayWith(entryWith("created_at", "null")) << "\"created_at\" is missing" << entry0;
        QTest::newRow("kind missing") << todayWith("[{'id':1,'created_at':'2026-12-14T09:30:00Z'}]")
                                      << "\"kind\" is missing" << entry0;
        QTest::newRow("caption number")
            << todayWith(entryWith("caption", "1")) << "\"caption\" is not" << entry0;
        QTest::newRow("face object")
            << todayWith(entryWith("face", "{}")) << "\"face\" is not" << entry0;
        QTest::newRow("todo not a list")
            << todayWith(entryWith("todo", "'a'")) << "\"todo\" is not" << entry0;
        QTest::newRow("todo line without done")
            << todayWith(entryWith("todo", "[{'text':'a','done':true},{'text':'b'}]"))
            << "\"done\" is missing"
            << "entries[0].todo[1]";
        QTest::newRow("todo line not an object")
            << todayWith(entryWith("todo", "['a']")) << "not an object"
            << "entries[0].todo[0]";
        QTest::newRow("context field not text")
            << todayWith(entryWith("context", "{'app':3}")) << "context: \"app\" is not"
            << "entries[0].context";
        QTest::newRow("context not an object")
            << todayWith(entryWith("context", "'Editor'")) << "\"context\" is not" << entry0;
        QTest::newRow("durationSec text")
            << todayWith(entryWith("durationSec", "'5'")) << "\"durationSec\" is not" << entry0;
        QTest::newRow("transcript flag")
            << todayWith(entryWith("transcript", "false")) << "\"transcript\" is not" << entry0;
        QTest::newRow("second entry bad")
            << todayWith(QStringLiteral("[%1,{'id':2}]").arg(kMinimalEntry))
            << "\"created_at\" is missing"
            << "entries[1]";
        QTest::newRow("entry not an object") << todayWith("[1]") << "not an object"
                                             << "entries[0]";

        QTest::newRow("tavi missing")
            << json("{'date':'d','board':'b','title':'t','url':'u','exists':true}")
            << "\"tavi\" is missing"
            << "";
        QTest::newRow("exists text")
            << json("{'date':'d','board':'b','title':'t','url':'u','exists':'yes','tavi':'idle'}")
            << "\"exists\" is not"
            << "";
        QTest::newRow("truncated text")
            << json(QStringLiteral("{%1,'truncated':'no'}").arg(kTodayHead))
            << "\"truncated\" is not"
            << "";
        QTest::newRow("entries object")
            << json(QStringLiteral("{%1,'entries':{}}").arg(kTodayHead)) << "\"entries\" is not"
            << "";
        QTest::newRow("not JSON") << QByteArray("{\"date\":") << ""
                                  << "";
        QTest::newRow("JSON array") << QByteArray("[]") << "not a JSON object"
                                    << "";
    }

    void failures() {
        QFETCH(QByteArray, body);
        QFETCH(QString, errorStart);
        QFETCH(QString, where);

        QString error;
        QVERIFY(!TodayResponse::decode(body, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.startsWith(errorStart), qPrintable(error));
        if (!where.isEmpty()) QVERIFY2(error.endsWith("(at " + where + ")"), qPrintable(error));
    }

    void glyph_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("glyph");
        for (const char* kind : {"media", "area", "screen", "image"})
            QTest::newRow(kind) << kind << QStringLiteral("\u25a3");
        QTest::newRow("todo") << "todo" << QStringLiteral("\u2261");
        QTest::newRow("note") << "note" << QStringLiteral("\u00b6");
        QTest::newRow("text") << "text" << QStringLiteral("\u00b6");
        QTest::newRow("voice") << "voice" << QStringLiteral("\u266a");
        QTest::newRow("meeting") << "meeting" << QStringLiteral("\u25ce");
        QTest::newRow("file") << "file" << QStringLiteral("\u2398");
        QTest::newRow("capital letter") << "Meeting" << QStringLiteral("\u25e6");
        QTest::newRow("unknown") << "drop" << QStringLiteral("\u25e6");
        QTest::newRow("empty") << "" << QStringLiteral("\u25e6");
    }

    void glyph() {
        QFETCH(QString, kind);
        QFETCH(QString, glyph);
        QCOMPARE((TodayEntry{.id = "1", .createdAt = utc(2026, 1, 1), .kind = kind}).glyph(),
                 glyph);
    }

    void meetingLine_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<double>("durationSec");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("line");

        const QString dot = QStringLiteral(" \u00b7 ");
        QTest::newRow("bare") << "" << 0.0 << ""
                              << "meeting";
        QTest::newRow("29 s is one minute") << "" << 29.0 << ""
                                            << "meeting" + dot + "1 min";
        QTest::newRow("a second is one minute") << "" << 1.0 << ""
                                                << "meeting" + dot + "1 min";
        QTest::newRow("89 s") << "" << 89.0 << ""
                              << "meeting" + dot + "1 min";
        QTest::newRow("90 s rounds half up") << "" << 90.0 << ""
                                             << "meeting" + dot + "2 min";
        QTest::newRow("149.9 s") << "" << 149.9 << ""
                                 << "meeting" + dot + "2 min";
        QTest::newRow("negative") << "" << -120.0 << ""
                                  << "meeting";
        QTest::newRow("all parts") << "Standup" << 3600.0 << "pending"
                                   << "Standup" + dot + "60 min" + dot + "transcribing\u2026";
        QTest::newRow("failed") << "Review" << 0.0 << "failed"
                                << "Review" + dot + "transcript failed";
        QTest::newRow("other transcript") << "Review" << 0.0 << "Pending"
                                          << "Review";
        QTest::newRow("too long to count") << "" << 1e300 << ""
                                           << "meeting" + dot + "9223372036854775807 min";
    }

    void meetingLine() {
        QFETCH(QString, caption);
        QFETCH(double, durationSec);
        QFETCH(QString, transcript);
        QFETCH(QString, line);
        const TodayEntry entry{.id = "1",
                               .createdAt = utc(2026, 1, 1),
                               .kind = "meeting",
                               .caption = caption,
                               .durationSec = durationSec,
                               .transcript = transcript};
        QCOMPARE(entry.meetingLine(), line);
    }

    void timeLabel_data() {
        QTest::addColumn<QDateTime>("createdAt");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("label");

        QTest::newRow("UTC") << utc(2026, 12, 14, 7, 5, 59) << QByteArray("UTC") << "07:05";
        QTest::newRow("ahead") << utc(2026, 12, 14, 23, 30) << QByteArray("UTC+02:00") << "01:30";
        QTest::newRow("behind by half hours")
            << utc(2026, 12, 14, 3, 10) << QByteArray("UTC-05:30") << "21:40";
        QTest::newRow("no instant") << QDateTime() << QByteArray("UTC") << "00:00";
    }

    void timeLabel() {
        QFETCH(QDateTime, createdAt);
        QFETCH(QByteArray, zone);
        QFETCH(QString, label);
        const TodayEntry entry{.id = "1", .createdAt = createdAt, .kind = "note"};
        QCOMPARE(entry.timeLabel(QTimeZone(zone)), label);
    }

    void dayKey_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("key");

        QTest::newRow("5 March 2024") << utc(2024, 3, 5, 12) << QByteArray("UTC") << "2024-03-05";
        QTest::newRow("next day in the zone")
            << utc(2024, 3, 4, 23, 30) << QByteArray("UTC+01:00") << "2024-03-05";
        QTest::newRow("previous day in the zone")
            << utc(2024, 3, 5, 0, 30) << QByteArray("UTC-01:00") << "2024-03-04";
        QTest::newRow("no instant") << QDateTime() << QByteArray("UTC") << "0000-00-00";
    }

    void dayKey() {
        QFETCH(QDateTime, when);
        QFETCH(QByteArray, zone);
        QFETCH(QString, key);
        QCOMPARE(DaysResponse::key(when, QTimeZone(zone)), key);
    }

    void dayDate_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<MaybeDate>("start");

        const MaybeDate fifth = utc(2024, 3, 5);
        const MaybeDate none;
        QTest::newRow("plain") << "2024-03-05" << QByteArray("UTC") << fifth;
        QTest::newRow("no leading zeros") << "2024-3-5" << QByteArray("UTC") << fifth;
        QTest::newRow("two numbers") << "2024-03" << QByteArray("UTC") << none;
        QTest::newRow("four numbers") << "2024-03-05-01" << QByteArray("UTC") << none;
        QTest::newRow("leading word skipped") << "x-2024-03-05" << QByteArray("UTC") << fifth;
        QTest::newRow("empty pieces dropped") << "2024--03-05-" << QByteArray("UTC") << fifth;
        QTest::newRow("slashes") << "2024/03/05" << QByteArray("UTC") << none;
        QTest::newRow("empty") << "" << QByteArray("UTC") << none;
        QTest::newRow("space in a piece") << "2024- 3-05" << QByteArray("UTC") << none;
        QTest::newRow("month out of range") << "2024-13-05" << QByteArray("UTC") << none;
        QTest::newRow("30 February") << "2024-02-30" << QByteArray("UTC") << none;
        QTest::newRow("number too large")
            << "99999999999999999999-03-05" << QByteArray("UTC") << none;
        QTest::newRow("zone ahead")
            << "2024-03-05" << QByteArray("UTC+02:00") << MaybeDate(utc(2024, 3, 4, 22));
        QTest::newRow("zone behind")
            << "2024-03-05" << QByteArray("UTC-05:00") << MaybeDate(utc(2024, 3, 5, 5));
        // Clocks here jumped from midnight to 01:00 that day: the day starts at 01:00.
        QTest::newRow("midnight skipped")
            << "2018-11-04" << QByteArray("America/Sao_Paulo") << MaybeDate(utc(2018, 11, 4, 3));
    }

    void dayDate() {
        QFETCH(QString, key);
        QFETCH(QByteArray, zone);
        QFETCH(MaybeDate, start);
        const QTimeZone timeZone(zone);
        if (!timeZone.isValid()) QSKIP("time zone data not installed");
        QCOMPARE(DaysResponse::date(key, timeZone), start);
    }

    void daysDecoding() {
        QString error;
        const auto days = DaysResponse::decode(
            json("{'days':[{'date':'2024-03-05','board':'diary-a','title':'Tue','exists':true,"
                 "'cards':4,'faces':['/f/1.png','https://c/2.png'],'more':1},"
                 "{'date':'2024-03-04','board':'diary-b','title':null,'exists':null,"
                 "'cards':null,'faces':null}],'from':'x'}"),
            &error);
        QVERIFY2(days, qPrintable(error));
        const DaysResponse expected{
            {{"2024-03-05", "diary-a", "Tue", true, 4, {"/f/1.png", "https://c/2.png"}},
             {.date = "2024-03-04", .board = "diary-b"}}};
        QVERIFY(*days == expected);
    }

    void daysFailures_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("errorStart");

        QTest::newRow("no days") << json("{}") << "\"days\" is missing";
        QTest::newRow("days null") << json("{'days':null}") << "\"days\" is missing";
        QTest::newRow("days object") << json("{'days':{}}") << "\"days\" is not";
        QTest::newRow("day without date")
            << json("{'days':[{'date':'2024-03-05','board':'a'},{'board':'b'}]}")
            << "\"date\" is missing (at days[1])";
        QTest::newRow("day without board")
            << json("{'days':[{'date':'2024-03-05'}]}") << "\"board\" is missing (at days[0])";
        QTest::newRow("cards fraction")
            << json("{'days':[{'date':'d','board':'b','cards':1.5}]}") << "\"cards\" is not";
        QTest::newRow("exists text")
            << json("{'days':[{'date':'d','board':'b','exists':'true'}]}") << "\"exists\" is not";
        QTest::newRow("face number") << json("{'days':[{'date':'d','board':'b','faces':['a',3]}]}")
                                     << "not a string (at days[0].faces[1])";
        QTest::newRow("day not an object")
            << json("{'days':['2024-03-05']}") << "not an object (at days[0])";
    }

    void daysFailures() {
        QFETCH(QByteArray, body);
        QFETCH(QString, errorStart);
        QString error;
        QVERIFY(!DaysResponse::decode(body, &error));
        QVERIFY2(error.startsWith(errorStart), qPrintable(error));
    }

    void cells_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QList<DayCell>>("cells");

        const QList<QUrl> teamFaces{QUrl("/w/team/files/a.png"), QUrl("/w/other/b.png"),
                                    QUrl("https://cdn.example/c.png"), QUrl("relative/d.png")};
        QTest::newRow("workspace prefix")
            << "/w/team"
            << QList<DayCell>{
                   {"2024-03-05", utc(2024, 3, 4, 23), 3, teamFaces, "/w/team/boards/diary-a"},
                   {"2024-3-2", utc(2024, 3, 1, 23), 0, {}, "/w/team/boards/diary-c"}};
        const QList<QUrl> siteFaces{QUrl("/files/a.png"), QUrl("/w/other/b.png"),
                                    QUrl("https://cdn.example/c.png"), QUrl("relative/d.png")};
        QTest::newRow("no prefix")
            << ""
            << QList<DayCell>{{"2024-03-05", utc(2024, 3, 4, 23), 3, siteFaces, "/boards/diary-a"},
                              {"2024-3-2", utc(2024, 3, 1, 23), 0, {}, "/boards/diary-c"}};
    }

    void cells() {
        QFETCH(QString, prefix);
        QFETCH(QList<DayCell>, cells);

        // Kept in the payload's order; days without a board or without a readable key are
        // left out, and faces that are no URL are dropped.
        const auto days = DaysResponse::decode(
            json("{'days':[{'date':'2024-03-05','board':'diary-a','exists':true,'cards':3,"
                 "'faces':['/files/a.png','/w/other/b.png','https://cdn.example/c.png',"
                 "'relative/d.png','','http://exa mple/x']},"
                 "{'date':'2024-03-04','board':'diary-b','exists':false,'cards':9},"
                 "{'date':'2024-3-2','board':'diary-c','exists':true},"
                 "{'date':'yesterday','board':'diary-d','exists':true,'cards':1}]}"));
        QVERIFY(days);
        const QList<DayCell> actual = days->cells(QTimeZone("UTC+01:00"), prefix);
        QCOMPARE(actual.size(), cells.size());
        for (qsizetype i = 0; i < cells.size(); ++i) {
            QCOMPARE(actual[i].dayKey, cells[i].dayKey);
            QCOMPARE(actual[i].date, cells[i].date);
            QCOMPARE(actual[i].cards, cells[i].cards);
            QCOMPARE(actual[i].faces, cells[i].faces);
            QCOMPARE(actual[i].url, cells[i].url);
            QVERIFY(actual[i] == cells[i]);
        }
    }
};

QTEST_GUILESS_MAIN(TestToday)
#include "TestToday.moc"
