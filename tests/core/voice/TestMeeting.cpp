#include "core/voice/Meeting.h"

#include <QTest>

#include <limits>

using namespace razu;

namespace {

constexpr qint64 kRate = 16000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// As the meeting recorder makes it: the engine is given 29.4 s of a window.
MeetingChunker recorderChunker() {
    return MeetingChunker(16000, 30, 1, 0.5, 29.4);
}

ChunkWindow seconds(double start, double end) {
    return {static_cast<qint64>(start * kRate), static_cast<qint64>(end * kRate)};
}

QDateTime utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

} // namespace

using Windows = QList<ChunkWindow>;
using Segments = QList<MeetingSegment>;
Q_DECLARE_METATYPE(Windows)
Q_DECLARE_METATYPE(Segments)

class TestMeeting : public QObject {
    Q_OBJECT
private slots:
    void chunkerSizes() {
        const MeetingChunker chunker = recorderChunker();
        QCOMPARE(chunker.windowSamples(), 480000);
        QCOMPARE(chunker.overlapSamples(), 16000);
        QCOMPARE(chunker.minimumSamples(), 8000);
        QCOMPARE(chunker.longestSamples(), 470400);
        QCOMPARE(MeetingChunker(16000, 30, 1, 0.5).longestSamples(), 480000);
        QCOMPARE(chunker.nextStart(), 0);
        QCOMPARE(chunker.total(), 0);
        // Truncated toward zero.
        QCOMPARE(MeetingChunker(10, 0.39, 0.19, 0.09).windowSamples(), 3);
    }

    // Pushes the blocks in order; the windows they emit in all, then what a drain gives.
    void chunker_data() {
        QTest::addColumn<QList<qint64>>("pushes");
        QTest::addColumn<Windows>("windows");
        QTest::addColumn<qint64>("nextStart");
        QTest::addColumn<Windows>("tail");

        // The engine is given 29.4 s of a window: a longer tail is cut in two.
        QTest::newRow("one sample short of a window")
            << QList<qint64>{480000 - 1} << Windows{} << qint64(0)
            << Windows{seconds(0, 29.4), {seconds(28.4, 29.4).start, 479999}};
        QTest::newRow("a tail the engine hears whole")
            << QList<qint64>{470400} << Windows{} << qint64(0) << Windows{seconds(0, 29.4)};
        QTest::newRow("exactly one window") << QList<qint64>{479999, 1} << Windows{seconds(0, 30)}
                                            << qint64(29 * kRate) << Windows{seconds(29, 30)};
        QTest::newRow("second window at 59 s")
            << QList<qint64>{480000, 29 * kRate - 1, 1} << Windows{seconds(0, 30), seconds(29, 59)}
            << qint64(58 * kRate) << Windows{seconds(58, 59)};
        QTest::newRow("62.5 s at once")
            << QList<qint64>{62 * kRate + kRate / 2} << Windows{seconds(0, 30), seconds(29, 59)}
            << qint64(58 * kRate) << Windows{seconds(58, 62.5)};
        QTest::newRow("short recording below the minimum")
            << QList<qint64>{7999} << Windows{} << qint64(0) << Windows{};
        QTest::newRow("short recording at the minimum")
            << QList<qint64>{8000} << Windows{} << qint64(0) << Windows{ChunkWindow{0, 8000}};
        QTest::newRow("nothing recorded") << QList<qint64>{} << Windows{} << qint64(0) << Windows{};
    }

    void chunker() {
        QFETCH(QList<qint64>, pushes);
        QFETCH(Windows, windows);
        QFETCH(qint64, nextStart);
        QFETCH(Windows, tail);

        MeetingChunker chunker = recorderChunker();
        Windows emitted;
        for (qint64 count : pushes)
            emitted += chunker.push(count);
        QCOMPARE(emitted, windows);
        QCOMPARE(chunker.nextStart(), nextStart);
        QCOMPARE(chunker.drain(), tail);
        // A second drain gives nothing and changes nothing.
        const MeetingChunker drained = chunker;
        QCOMPARE(chunker.drain(), Windows{});
        QCOMPARE(chunker, drained);
    }

    // Whatever a meeting's length, every sample is heard by some window, counting only what
    // the engine is given of each (29.4 s); lengths at and around whole windows and their
    // steps, pushed in microphone blocks.
    void everySampleIsHeard_data() {
        QTest::addColumn<qint64>("total");
        for (const double s : {0.5, 29.4, 29.75, 30.0, 59.0, 59.5, 60.0, 88.9, 90.0, 120.0})
            for (const qint64 nudge : {-1, 0, 1})
                QTest::addRow("%g s %+lld", s, static_cast<long long>(nudge))
                    << static_cast<qint64>(s * kRate) + nudge;
    }
    void everySampleIsHeard() {
        QFETCH(qint64, total);
        MeetingChunker chunker = recorderChunker();
        Windows windows;
        for (qint64 pushed = 0; pushed < total; pushed += 2048)
            windows += chunker.push(std::min<qint64>(2048, total - pushed));
        windows += chunker.drain();
        if (total < chunker.minimumSamples()) {
            QVERIFY(windows.isEmpty());
            return;
        }
        qint64 heardUntil = 0;
        for (const ChunkWindow& w : windows) {
            QVERIFY(w.start <= heardUntil);
            QVERIFY(w.count() <= 30 * kRate);
            heardUntil = std::max(heardUntil, w.start + std::min<qint64>(w.count(), 470400));
        }
        QCOMPARE(heardUntil, total);
        // Only the last window (the tail) has nothing after it to hear its end again.
        if (!windows.isEmpty()) QVERIFY(windows.last().count() <= 470400);
    }

    // A window no longer than its overlap, or lengths that are not numbers, must not make
    // push loop for ever or convert undefined values.
    void chunkerOddLengths_data() {
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("overlap");
        QTest::addColumn<double>("minimum");
        QTest::newRow("window equals overlap") << 1.0 << 1.0 << 0.5;
        QTest::newRow("window shorter than overlap") << 1.0 << 2.0 << 0.5;
        QTest::newRow("zero window") << 0.0 << 0.0 << 0.0;
        QTest::newRow("not a number") << kNaN << kNaN << kNaN;
        QTest::newRow("infinite") << kInf << -kInf << kInf;
        QTest::newRow("beyond the integers") << 1e300 << 1e300 << 1e300;
    }

    void chunkerOddLengths() {
        QFETCH(double, window);
        QFETCH(double, overlap);
        QFETCH(double, minimum);
        MeetingChunker chunker(16000, window, overlap, minimum);
        QVERIFY(chunker.windowSamples() > chunker.overlapSamples());
        QVERIFY(chunker.overlapSamples() >= 0);
        QVERIFY(chunker.minimumSamples() >= 0);
        const Windows windows = chunker.push(100000);
        for (qsizetype i = 0; i < windows.size(); ++i) {
            QVERIFY(windows[i].count() > 0);
            if (i > 0) QVERIFY(windows[i].start > windows[i - 1].start);
        }
    }

    void foldSeams() {
        MeetingTranscriptFold fold;
        QCOMPARE(fold.caption(), QString());

        Segments kept = fold.fold(
            {{0.0, 2.5, QStringLiteral(" hello \n")}, {2.5, 4.0, QStringLiteral("  \t\n ")}}, 0,
            std::nullopt);
        QCOMPARE(kept, (Segments{{0.0, 2.5, QStringLiteral("hello")}}));
        QCOMPARE(fold.emittedUntil, 2.5);
        QCOMPARE(fold.caption(), QStringLiteral("hello"));

        // Starts at 2.0, before what was already written: heard in the window before.
        kept = fold.fold({{1.0, 2.0, QStringLiteral("again")}}, 1.0, std::nullopt);
        QCOMPARE(kept, Segments{});
        // Starts exactly where the last one ended: kept.
        kept = fold.fold({{1.5, 3.0, QStringLiteral("next")}}, 1.0, std::nullopt);
        QCOMPARE(kept, (Segments{{2.5, 4.0, QStringLiteral("next")}}));
        QCOMPARE(fold.caption(), QStringLiteral("next"));
        QCOMPARE(fold.transcript().segments.size(), 2);
    }

    // Whole-window segments of a model without word times: each window after the first
    // starts inside the overlap, and is kept from where the previous one ended.
    void foldUntimedWindows() {
        MeetingTranscriptFold fold;
        QCOMPARE(fold.fold({{0.0, 30.0, QStringLiteral("first")}}, 0, std::nullopt, false),
                 (Segments{{0.0, 30.0, QStringLiteral("first")}}));
        QCOMPARE(fold.fold({{0.0, 30.0, QStringLiteral("second")}}, 29, std::nullopt, false),
                 (Segments{{30.0, 59.0, QStringLiteral("second")}}));
        QCOMPARE(fold.fold({{0.0, 6.0, QStringLiteral("tail")}}, 58, std::nullopt, false),
                 (Segments{{59.0, 64.0, QStringLiteral("tail")}}));
        // Wholly inside what was written, or without an end: dropped as before.
        QCOMPARE(fold.fold({{0.0, 4.0, QStringLiteral("inside")}}, 60, std::nullopt, false),
                 Segments{});
        QCOMPARE(fold.fold({{0.0, kNaN, QStringLiteral("no end")}}, 63, std::nullopt, false),
                 Segments{});
        QCOMPARE(fold.caption(), QStringLiteral("tail"));
        QCOMPARE(fold.emittedUntil, 64.0);
    }

    void foldWithinOneWindow() {
        // Taken in the engine's order; one that starts inside an earlier kept one is
        // dropped, and an end before the start becomes the start.
        MeetingTranscriptFold fold;
        const Segments kept = fold.fold({{0.0, 5.0, QStringLiteral("a")},
                                         {3.0, 6.0, QStringLiteral("b")},
                                         {7.0, 6.0, QStringLiteral("c")},
                                         {7.5, 8.0, QStringLiteral("d")}},
                                        29, std::nullopt);
        QCOMPARE(kept, (Segments{{29.0, 34.0, QStringLiteral("a")},
                                 {36.0, 36.0, QStringLiteral("c")},
                                 {36.5, 37.0, QStringLiteral("d")}}));
        QCOMPARE(fold.emittedUntil, 37.0);
    }

    void foldRounding_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("stored");
        QTest::newRow("half away from zero") << 0.0 << 0.125 << 0.13;
        QTest::newRow("double product below the half") << 0.0 << 1.005 << 1.0;
        QTest::newRow("offset added first") << 29.0 << 0.004 << 29.0;
        QTest::newRow("whole") << 58.0 << 0.0 << 58.0;
    }

    void foldRounding() {
        QFETCH(double, offset);
        QFETCH(double, start);
        QFETCH(double, stored);
        MeetingTranscriptFold fold;
        const Segments kept = fold.fold({{start, start, QStringLiteral("w")}}, offset, {});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].s, stored);
        QCOMPARE(kept[0].e, stored);
        // The seam test keeps the unrounded end.
        QCOMPARE(fold.emittedUntil, offset + start);
    }

    void foldNonFiniteTimes() {
        MeetingTranscriptFold fold;
        Segments kept = fold.fold({{kNaN, 1.0, QStringLiteral("nan start")},
                                   {kInf, kInf, QStringLiteral("infinite start")},
                                   {1.0, kInf, QStringLiteral("infinite end")},
                                   {2.0, kNaN, QStringLiteral("nan end")},
                                   {3.0, 4.0, QStringLiteral("after")}},
                                  0, std::nullopt);
        QCOMPARE(kept, (Segments{{1.0, 1.0, QStringLiteral("infinite end")},
                                 {2.0, 2.0, QStringLiteral("nan end")},
                                 {3.0, 4.0, QStringLiteral("after")}}));
        QCOMPARE(fold.emittedUntil, 4.0);
        // The transcript can still be written.
        QVERIFY(!fold.transcript().json().isEmpty());
        kept = fold.fold({{0.0, 1.0, QStringLiteral("next window")}}, 29, std::nullopt);
        QCOMPARE(kept.size(), 1);
    }

    void foldLanguage_data() {
        QTest::addColumn<QList<std::optional<QString>>>("reported");
        QTest::addColumn<QString>("lang");
        using Langs = QList<std::optional<QString>>;
        QTest::newRow("first report wins")
            << Langs{QStringLiteral("cs"), QStringLiteral("en")} << QStringLiteral("cs");
        QTest::newRow("absent and empty skipped")
            << Langs{std::nullopt, QString(), QStringLiteral("en")} << QStringLiteral("en");
        QTest::newRow("never reported") << Langs{std::nullopt, QString()} << QString();
    }

    void foldLanguage() {
        QFETCH(QList<std::optional<QString>>, reported);
        QFETCH(QString, lang);
        MeetingTranscriptFold fold;
        for (const auto& each : reported)
            fold.fold({}, 0, each);
        QCOMPARE(fold.lang, lang);
        QCOMPARE(fold.transcript().lang, lang);
    }

    void transcriptJson_data() {
        QTest::addColumn<MeetingTranscript>("transcript");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << MeetingTranscript{}
                               << QByteArray("{\"lang\":\"\",\"segments\":[]}");
        QTest::newRow("segments")
            << MeetingTranscript{QStringLiteral("cs"),
                                 {{0, 2.5, QStringLiteral("ahoj/světe")},
                                  {29.13, 31, QStringLiteral("\"quoted\"\ttab\\")}}}
            << QByteArray("{\"lang\":\"cs\",\"segments\":[{\"e\":2.5,\"s\":0,\"t\":\"ahoj/světe\"},"
                          "{\"e\":31,\"s\":29.13,\"t\":\"\\\"quoted\\\"\\ttab\\\\\"}]}");
        QTest::newRow("a number that is not finite")
            << MeetingTranscript{QStringLiteral("en"), {{0, kNaN, QStringLiteral("x")}}}
            << QByteArray();
    }

    void transcriptJson() {
        QFETCH(MeetingTranscript, transcript);
        QFETCH(QByteArray, json);
        // Non-ASCII text is written as UTF-8, not escaped.
        QCOMPARE(transcript.json().toUtf8(), json);
    }

    void metaJson() {
        const MeetingMeta meta{QStringLiteral("Q3 / planning"), utc("2024-05-01T09:30:00.400Z"),
                               utc("2024-05-01T10:42:05Z"), 4325.4, MeetingMeta::sourceMixed};
        QCOMPARE(meta.json(),
                 QStringLiteral("{\"durationSec\":4325.4,\"endedAt\":\"2024-05-01T10:42:05Z\","
                                "\"source\":\"mic+system\",\"startedAt\":\"2024-05-01T09:30:00Z\","
                                "\"title\":\"Q3 / planning\"}"));

        MeetingMeta empty{QString(), utc("2024-05-01T09:30:00Z"), utc("2024-05-01T09:30:20Z"), 20,
                          MeetingMeta::sourceMic};
        QCOMPARE(empty.json(),
                 QStringLiteral("{\"durationSec\":20,\"endedAt\":\"2024-05-01T09:30:20Z\","
                                "\"source\":\"mic\",\"startedAt\":\"2024-05-01T09:30:00Z\","
                                "\"title\":\"\"}"));
        empty.durationSec = kInf;
        QCOMPARE(empty.json(), QString());
    }

    void savedLine_data() {
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("line");
        QTest::newRow("20 s") << 20.0 << QStringLiteral("meeting saved · 1 min");
        QTest::newRow("zero") << 0.0 << QStringLiteral("meeting saved · 1 min");
        QTest::newRow("89 s") << 89.0 << QStringLiteral("meeting saved · 1 min");
        QTest::newRow("90 s half up") << 90.0 << QStringLiteral("meeting saved · 2 min");
        QTest::newRow("754.3 s") << 754.3 << QStringLiteral("meeting saved · 13 min");
        QTest::newRow("a day") << 86400.0 << QStringLiteral("meeting saved · 1440 min");
        QTest::newRow("not a number") << kNaN << QStringLiteral("meeting saved · 1 min");
        QTest::newRow("infinite") << kInf << QStringLiteral("meeting saved · 1 min");
        QTest::newRow("negative infinite") << -kInf << QStringLiteral("meeting saved · 1 min");
        QTest::newRow("beyond the integers")
            << 6e20 << QStringLiteral("meeting saved · 10000000000000000000 min");
    }

    void savedLine() {
        QFETCH(double, duration);
        QFETCH(QString, line);
        MeetingMeta meta;
        meta.durationSec = duration;
        QCOMPARE(meta.savedLine(), line);
    }

    void transcribeSetting() {
        using meetingTranscribe::parse;
        QCOMPARE(meetingTranscribe::key, QStringLiteral("meetingTranscribe"));
        QCOMPARE(parse(QStringLiteral("server")), MeetingTranscribeSetting::server);
        for (const std::optional<QString>& other :
             {std::optional<QString>(), std::optional(QStringLiteral("local")),
              std::optional(QStringLiteral("Server")), std::optional(QString())})
            QCOMPARE(parse(other), MeetingTranscribeSetting::local);
        QCOMPARE(meetingTranscribe::allCases(),
                 (QList{MeetingTranscribeSetting::local, MeetingTranscribeSetting::server}));
        QCOMPARE(meetingTranscribe::fromRawValue(QStringLiteral("local")),
                 MeetingTranscribeSetting::local);
        QCOMPARE(meetingTranscribe::fromRawValue(QStringLiteral("LOCAL")), std::nullopt);
    }
};

QTEST_APPLESS_MAIN(TestMeeting)
#include "TestMeeting.moc"
