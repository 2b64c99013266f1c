#include "core/day/DayWire.h"

#include "core/base/Json.h"
#include "core/rewind/RewindGate.h"
#include "core/rewind/RewindSettings.h"
#include "core/rewind/RewindState.h"
#include "core/service/OutboxStore.h"

#include <QJsonDocument>
#include <QTest>

using namespace razu;

using MaybeRewind = std::optional<RewindStatus>;
using MaybeText = std::optional<QString>;
using MaybeDate = std::optional<QDateTime>;
using Verdict = RewindGate::Verdict;

namespace {

// Fixtures are written with single quotes for readability.
QByteArray json(const char* text) {
    return QByteArray(text).replace('\'', '"');
}

QJsonValue jsonValue(const char* text) {
    // Wrapped so scalars and null parse too.
    const QByteArray wrapped = "{\"v\":" + json(text) + "}";
    return QJsonDocument::fromJson(wrapped).object().value(QStringLiteral("v"));
}

const char* const kStatus = "{'date':'2026-12-14','board':'diary-2026-12-14','title':'Monday',"
                            "'url':'https://razu.example/acme/boards/diary-2026-12-14',"
                            "'exists':true,'cards':5,'open':3,'working':1,'tavi':'idle'}";

// The base status with one key replaced; an undefined value removes the key.
QByteArray statusWith(const QString& key, const QJsonValue& value) {
    QJsonObject object = QJsonDocument::fromJson(json(kStatus)).object();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

DiaryStatus baseStatus() {
    return DiaryStatus{
        .date = QStringLiteral("2026-12-14"),
        .board = QStringLiteral("diary-2026-12-14"),
        .title = QStringLiteral("Monday"),
        .url = QStringLiteral("https://razu.example/acme/boards/diary-2026-12-14"),
        .exists = true,
        .cards = 5,
        .open = 3,
        .working = 1,
        .tavi = QStringLiteral("idle"),
    };
}

QString describe(const MaybeText& text) {
    return text ? "\"" + *text + "\"" : QStringLiteral("none");
}

QString describe(const RewindStatus::Tavi& t) {
    return QStringLiteral("{enabled %1, blocked %2, last %3, next %4, missed %5, open %6, "
                          "workNotOptedIn %7}")
        .arg(t.enabled ? (*t.enabled ? "true" : "false") : "none", describe(t.blocked),
             describe(t.lastPassAt), describe(t.nextPassAt))
        .arg(t.missed)
        .arg(t.open)
        .arg(t.workNotOptedIn);
}

QString describe(const RewindStatus& s) {
    return QStringLiteral("{enabled %1, allowed %2, version %3, frames %4, activeSec %5, "
                          "lastFrameAt %6, tavi %7}")
        .arg(s.enabled ? "true" : "false", s.allowed ? "true" : "false",
             s.settingsVersion ? QString::number(*s.settingsVersion) : QStringLiteral("none"))
        .arg(s.frames)
        .arg(s.activeSec)
        .arg(describe(s.lastFrameAt), s.tavi ? describe(*s.tavi) : QStringLiteral("none"));
}

} // namespace

namespace QTest {
template <> char* toString(const MaybeRewind& rewind) {
    return qstrdup((rewind ? describe(*rewind) : QStringLiteral("none")).toUtf8().constData());
}
template <> char* toString(const MaybeText& text) {
    return qstrdup(describe(text).toUtf8().constData());
}
template <> char* toString(const MaybeDate& date) {
    return qstrdup(date ? date->toString(Qt::ISODateWithMs).toUtf8().constData() : "none");
}
} // namespace QTest

Q_DECLARE_METATYPE(MaybeRewind)
Q_DECLARE_METATYPE(MaybeText)
Q_DECLARE_METATYPE(MaybeDate)

class TestDayWire : public QObject {
    Q_OBJECT
private slots:
    void decodesEveryField() {
        const QByteArray body =
            json("{'date':'2026-12-14','board':'diary-2026-12-14','title':'Monday',"
                 "'url':'https://razu.example/acme/boards/diary-2026-12-14','exists':false,"
                 "'cards':0,'open':0,'working':0,'tavi':'passing','unknown':{'x':[1]},"
                 "'last_entry':'2026-12-14T09:30:00Z','review_note':'Quiet morning',"
                 "'rewind':{'enabled':true,'allowed':false,'settingsVersion':7,'frames':120,"
                 "'activeSec':3600,'lastFrameAt':'2026-12-14T10:00:00.250Z','extra':1,"
                 "'tavi':{'enabled':false,'blocked':'vetoed','lastPassAt':'2026-12-14T09:00:00Z',"
                 "'nextPassAt':'2026-12-14T09:30:00Z','missed':2,'open':4,"
                 "'dropped':{'workNotOptedIn':3,'other':'x'}}}}");
        DiaryStatus expected = baseStatus();
        expected.exists = false;
        expected.cards = expected.open = expected.working = 0;
        expected.tavi = QStringLiteral("passing");
        expected.lastEntry = QStringLiteral("2026-12-14T09:30:00Z");
        expected.reviewNote = QStringLiteral("Quiet morning");
        expected.rewind = RewindStatus{
            .enabled = true,
            .allowed = false,
            .settingsVersion = 7,
            .frames = 120,
            .activeSec = 3600,
            .lastFrameAt = QStringLiteral("2026-12-14T10:00:00.250Z"),
            .tavi = RewindStatus::Tavi{.enabled = false,
                                       .blocked = QStringLiteral("vetoed"),
                                       .lastPassAt = QStringLiteral("2026-12-14T09:00:00Z"),
                                       .nextPassAt = QStringLiteral("2026-12-14T09:30:00Z"),
                                       .missed = 2,
                                       .open = 4,
                                       .workNotOptedIn = 3},
        };

        QString error;
        const auto status = DiaryStatus::decode(body, &error);
        QVERIFY2(status, qPrintable(error));
        QCOMPARE(status->rewind, expected.rewind);
        QVERIFY(*status == expected);
    }

    void optionalKeysMayBeNull() {
        QByteArray body = json(kStatus);
        body.chop(1);
        body += json(",'last_entry':null,'review_note':null,'rewind':null}");
        const auto status = DiaryStatus::decode(body);
        QVERIFY(status);
        QVERIFY(*status == baseStatus());
    }

    void rejectsBrokenStatus_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("blamed"); // the key the error must name

        const auto row = [](const char* name, const char* key, const char* value,
                            const char* blamed) {
            const QJsonValue v = value ? jsonValue(value) : QJsonValue(QJsonValue::Undefined);
            QTest::newRow(name) << statusWith(QString::fromLatin1(key), v)
                                << QString::fromLatin1(blamed);
        };
        row("working missing", "working", nullptr, "working");
        row("cards as text", "cards", "'5'", "cards");
        row("cards fractional", "cards", "5.5", "cards");
        row("date null", "date", "null", "date");
        row("exists as number", "exists", "1", "exists");
        row("tavi as object", "tavi", "{}", "tavi");
        row("last_entry as number", "last_entry", "12", "last_entry");
        row("review_note as flag", "review_note", "true", "review_note");
        row("rewind as array", "rewind", "[]", "rewind");
        row("rewind enabled as text", "rewind", "{'enabled':'yes'}", "enabled");
        row("rewind allowed as number", "rewind", "{'allowed':0}", "allowed");
        row("rewind version fractional", "rewind", "{'settingsVersion':1.5}", "settingsVersion");
        row("rewind frames as text", "rewind", "{'frames':'3'}", "frames");
        row("rewind lastFrameAt as number", "rewind", "{'lastFrameAt':1}", "lastFrameAt");
        row("persona as text", "rewind", "{'tavi':'on'}", "tavi");
        row("persona enabled as text", "rewind", "{'tavi':{'enabled':'no'}}", "enabled");
        row("persona missed as text", "rewind", "{'tavi':{'missed':'1'}}", "missed");
        row("persona blocked as number", "rewind", "{'tavi':{'blocked':3}}", "blocked");
        QTest::newRow("not an object") << json("[1,2]") << QString();
        QTest::newRow("not JSON") << QByteArray("{\"date\":") << QString();
    }

    void rejectsBrokenStatus() {
        QFETCH(QByteArray, body);
        QFETCH(QString, blamed);
        QString error;
        const auto status = DiaryStatus::decode(body, &error);
        QVERIFY(!status);
        QVERIFY(!error.isEmpty());
        if (!blamed.isEmpty()) QVERIFY2(error.contains("\"" + blamed + "\""), qPrintable(error));
    }

    void reportsTheFirstBrokenKey() {
        // Keys are judged in a fixed order, whatever order the object holds them in.
        QByteArray body = json("{'review_note':1,'rewind':{'frames':'x'},'board':'b',"
                               "'title':'t','url':'u','exists':true,'cards':1,'open':1,"
                               "'tavi':'idle','date':7}");
        QString error;
        QVERIFY(!DiaryStatus::decode(body, &error));
        QVERIFY2(error.contains("\"date\""), qPrintable(error));
        body = statusWith("rewind", jsonValue("{'frames':'x'}"));
        body.chop(1);
        body += json(",'review_note':1}");
        QVERIFY(!DiaryStatus::decode(body, &error));
        QVERIFY2(error.startsWith("\"rewind\""), qPrintable(error));
    }

    void decodesRewind_data() {
        QTest::addColumn<QJsonValue>("rewind");
        QTest::addColumn<MaybeRewind>("expected");

        const RewindStatus defaults;
        const RewindStatus::Tavi persona;
        const auto withTavi = [&](const RewindStatus::Tavi& tavi) {
            RewindStatus status;
            status.tavi = tavi;
            return MaybeRewind(status);
        };
        RewindStatus::Tavi kept;
        kept.missed = 1;

        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << MaybeRewind();
        QTest::newRow("null") << jsonValue("null") << MaybeRewind();
        QTest::newRow("empty object") << jsonValue("{}") << MaybeRewind(defaults);
        RewindStatus forbidden;
        forbidden.allowed = false;
        QTest::newRow("only allowed false")
            << jsonValue("{'allowed':false}") << MaybeRewind(forbidden);
        QTest::newRow("nulls take defaults")
            << jsonValue("{'enabled':null,'allowed':null,'settingsVersion':null,'frames':null,"
                         "'activeSec':null,'lastFrameAt':null,'tavi':null}")
            << MaybeRewind(defaults);
        QTest::newRow("version 0 is present") << jsonValue("{'settingsVersion':0}")
                                              << MaybeRewind(RewindStatus{.settingsVersion = 0});
        QTest::newRow("empty persona") << jsonValue("{'tavi':{}}") << withTavi(persona);
        QTest::newRow("persona enabled null")
            << jsonValue("{'tavi':{'enabled':null}}") << withTavi(persona);

        // The dropped count never costs the persona object.
        QTest::newRow("dropped null")
            << jsonValue("{'tavi':{'missed':1,'dropped':null}}") << withTavi(kept);
        QTest::newRow("dropped number")
            << jsonValue("{'tavi':{'missed':1,'dropped':4}}") << withTavi(kept);
        QTest::newRow("dropped array")
            << jsonValue("{'tavi':{'missed':1,'dropped':[2]}}") << withTavi(kept);
        QTest::newRow("dropped empty")
            << jsonValue("{'tavi':{'missed':1,'dropped':{}}}") << withTavi(kept);
        QTest::newRow("dropped count as text")
            << jsonValue("{'tavi':{'missed':1,'dropped':{'workNotOptedIn':'2'}}}")
            << withTavi(kept);
        QTest::newRow("dropped count fractional")
            << jsonValue("{'tavi':{'missed':1,'dropped':{'workNotOptedIn':2.5}}}")
            << withTavi(kept);
        RewindStatus::Tavi dropped = kept;
        dropped.workNotOptedIn = 2;
        QTest::newRow("dropped count 2")
            << jsonValue("{'tavi':{'missed':1,'dropped':{'workNotOptedIn':2}}}")
            << withTavi(dropped);
    }

    void decodesRewind() {
        QFETCH(QJsonValue, rewind);
        QFETCH(MaybeRewind, expected);
        QString error;
        const auto status = DiaryStatus::decode(statusWith("rewind", rewind), &error);
        QVERIFY2(status, qPrintable(error));
        QCOMPARE(status->rewind, expected);
    }

    void personaEnabledAbsentDiffersFromFalse() {
        const RewindStatus::Tavi unsaid;
        RewindStatus::Tavi off;
        off.enabled = false;
        QVERIFY(!(unsaid == off));
    }

    void lastEntryDate_data() {
        QTest::addColumn<MaybeText>("lastEntry");
        QTest::addColumn<MaybeDate>("expected");

        const QDateTime nineThirty(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC);
        QTest::newRow("absent") << MaybeText() << MaybeDate();
        QTest::newRow("utc") << MaybeText("2026-12-14T09:30:00Z") << MaybeDate(nineThirty);
        QTest::newRow("offset") << MaybeText("2026-12-14T11:30:00+02:00") << MaybeDate(nineThirty);
        QTest::newRow("negative offset")
            << MaybeText("2026-12-14T04:00:00-05:30") << MaybeDate(nineThirty);
        QTest::newRow("fraction") << MaybeText("2026-12-14T09:30:00.000Z") << MaybeDate();
        QTest::newRow("fraction with offset")
            << MaybeText("2026-12-14T11:30:00.5+02:00") << MaybeDate();
        QTest::newRow("no zone") << MaybeText("2026-12-14T09:30:00") << MaybeDate();
        QTest::newRow("date only") << MaybeText("2026-12-14") << MaybeDate();
        QTest::newRow("empty") << MaybeText("") << MaybeDate();
        QTest::newRow("words") << MaybeText("this morning") << MaybeDate();
        QTest::newRow("bad month") << MaybeText("2026-13-14T09:30:00Z") << MaybeDate();
    }

    void lastEntryDate() {
        QFETCH(MaybeText, lastEntry);
        QFETCH(MaybeDate, expected);
        DiaryStatus status = baseStatus();
        status.lastEntry = lastEntry;
        QCOMPARE(status.lastEntryDate(), expected);
    }

    void blockedLine_data() {
        QTest::addColumn<MaybeText>("blocked");
        QTest::addColumn<MaybeText>("line");

        QTest::newRow("absent") << MaybeText() << MaybeText();
        QTest::newRow("empty") << MaybeText("") << MaybeText();
        QTest::newRow("no backend")
            << MaybeText("no_backend")
            << MaybeText(QString::fromUtf8("tavi is idle · no AI backend on this server"));
        QTest::newRow("forbidden")
            << MaybeText("rewind_forbidden")
            << MaybeText(QString::fromUtf8("tavi is idle · Rewind is off for your organization"));
        QTest::newRow("vetoed")
            << MaybeText("vetoed")
            << MaybeText(
                   QString::fromUtf8("tavi is idle · your organization switched Rewind Today off"));
        QTest::newRow("ai off") << MaybeText("ai_off")
                                << MaybeText(QString::fromUtf8(
                                       "tavi is idle · AI is switched off for this workspace"));
        QTest::newRow("unknown code") << MaybeText("quota_spent")
                                      << MaybeText(QString::fromUtf8("tavi is idle · quota_spent"));
        QTest::newRow("case differs")
            << MaybeText("NO_BACKEND") << MaybeText(QString::fromUtf8("tavi is idle · NO_BACKEND"));
        QTest::newRow("blank is a code")
            << MaybeText(" ") << MaybeText(QString::fromUtf8("tavi is idle ·  "));
    }

    void blockedLine() {
        QFETCH(MaybeText, blocked);
        QFETCH(MaybeText, line);
        RewindStatus::Tavi tavi;
        tavi.blocked = blocked;
        QCOMPARE(tavi.blockedLine(), line);
    }

    void outdates_data() {
        QTest::addColumn<std::optional<qint64>>("settingsVersion");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("orgForbidden");
        QTest::addColumn<bool>("outdated");

        // The local settings are version 4 with capture on.
        using V = std::optional<qint64>;
        QTest::newRow("in step") << V() << true << true << false << false;
        QTest::newRow("same version") << V(4) << true << true << false << false;
        QTest::newRow("newer version") << V(5) << true << true << false << true;
        QTest::newRow("older version") << V(3) << true << true << false << true;
        QTest::newRow("capture differs") << V() << false << true << false << true;
        QTest::newRow("stale local block") << V() << true << true << true << true;
        QTest::newRow("service forbids, not known") << V() << true << false << false << true;
        QTest::newRow("both forbid") << V(4) << true << false << true << false;
    }

    void outdates() {
        QFETCH(std::optional<qint64>, settingsVersion);
        QFETCH(bool, enabled);
        QFETCH(bool, allowed);
        QFETCH(bool, orgForbidden);
        QFETCH(bool, outdated);

        RewindSettings settings;
        settings.version = 4;
        settings.capture.enabled = true;
        RewindStatus status;
        status.settingsVersion = settingsVersion;
        status.enabled = enabled;
        status.allowed = allowed;
        QCOMPARE(status.outdates(settings, orgForbidden), outdated);
    }

    void rowInputEquality() {
        const RewindRowInput base(true, Verdict::sample(), false, 3, 2, 2048);
        QVERIFY(base == RewindRowInput(true, Verdict::sample(), false, 3, 2, 2048, std::nullopt));
        QVERIFY(!(base == RewindRowInput(true, Verdict::sample(), false, 3, 2, 2048, QString())));
        QVERIFY(!(base == RewindRowInput(true, Verdict::idle(), false, 3, 2, 2048)));
        QVERIFY(!(base == RewindRowInput(true, Verdict::sample(), false, 3, 2, 2049)));
        const QDateTime noon(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
        QVERIFY(!(RewindRowInput(true, Verdict::paused(noon), false, 0, 0, 0) ==
                  RewindRowInput(true, Verdict::paused(noon.addSecs(1)), false, 0, 0, 0)));
    }

    void rowInputFromCaptureAndOutbox() {
        RewindCaptureState state;
        state.running = true;
        state.verdict = Verdict::meeting();
        state.framesToday = 42;
        state.orgForbidden = true;
        state.lastError = QStringLiteral("Rewind could not read the screen; frame dropped");
        state.excludedHits = 9;

        const RewindRowInput row = RewindRowInput::fromCapture(true, state);
        QVERIFY(row == RewindRowInput(true, Verdict::meeting(), true, 42, 0, 0, state.lastError));

        OutboxStore::Snapshot snapshot;
        snapshot.pendingCount = 10;
        snapshot.pendingBytes = 5'000'000'000;
        snapshot.frameCount = 7;
        snapshot.frameBytes = 4'000'000'000; // beyond 32 bits
        const RewindRowInput buffered = row.withBuffered(snapshot);
        QVERIFY(buffered == RewindRowInput(true, Verdict::meeting(), true, 42, 7, 4'000'000'000,
                                           state.lastError));
        // Fresh counts replace the old ones rather than adding to them.
        snapshot.frameCount = 0;
        snapshot.frameBytes = 0;
        QVERIFY(buffered.withBuffered(snapshot) == row);
    }
};

QTEST_GUILESS_MAIN(TestDayWire)
#include "TestDayWire.moc"
