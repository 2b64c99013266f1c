#include "core/day/Nudge.h"

#include <QJsonDocument>
#include <QTest>

using namespace razu;

namespace {

const QTimeZone prague("Europe/Prague");

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

} // namespace

class TestNudge : public QObject {
    Q_OBJECT
private slots:
    void line_data() {
        QTest::addColumn<qint64>("entries");
        QTest::addColumn<QString>("body");
        QTest::newRow("negative") << qint64(-2) << "nothing captured today \u00b7 write a line?";
        QTest::newRow("none") << qint64(0) << "nothing captured today \u00b7 write a line?";
        QTest::newRow("one") << qint64(1) << "1 entry today \u00b7 write a closing note?";
        QTest::newRow("two") << qint64(2) << "2 entries today \u00b7 write a closing note?";
        QTest::newRow("twelve") << qint64(12) << "12 entries today \u00b7 write a closing note?";
    }
    void line() {
        QFETCH(qint64, entries);
        QFETCH(QString, body);
        QCOMPARE(NudgeSchedule::line(entries), body);
    }

    void nextFire_data() {
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QDateTime>("after");
        QTest::addColumn<QDateTime>("fire");

        // A fixed zone an hour east of UTC: 18:00 there is 17:00 UTC.
        const QTimeZone east(3600);
        QTest::newRow("half a minute before")
            << east << 18 << 0 << utc(2024, 6, 3, 16, 59, 30) << utc(2024, 6, 3, 17, 0);
        QTest::newRow("exactly on time")
            << east << 18 << 0 << utc(2024, 6, 3, 17, 0) << utc(2024, 6, 4, 17, 0);
        QTest::newRow("an hour after")
            << east << 18 << 0 << utc(2024, 6, 3, 18, 0) << utc(2024, 6, 4, 17, 0);
        // 08:00 UTC is still the evening before, ten hours west.
        QTest::newRow("the zone's day, not UTC's")
            << QTimeZone(-36000) << 23 << 0 << utc(2024, 6, 3, 8, 0) << utc(2024, 6, 3, 9, 0);

        // Prague skips 02:00-03:00 on 31 March 2024 (01:00 UTC) and shows it twice on
        // 27 October 2024 (00:00-01:00 UTC as summer time, 01:00-02:00 UTC as winter time).
        QTest::newRow("skipped: the first time after the jump")
            << prague << 2 << 30 << utc(2024, 3, 30, 23, 0) << utc(2024, 3, 31, 1, 0);
        QTest::newRow("skipped, already past: the next day's time")
            << prague << 2 << 30 << utc(2024, 3, 31, 1, 10) << utc(2024, 4, 1, 0, 30);
        QTest::newRow("the day before the skip: a day of 23 hours")
            << prague << 18 << 0 << utc(2024, 3, 30, 17, 0) << utc(2024, 3, 31, 16, 0);
        QTest::newRow("repeated: the first of the two")
            << prague << 2 << 30 << utc(2024, 10, 26, 23, 0) << utc(2024, 10, 27, 0, 30);
        QTest::newRow("repeated, between the two: not again that day")
            << prague << 2 << 30 << utc(2024, 10, 27, 0, 45) << utc(2024, 10, 28, 1, 30);
        QTest::newRow("the day of the change: a day of 25 hours")
            << prague << 18 << 0 << utc(2024, 10, 26, 16, 0) << utc(2024, 10, 27, 17, 0);
    }
    void nextFire() {
        QFETCH(QTimeZone, zone);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QDateTime, after);
        QFETCH(QDateTime, fire);
        QVERIFY(zone.isValid());
        const QDateTime next = NudgeSchedule{hour, minute}.nextFire(after, zone);
        QCOMPARE(next.toUTC(), fire);
    }

    void json_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::newRow("both") << QByteArray(R"({"hour":7,"minute":45})") << true << 7 << 45;
        QTest::newRow("out of range kept")
            << QByteArray(R"({"hour":25,"minute":-1})") << true << 25 << -1;
        QTest::newRow("minute missing") << QByteArray(R"({"hour":7})") << false << 0 << 0;
        QTest::newRow("hour as text")
            << QByteArray(R"({"hour":"7","minute":0})") << false << 0 << 0;
        QTest::newRow("fraction") << QByteArray(R"({"hour":7.5,"minute":0})") << false << 0 << 0;
    }
    void json() {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QString error;
        const auto decoded =
            NudgeSchedule::fromJson(QJsonDocument::fromJson(json).object(), &error);
        QCOMPARE(decoded.has_value(), decodes);
        if (!decodes) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(*decoded, (NudgeSchedule{hour, minute}));
        QCOMPARE(NudgeSchedule::fromJson(decoded->toJson()), decoded);
        QCOMPARE(NudgeSchedule::defaultSchedule().toJson(),
                 (QJsonObject{{"hour", 18}, {"minute", 0}}));
    }
};

QTEST_APPLESS_MAIN(TestNudge)
#include "TestNudge.moc"
