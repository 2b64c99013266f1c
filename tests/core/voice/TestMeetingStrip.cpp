#include "core/voice/MeetingStrip.h"

#include <QTest>

#include <limits>

using namespace razu;

class TestMeetingStrip : public QObject {
    Q_OBJECT
private slots:
    void elapsed_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("fraction dropped") << 59.99 << "00:59";
        QTest::newRow("a minute") << 60.0 << "01:00";
        QTest::newRow("last before the hour") << 3599.9 << "59:59";
        QTest::newRow("just before the hour") << 3599.999 << "59:59";
        QTest::newRow("an hour") << 3600.0 << "1:00:00";
        QTest::newRow("hours unpadded") << 36000.0 + 62 << "10:01:02";
        QTest::newRow("all three fields") << 36125.0 << "10:02:05";
        QTest::newRow("negative") << -5.0 << "00:00";
        QTest::newRow("beyond the integers") << 1e300 << "277777777:46:40";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "00:00";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "277777777:46:40";
    }

    void elapsed() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(ElapsedFormat::mmss(seconds), text);
        QCOMPARE((MeetingStripState{seconds, false, {}, {}}.elapsedLabel()), text);
    }

    void line() {
        QCOMPARE((MeetingStripState{727, false, QStringLiteral("hello"), {}}.line()),
                 QStringLiteral("\u25CF recording 12:07"));
        QCOMPARE((MeetingStripState{3725.5, true, {}, QStringLiteral("finishing…")}.line()),
                 QStringLiteral("\u23F8 paused 1:02:05"));
    }

    void noteIsPartOfTheValue() {
        const MeetingStripState plain{61, false, QStringLiteral("caption")};
        MeetingStripState noted = plain;
        noted.note = QStringLiteral("transcribing on the server");
        QVERIFY(plain != noted);
        QVERIFY(!plain.note.has_value());
        noted.note.reset();
        QVERIFY(plain == noted);
    }
};

QTEST_APPLESS_MAIN(TestMeetingStrip)
#include "TestMeetingStrip.moc"
