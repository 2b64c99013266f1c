#include "core/day/HubModel.h"

#include <QTest>

#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace razu;

using OptionalDate = std::optional<QDateTime>;
Q_DECLARE_METATYPE(razu::HubAction)
Q_DECLARE_METATYPE(OptionalDate)

namespace {

const QDateTime base = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);

QDateTime utc(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

} // namespace

class TestHubModel : public QObject {
    Q_OBJECT

private slots:
    void ageLabel_data() {
        QTest::addColumn<qint64>("msAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("4.9 s") << 4'900LL << "now";
        QTest::newRow("future") << -30'000LL << "now";
        QTest::newRow("just now") << 0LL << "now";
        QTest::newRow("5 s") << 5'000LL << "5s";
        QTest::newRow("59.9 s") << 59'900LL << "59s";
        QTest::newRow("60 s") << 60'000LL << "1m";
        QTest::newRow("3599 s") << 3'599'000LL << "59m";
        QTest::newRow("1 h") << 3'600'000LL << "1h";
        QTest::newRow("a day less 1 s") << 86'399'000LL << "23h";
        QTest::newRow("1 day") << 86'400'000LL << "1d";
        QTest::newRow("2 days") << 172'800'000LL << "2d";
        QTest::newRow("400 days") << 400 * 86'400'000LL << "400d";
    }
    void ageLabel() {
        QFETCH(qint64, msAgo);
        QFETCH(QString, expected);
        QCOMPARE(HubViewModel::ageLabel(base.addMSecs(-msAgo), base), expected);
    }

    void ageLabelOfAnInvalidDateIsNow() {
        QCOMPARE(HubViewModel::ageLabel(QDateTime(), base), QStringLiteral("now"));
    }

    void durationLabel_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("negative") << -5LL << "0 m";
        QTest::newRow("zero") << 0LL << "0 m";
        QTest::newRow("59 s") << 59LL << "0 m";
        QTest::newRow("60 s") << 60LL << "1 m";
        QTest::newRow("3599 s") << 3599LL << "59 m";
        QTest::newRow("3600 s") << 3600LL << "1 h";
        QTest::newRow("3660 s") << 3660LL << "1 h 1 m";
        QTest::newRow("7199 s") << 7199LL << "1 h 59 m";
        QTest::newRow("7200 s") << 7200LL << "2 h";
        QTest::newRow("26 h 5 m") << 26 * 3600LL + 300 << "26 h 5 m";
    }
    void durationLabel() {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(HubViewModel::durationLabel(seconds), expected);
    }

    void clockLabel_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("expected");
        const QDateTime now = utc(2024, 3, 5, 12, 0);
        QTest::newRow("later today")
            << QByteArray("UTC") << now << utc(2024, 3, 5, 21, 7) << "21:07";
        QTest::newRow("earlier today")
            << QByteArray("UTC") << now << utc(2024, 3, 5, 0, 0) << "00:00";
        QTest::newRow("tomorrow") << QByteArray("UTC") << now << utc(2024, 3, 6, 9, 30)
                                  << "tomorrow 09:30";
        QTest::newRow("yesterday")
            << QByteArray("UTC") << now << utc(2024, 3, 4, 23, 59) << "4 Mar 23:59";
        QTest::newRow("in two days")
            << QByteArray("UTC") << now << utc(2024, 3, 7, 8, 0) << "7 Mar 08:00";
        QTest::newRow("next year")
            << QByteArray("UTC") << now << utc(2025, 1, 1, 14, 45) << "1 Jan 14:45";
        QTest::newRow("tomorrow across the year") << QByteArray("UTC") << utc(2024, 12, 31, 18, 0)
                                                  << utc(2025, 1, 1, 6, 0) << "tomorrow 06:00";
        // 23:30 UTC is already the next day in Prague, so a UTC morning date of the 6th
        // is today there but tomorrow in UTC.
        QTest::newRow("zone decides today")
            << QByteArray("Europe/Prague") << utc(2024, 3, 5, 23, 30) << utc(2024, 3, 6, 10, 0)
            << "11:00";
        QTest::newRow("same instants in UTC") << QByteArray("UTC") << utc(2024, 3, 5, 23, 30)
                                              << utc(2024, 3, 6, 10, 0) << "tomorrow 10:00";
        QTest::newRow("zone west of UTC")
            << QByteArray("America/New_York") << utc(2024, 3, 5, 12, 0) << utc(2024, 3, 6, 3, 0)
            << "22:00";
        QTest::newRow("zone decides the printed day")
            << QByteArray("Asia/Tokyo") << utc(2024, 3, 5, 12, 0) << utc(2024, 3, 2, 16, 0)
            << "3 Mar 01:00";
    }
    void clockLabel() {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, date);
        QFETCH(QString, expected);
        const QTimeZone calendar(zone);
        QVERIFY(calendar.isValid());
        QCOMPARE(HubViewModel::clockLabel(date, now, calendar), expected);
    }

    // The user's locale must not change the month names or the clock.
    void clockLabelIgnoresTheDefaultLocale() {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString label = HubViewModel::clockLabel(utc(2024, 5, 9, 15, 4),
                                                       utc(2024, 3, 5, 12, 0), QTimeZone::utc());
        QLocale::setDefault(saved);
        QCOMPARE(label, QStringLiteral("9 May 15:04"));
    }

    void byteLabel_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        const qint64 kb = 1024;
        QTest::newRow("negative") << -1LL << "0 B";
        QTest::newRow("zero") << 0LL << "0 B";
        QTest::newRow("1023") << 1023LL << "1023 B";
        QTest::newRow("1024") << kb << "1 KB";
        QTest::newRow("1536") << 1536LL << "1.5 KB";
        QTest::newRow("9.9 KB") << 10137LL << "9.9 KB";
        QTest::newRow("9.95 KB rounds to 10") << 10189LL << "10 KB";
        QTest::newRow("10 KB") << 10 * kb << "10 KB";
        QTest::newRow("1023.5 KB") << 1023 * kb + 512 << "1024 KB";
        QTest::newRow("5 MB") << 5 * kb * kb << "5 MB";
        QTest::newRow("2.5 GB") << 5 * kb * kb * kb / 2 << "2.5 GB";
        QTest::newRow("1 TB") << kb * kb * kb * kb << "1 TB";
        QTest::newRow("beyond TB stays TB") << kb * kb * kb * kb * kb << "1024 TB";
        QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << "8388608 TB";
    }
    void byteLabel() {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(HubViewModel::byteLabel(bytes), expected);
    }

    void byteLabelIgnoresTheDefaultLocale() {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString label = HubViewModel::byteLabel(1536);
        QLocale::setDefault(saved);
        QCOMPARE(label, QStringLiteral("1.5 KB"));
    }

    void glyph_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("area") << "area" << QStringLiteral("\u25A2");
        QTest::newRow("screen") << "screen" << QStringLiteral("\u25A3");
        QTest::newRow("clipboard") << "clipboard" << QStringLiteral("\u29C9");
        QTest::newRow("voice") << "voice" << QStringLiteral("\u223F");
        QTest::newRow("drop") << "drop" << QStringLiteral("\u2022");
        QTest::newRow("palette") << "palette" << QStringLiteral("\u2022");
        QTest::newRow("meeting") << "meeting" << QStringLiteral("\u2022");
        QTest::newRow("other case") << "Area" << QStringLiteral("\u2022");
        QTest::newRow("padded") << " area" << QStringLiteral("\u2022");
        QTest::newRow("empty") << "" << QStringLiteral("\u2022");
    }
    void glyph() {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QCOMPARE(HubViewModel::glyph(kind), expected);
    }

    void retryLabel_data() {
        QTest::addColumn<qint64>("attempts");
        QTest::addColumn<OptionalDate>("nextRetry");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no attempt, retry ahead")
            << 0LL << OptionalDate(base.addSecs(30)) << "sending";
        QTest::newRow("no attempt, no retry") << 0LL << OptionalDate() << "sending";
        QTest::newRow("negative attempts") << -1LL << OptionalDate(base.addSecs(-5)) << "sending";
        QTest::newRow("waiting") << 2LL << OptionalDate(base.addSecs(14))
                                 << QStringLiteral("\u00D72 \u00B7 in 14s");
        QTest::newRow("half a second rounds up") << 2LL << OptionalDate(base.addMSecs(13'500))
                                                 << QStringLiteral("\u00D72 \u00B7 in 14s");
        QTest::newRow("below a half rounds down") << 2LL << OptionalDate(base.addMSecs(13'499))
                                                  << QStringLiteral("\u00D72 \u00B7 in 13s");
        QTest::newRow("under half a second ahead")
            << 1LL << OptionalDate(base.addMSecs(400)) << QStringLiteral("\u00D71 \u00B7 in 0s");
        QTest::newRow("retry due now")
            << 3LL << OptionalDate(base) << QStringLiteral("\u00D73 \u00B7 retrying");
        QTest::newRow("retry in the past")
            << 3LL << OptionalDate(base.addSecs(-60)) << QStringLiteral("\u00D73 \u00B7 retrying");
        QTest::newRow("no retry date")
            << 7LL << OptionalDate() << QStringLiteral("\u00D77 \u00B7 retrying");
    }
    void retryLabel() {
        QFETCH(qint64, attempts);
        QFETCH(OptionalDate, nextRetry);
        QFETCH(QString, expected);
        QCOMPARE(HubViewModel::retryLabel(attempts, nextRetry, base), expected);
    }

    void actionEquality_data() {
        QTest::addColumn<HubAction>("a");
        QTest::addColumn<HubAction>("b");
        QTest::addColumn<bool>("equal");
        const QDateTime noon = base;
        const QDateTime noonInPrague = base.toTimeZone(QTimeZone("Europe/Prague"));
        QTest::newRow("same board")
            << HubAction::openBoard("/w/x") << HubAction::openBoard("/w/x") << true;
        QTest::newRow("other board")
            << HubAction::openBoard("/w/x") << HubAction::openBoard("/w/y") << false;
        QTest::newRow("same text, other case")
            << HubAction::openBoard("42") << HubAction::promote("42") << false;
        QTest::newRow("same card") << HubAction::promote("42") << HubAction::promote("42") << true;
        QTest::newRow("payload-free cases")
            << HubAction::captureArea() << HubAction::captureArea() << true;
        QTest::newRow("two payload-free cases")
            << HubAction::captureArea() << HubAction::captureScreen() << false;
        QTest::newRow("retry vs settings")
            << HubAction::retryOutbox() << HubAction::openSettings() << false;
        QTest::newRow("settings on another tab")
            << HubAction::openSettings(SettingsTab::voice) << HubAction::openSettings() << false;
        QTest::newRow("clipboard")
            << HubAction::captureClipboard() << HubAction::captureClipboard() << true;
        QTest::newRow("same meeting verb") << HubAction::meeting(MeetingVerb::pause)
                                           << HubAction::meeting(MeetingVerb::pause) << true;
        QTest::newRow("other meeting verb") << HubAction::meeting(MeetingVerb::record)
                                            << HubAction::meeting(MeetingVerb::stop) << false;
        QTest::newRow("same note") << HubAction::capture(PaletteCapture::note("milk"))
                                   << HubAction::capture(PaletteCapture::note("milk")) << true;
        QTest::newRow("note vs todo")
            << HubAction::capture(PaletteCapture::note("milk"))
            << HubAction::capture(PaletteCapture::todo({"milk"})) << false;
        QTest::newRow("todo items in order")
            << HubAction::capture(PaletteCapture::todo({"a", "b"}))
            << HubAction::capture(PaletteCapture::todo({"b", "a"})) << false;
        QTest::newRow("same todo")
            << HubAction::capture(PaletteCapture::todo({"- a", "[ ] b"}))
            << HubAction::capture(PaletteCapture::todo({"- a", "[ ] b"})) << true;
        QTest::newRow("pause without dates") << HubAction::rewind(RewindVerb::pause())
                                             << HubAction::rewind(RewindVerb::pause()) << true;
        QTest::newRow("pause with and without a date")
            << HubAction::rewind(RewindVerb::pause(noon)) << HubAction::rewind(RewindVerb::pause())
            << false;
        QTest::newRow("pause until the same moment in two zones")
            << HubAction::rewind(RewindVerb::pause(noon))
            << HubAction::rewind(RewindVerb::pause(noonInPrague)) << true;
        QTest::newRow("pause until other moments")
            << HubAction::rewind(RewindVerb::pause(noon))
            << HubAction::rewind(RewindVerb::pause(noon.addSecs(1))) << false;
        QTest::newRow("same forget") << HubAction::rewind(RewindVerb::forget(15))
                                     << HubAction::rewind(RewindVerb::forget(15)) << true;
        QTest::newRow("other forget") << HubAction::rewind(RewindVerb::forget(5))
                                      << HubAction::rewind(RewindVerb::forget(15)) << false;
        QTest::newRow("resume vs open") << HubAction::rewind(RewindVerb::resume())
                                        << HubAction::rewind(RewindVerb::open()) << false;
        QTest::newRow("open") << HubAction::rewind(RewindVerb::open())
                              << HubAction::rewind(RewindVerb::open()) << true;
    }
    void actionEquality() {
        QFETCH(HubAction, a);
        QFETCH(HubAction, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
        QCOMPARE(a != b, !equal);
    }

    void rowsCompareByEveryField() {
        const HubRow row{"cmd-area",
                         "area snap",
                         QStringLiteral("\u2325\u21E74"),
                         HubAction::captureArea(),
                         false,
                         QUrl("/files/a.png"),
                         QStringLiteral("promote")};
        QVERIFY(row == row);

        const std::vector<std::pair<const char*, std::function<void(HubRow&)>>> changes = {
            {"id", [](HubRow& r) { r.id = "cmd-screen"; }},
            {"text", [](HubRow& r) { r.text = "Area snap"; }},
            {"hint absent", [](HubRow& r) { r.hint.reset(); }},
            {"hint empty", [](HubRow& r) { r.hint = QString(); }},
            {"action absent", [](HubRow& r) { r.action.reset(); }},
            {"action", [](HubRow& r) { r.action = HubAction::captureScreen(); }},
            {"dim", [](HubRow& r) { r.dim = true; }},
            {"face absent", [](HubRow& r) { r.face.reset(); }},
            {"face", [](HubRow& r) { r.face = QUrl("https://x.example/files/a.png"); }},
            {"trail absent", [](HubRow& r) { r.trail.reset(); }},
        };
        for (const auto& [what, change] : changes) {
            HubRow other = row;
            change(other);
            QVERIFY2(!(other == row), what);
        }

        // A dimmed copy is another value but the same row to the panel.
        HubRow dimmed = row;
        dimmed.dim = true;
        QVERIFY(dimmed != row);
        QCOMPARE(dimmed.id, row.id);
    }

    void sectionsAndHintsCompareByValue() {
        const HubRow row{"r1", "text", {}, {}, false, {}, {}};
        const HubSection section{"capture", "CAPTURE", {row}};
        QVERIFY((section == HubSection{"capture", "CAPTURE", {row}}));
        QVERIFY((section != HubSection{"capture", "Capture", {row}}));
        QVERIFY((section != HubSection{"capture", "CAPTURE", {}}));
        HubRow dimmed = row;
        dimmed.dim = true;
        QVERIFY((section != HubSection{"capture", "CAPTURE", {dimmed}}));
        QVERIFY((section != HubSection{"capture", "CAPTURE", {row, row}}));

        const CaptureHints hints{
            "a",          "s",         "c", "v", true, std::nullopt, QStringLiteral("p"),
            std::nullopt, std::nullopt};
        QVERIFY(hints == hints);
        CaptureHints unbound = hints;
        unbound.meeting = QString(); // an empty label is not the same as no chord
        QVERIFY(unbound != hints);
        CaptureHints notReady = hints;
        notReady.voiceReady = false;
        QVERIFY(notReady != hints);
        CaptureHints noPause = hints;
        noPause.rewindPause.reset();
        QVERIFY(noPause != hints);
    }

    // Each step is a failure (f) or a success (s); the breaker after the steps.
    void breaker_data() {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("open");
        QTest::newRow("fresh") << 3 << "" << 0 << false;
        QTest::newRow("two failures") << 3 << "ff" << 2 << false;
        QTest::newRow("third failure opens") << 3 << "fff" << 3 << true;
        QTest::newRow("stays open") << 3 << "fffff" << 5 << true;
        QTest::newRow("one success closes") << 3 << "ffffs" << 0 << false;
        QTest::newRow("success breaks the run") << 3 << "ffsff" << 2 << false;
        QTest::newRow("open again after reset") << 3 << "fffsfff" << 3 << true;
        QTest::newRow("successes only") << 3 << "sss" << 0 << false;
        QTest::newRow("threshold 1") << 1 << "f" << 1 << true;
    }
    void breaker() {
        QFETCH(int, threshold);
        QFETCH(QString, steps);
        QFETCH(int, failures);
        QFETCH(bool, open);
        Breaker breaker(threshold);
        for (const QChar step : steps) {
            if (step == u'f')
                breaker.recordFailure();
            else
                breaker.recordSuccess();
        }
        QCOMPARE(breaker.threshold(), threshold);
        QCOMPARE(breaker.consecutiveFailures(), failures);
        QCOMPARE(breaker.isOpen(), open);
    }

    void breakersCompareByBothFields() {
        Breaker a(3);
        Breaker b(3);
        QVERIFY(a == b);
        QVERIFY(a != Breaker(2));
        a.recordFailure();
        QVERIFY(a != b);
        b.recordFailure();
        QVERIFY(a == b);
    }
};

QTEST_GUILESS_MAIN(TestHubModel)
#include "TestHubModel.moc"
