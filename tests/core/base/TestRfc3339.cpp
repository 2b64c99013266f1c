#include "core/base/Rfc3339.h"

#include <QTest>
#include <QTimeZone>

using namespace razu;

class TestRfc3339 : public QObject {
    Q_OBJECT
private slots:
    void parses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // empty: rejected

        QTest::newRow("zulu") << "2026-03-01T17:05:09Z"
                              << "2026-03-01T17:05:09.000Z";
        QTest::newRow("lower t and z") << "2026-03-01t17:05:09z"
                                       << "2026-03-01T17:05:09.000Z";
        QTest::newRow("fraction") << "2026-03-01T17:05:09.25Z"
                                  << "2026-03-01T17:05:09.250Z";
        QTest::newRow("long fraction") << "2026-03-01T17:05:09.123456789Z"
                                       << "2026-03-01T17:05:09.123Z";
        QTest::newRow("positive offset") << "2026-03-01T18:05:09+01:00"
                                         << "2026-03-01T17:05:09.000Z";
        QTest::newRow("negative offset crosses day") << "2026-02-28T23:30:00-01:00"
                                                     << "2026-03-01T00:30:00.000Z";
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z"
                                  << "2024-02-29T00:00:00.000Z";
        QTest::newRow("leap second") << "2016-12-31T23:59:60Z"
                                     << "2017-01-01T00:00:00.000Z";

        QTest::newRow("date only") << "2026-03-01"
                                   << "";
        QTest::newRow("no offset") << "2026-03-01T17:05:09"
                                   << "";
        QTest::newRow("space separator") << "2026-03-01 17:05:09Z"
                                         << "";
        QTest::newRow("empty fraction") << "2026-03-01T17:05:09.Z"
                                        << "";
        QTest::newRow("month 13") << "2026-13-01T17:05:09Z"
                                  << "";
        QTest::newRow("feb 30") << "2026-02-30T17:05:09Z"
                                << "";
        QTest::newRow("not a leap year") << "2025-02-29T00:00:00Z"
                                         << "";
        QTest::newRow("hour 24") << "2026-03-01T24:00:00Z"
                                 << "";
        QTest::newRow("short offset") << "2026-03-01T17:05:09+0100"
                                      << "";
        QTest::newRow("trailing text") << "2026-03-01T17:05:09Zx"
                                       << "";
        QTest::newRow("number") << "1772384709"
                                << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void parses() {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const auto parsed = parseRfc3339(text);
        if (utc.isEmpty()) {
            QVERIFY2(!parsed, qPrintable(text));
            return;
        }
        QVERIFY2(parsed, qPrintable(text));
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
        QCOMPARE(isoStringWithFraction(*parsed), utc);
    }

    void writesWholeSecondsInUtc() {
        const QDateTime local(QDate(2026, 3, 1), QTime(18, 5, 9, 750), QTimeZone(3600));
        QCOMPARE(isoString(local), QStringLiteral("2026-03-01T17:05:09Z"));
        QCOMPARE(parseRfc3339(isoString(local))->toSecsSinceEpoch(), local.toSecsSinceEpoch());
    }
};

QTEST_GUILESS_MAIN(TestRfc3339)
#include "TestRfc3339.moc"
