#include "core/shell/HubDispatch.h"

#include <QTest>

using namespace razu;

class TestHubDispatch : public QObject {
    Q_OBJECT
private slots:
    void boardURL_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // empty: nothing is opened
        QTest::newRow("absolute") << "https://other.example/b/x?q=1"
                                  << "https://other.example/b/x?q=1";
        QTest::newRow("relative") << "boards/plan"
                                  << "https://app.example/boards/plan";
        QTest::newRow("leading slash") << "/boards/plan"
                                       << "https://app.example/boards/plan";
        QTest::newRow("scheme-relative") << "//host.example/x"
                                         << "https://host.example/x";
        QTest::newRow("not a URL: appended") << "my board"
                                             << "https://app.example/my%20board";
        QTest::newRow("empty") << ""
                               << "https://app.example/";
        QTest::newRow("other scheme refused") << "file:///etc/passwd"
                                              << "";
        QTest::newRow("script refused") << "javascript:alert(1)"
                                        << "";
    }
    void boardURL() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const auto url = HubDispatch::boardURL(path, QUrl(QStringLiteral("https://app.example")));
        if (expected.isEmpty())
            QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
        else
            QCOMPARE(url.value_or(QUrl()).toString(QUrl::FullyEncoded), expected);
    }

    void pages() {
        const QUrl base(QStringLiteral("https://app.example"));
        QCOMPARE(HubDispatch::todayURL(base).toString(),
                 QStringLiteral("https://app.example/today"));
        QCOMPARE(HubDispatch::rewindPageURL(QStringLiteral("/d/2026-12-14"), base).toString(),
                 QStringLiteral("https://app.example/d/2026-12-14"));
        QCOMPARE(HubDispatch::rewindPageURL(std::nullopt, base).toString(),
                 QStringLiteral("https://app.example/today"));
        QCOMPARE(HubDispatch::rewindPageURL(QStringLiteral("a b"), base).toString(),
                 QStringLiteral("https://app.example/today"));
    }

    void pauseUntilTomorrow_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("now");      // local time in the zone
        QTest::addColumn<QString>("expected"); // UTC
        QTest::newRow("late evening") << "Europe/Berlin"
                                      << "2026-06-10T23:59:00"
                                      << "2026-06-11T04:00:00Z";
        QTest::newRow("just after midnight") << "Europe/Berlin"
                                             << "2026-06-11T00:01:00"
                                             << "2026-06-12T04:00:00Z";
        // The clocks go forward in the night: 06:00 is then UTC+2.
        QTest::newRow("spring forward") << "Europe/Berlin"
                                        << "2026-03-28T23:59:00"
                                        << "2026-03-29T04:00:00Z";
        QTest::newRow("fall back") << "Europe/Berlin"
                                   << "2026-10-24T12:00:00"
                                   << "2026-10-25T05:00:00Z";
        QTest::newRow("year end") << "Pacific/Auckland"
                                  << "2026-12-31T23:30:00"
                                  << "2026-12-31T17:00:00Z";
    }
    void pauseUntilTomorrow() {
        QFETCH(QString, zone);
        QFETCH(QString, now);
        QFETCH(QString, expected);
        const QTimeZone tz(zone.toUtf8());
        QVERIFY(tz.isValid());
        const QDateTime local = QDateTime::fromString(now, Qt::ISODate);
        const QDateTime at(local.date(), local.time(), tz);
        const QDateTime end = HubDispatch::pauseUntilTomorrow(at, tz);
        QCOMPARE(end.toUTC().toString(Qt::ISODate), expected);
    }

    void forgetTexts() {
        QCOMPARE(HubDispatch::forgotText(5, 0),
                 QStringLiteral("Forgot the last 5 minutes · 0 frames"));
        QCOMPARE(HubDispatch::forgotText(15, 1),
                 QStringLiteral("Forgot the last 15 minutes · 1 frame"));
        QCOMPARE(HubDispatch::forgotText(60, 42),
                 QStringLiteral("Forgot the last hour · 42 frames"));
        QCOMPARE(HubDispatch::forgotText(90, 2), QStringLiteral("Forgot the last hour · 2 frames"));
        QCOMPARE(HubDispatch::forgetFailedText(QStringLiteral("refused: x")),
                 QStringLiteral("Could not forget everything: refused: x"));
    }

    void resync() {
        using HubDispatch::rewindSettingsInStep;
        // version absent or equal, same switch, forbidden exactly when not allowed
        QVERIFY(rewindSettingsInStep(std::nullopt, true, true, 4, true, false));
        QVERIFY(rewindSettingsInStep(4, false, false, 4, false, true));
        QVERIFY(!rewindSettingsInStep(5, true, true, 4, true, false));
        QVERIFY(!rewindSettingsInStep(4, false, true, 4, true, false));
        QVERIFY(!rewindSettingsInStep(4, true, true, 4, true, true));

        const QDateTime t0 =
            QDateTime::fromString(QStringLiteral("2026-12-14T10:00:00Z"), Qt::ISODate);
        QVERIFY(HubDispatch::rewindResyncDue(QDateTime(), t0));
        QVERIFY(!HubDispatch::rewindResyncDue(t0, t0.addSecs(60)));
        QVERIFY(HubDispatch::rewindResyncDue(t0, t0.addMSecs(60001)));
    }
};

QTEST_GUILESS_MAIN(TestHubDispatch)
#include "TestHubDispatch.moc"
