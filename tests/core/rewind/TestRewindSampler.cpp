#include "core/rewind/RewindSampler.h"

#include "support/RewindSettingsHelpers.h"
#include "support/VirtualTime.h"

#include <QImage>
#include <QTest>

#include <cmath>
#include <limits>

using namespace razu;
using razu::test::edited;
using razu::test::VirtualTime;

namespace {

using Reason = RewindSampler::Reason;

// One candidate of a scripted run: its time in seconds from the start, how many bits of the
// first frame's hash it has flipped (always the lowest ones, so two candidates are as far
// apart as their flip counts), its window key and the expected raw reason ("" to drop).
struct Step {
    double at;
    int flips;
    QString key;
    QString expected;
};
using Script = QList<Step>;

// A 256-bit hash taken from a generated 17 × 16 picture, with its first `flips` bits
// inverted.
FrameHash frame(int flips) {
    QImage image(17, 16, QImage::Format_Grayscale8);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 17; ++x)
            image.scanLine(y)[x] = uchar((x * 53 + y * 29) % 256);
    QByteArray gray;
    for (int y = 0; y < 16; ++y)
        gray.append(reinterpret_cast<const char*>(image.constScanLine(y)), 17);
    FrameHash hash = *FrameHash::compute(gray, 17, 16);
    for (int k = 0; k < flips; ++k)
        hash.bits[size_t(k / 64)] ^= quint64(1) << (k % 64);
    return hash;
}

QString rawOf(const std::optional<Reason>& reason) {
    return reason ? RewindSampler::rawValue(*reason) : QString();
}

const QString keyA = QStringLiteral("com.example.editor|notes.txt");
const QString keyB = QStringLiteral("com.example.browser|Inbox");

} // namespace

Q_DECLARE_METATYPE(Script)

class TestRewindSampler : public QObject {
    Q_OBJECT
private slots:
    void reasons_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("reason"); // -1: no reason

        QTest::newRow("change") << "change" << int(Reason::change);
        QTest::newRow("switch") << "switch" << int(Reason::appSwitch);
        QTest::newRow("heartbeat") << "heartbeat" << int(Reason::heartbeat);
        QTest::newRow("case name, not raw value") << "appSwitch" << -1;
        QTest::newRow("other case") << "Change" << -1;
        QTest::newRow("padded") << "switch " << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void reasons() {
        QFETCH(QString, raw);
        QFETCH(int, reason);

        const auto parsed = RewindSampler::reasonFromRawValue(raw);
        QCOMPARE(parsed.has_value(), reason >= 0);
        if (!parsed) return;
        QCOMPARE(int(*parsed), reason);
        QCOMPARE(RewindSampler::rawValue(*parsed), raw);
    }

    void configFromSettings_data() {
        QTest::addColumn<double>("sampleSec");
        QTest::addColumn<double>("maxGapMin");
        QTest::addColumn<double>("expectedSample");
        QTest::addColumn<double>("expectedGap");

        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("defaults") << 3.0 << 5.0 << 3.0 << 300.0;
        QTest::newRow("fractions above the floors") << 1.5 << 0.75 << 1.5 << 45.0;
        QTest::newRow("below the floors") << 0.2 << 0.25 << 1.0 << 30.0;
        QTest::newRow("zero") << 0.0 << 0.0 << 1.0 << 30.0;
        QTest::newRow("negative") << -4.0 << -1.0 << 1.0 << 30.0;
        QTest::newRow("not a number") << nan << nan << 1.0 << 30.0;
        QTest::newRow("large") << 600.0 << 120.0 << 600.0 << 7200.0;
    }

    void configFromSettings() {
        QFETCH(double, sampleSec);
        QFETCH(double, maxGapMin);
        QFETCH(double, expectedSample);
        QFETCH(double, expectedGap);

        const auto settings = edited([&](auto& s) {
            s.capture.sampleSec = sampleSec;
            s.capture.maxGapMin = maxGapMin;
        });
        QCOMPARE(RewindSampler::Config::fromSettings(settings),
                 (RewindSampler::Config{expectedSample, expectedGap, 0.05}));
    }

    void theEngineStartsWithTheDefaultConfig() {
        QCOMPARE(RewindSampler::Config{}, (RewindSampler::Config{3, 300, 0.05}));
        QCOMPARE(RewindSampler::Config::fromSettings(RewindSettings::defaults()),
                 RewindSampler::Config{});
    }

    void consider_data() {
        QTest::addColumn<Script>("script");

        QTest::newRow("first candidate is a change") << Script{{0, 0, keyA, "change"}};
        QTest::newRow("too soon even after a switch")
            << Script{{0, 0, keyA, "change"}, {2.9, 0, keyB, ""}, {3.0, 0, keyB, "switch"}};
        QTest::newRow("too soon even for a big change")
            << Script{{0, 0, keyA, "change"}, {1, 256, keyA, ""}, {3, 256, keyA, "change"}};
        QTest::newRow("threshold is 13 of 256 bits")
            << Script{{0, 0, keyA, "change"}, {3, 12, keyA, ""}, {6, 13, keyA, "change"}};
        QTest::newRow("heartbeat after the longest gap, not before")
            << Script{{0, 0, keyA, "change"},      {3, 0, keyA, ""},   {299.9, 0, keyA, ""},
                      {300, 0, keyA, "heartbeat"}, {303, 0, keyA, ""}, {599, 5, keyA, ""},
                      {600, 5, keyA, "heartbeat"}};
        // Dropped candidates are not remembered: the drift is measured from the last kept
        // frame and is kept once it adds up.
        QTest::newRow("slow drift")
            << Script{{0, 0, keyA, "change"},  {3, 5, keyA, ""},   {6, 10, keyA, ""},
                      {9, 13, keyA, "change"}, {12, 20, keyA, ""}, {15, 25, keyA, ""},
                      {18, 26, keyA, "change"}};
        QTest::newRow("another window of the same application")
            << Script{{0, 0, QStringLiteral("com.example.editor|a.txt"), "change"},
                      {3, 0, QStringLiteral("com.example.editor|b.txt"), "switch"}};
        QTest::newRow("keys compare exactly")
            << Script{{0, 0, QStringLiteral("com.example.editor|a"), "change"},
                      {3, 0, QStringLiteral("com.example.Editor|a"), "switch"},
                      {6, 0, QStringLiteral("com.example.Editor|a "), "switch"}};
        QTest::newRow("switch wins over change")
            << Script{{0, 0, keyA, "change"}, {3, 200, keyB, "switch"}, {6, 200, keyA, "switch"}};
        QTest::newRow("no application, no title")
            << Script{{0, 0, "|", "change"}, {3, 0, "|", ""}, {6, 13, "|", "change"}};
        QTest::newRow("a dropped switch is not remembered") << Script{
            {0, 0, keyA, "change"}, {1, 0, keyB, ""}, {3, 0, keyA, ""}, {4, 0, keyB, "switch"}};
        QTest::newRow("time going backwards is too soon")
            << Script{{100, 0, keyA, "change"}, {50, 256, keyB, ""}, {103, 0, keyB, "switch"}};
    }

    void consider() {
        QFETCH(Script, script);

        VirtualTime time;
        const QDateTime start = time.now();
        RewindSampler sampler(RewindSampler::Config{});
        std::optional<QDateTime> lastKept;
        for (const Step& step : script) {
            time.setNow(start.addMSecs(qint64(std::llround(step.at * 1000))));
            const auto reason = sampler.consider(frame(step.flips), step.key, time.now());
            const QString what = QStringLiteral("at %1 s").arg(step.at);
            QVERIFY2(rawOf(reason) == step.expected,
                     qPrintable(what + ": got \"" + rawOf(reason) + "\""));
            if (reason) lastKept = time.now();
            QCOMPARE(sampler.lastKeptAt(), lastKept);
        }
    }

    void threshold_data() {
        QTest::addColumn<double>("changeThreshold");
        QTest::addColumn<int>("notYet");   // flips that are no change
        QTest::addColumn<int>("changing"); // flips that are

        QTest::newRow("default: 12.8 rounds up") << 0.05 << 12 << 13;
        // 10.5 bits: a half rounds away from zero, not to the even neighbour.
        QTest::newRow("half rounds away from zero") << 10.5 / 256 << 10 << 11;
        QTest::newRow("10.4 rounds down") << 10.4 / 256 << 9 << 10;
        QTest::newRow("zero still needs one bit") << 0.0 << 0 << 1;
        QTest::newRow("every bit") << 1.0 << 255 << 256;
    }

    void threshold() {
        QFETCH(double, changeThreshold);
        QFETCH(int, notYet);
        QFETCH(int, changing);

        const QDateTime t0 = VirtualTime().now();
        for (const auto& [flips, expected] :
             {std::pair{notYet, QString()}, std::pair{changing, QStringLiteral("change")}}) {
            RewindSampler sampler(RewindSampler::Config{3, 300, changeThreshold});
            QCOMPARE(rawOf(sampler.consider(frame(0), keyA, t0)), QStringLiteral("change"));
            QCOMPARE(rawOf(sampler.consider(frame(flips), keyA, t0.addSecs(3))), expected);
        }
    }

    void resetForgetsTheHistoryButNotTheConfig() {
        VirtualTime time;
        const RewindSampler::Config config{5, 60, 0.05};
        RewindSampler sampler(config);
        QCOMPARE(sampler.consider(frame(0), keyA, time.now()), std::optional(Reason::change));

        time.advance(0.5);
        sampler.reset();
        QVERIFY(!sampler.lastKeptAt());
        QCOMPARE(sampler.config, config);
        // Neither too soon nor a switch: the first candidate after a reset is a change.
        QCOMPARE(sampler.consider(frame(0), keyB, time.now()), std::optional(Reason::change));
        QCOMPARE(sampler.lastKeptAt(), std::optional(time.now()));

        // The reset sampler still applies its configuration.
        time.advance(4.9);
        QVERIFY(!sampler.consider(frame(0), keyA, time.now()));
        time.advance(0.1);
        QCOMPARE(sampler.consider(frame(0), keyA, time.now()), std::optional(Reason::appSwitch));
        time.advance(59.9);
        QVERIFY(!sampler.consider(frame(0), keyA, time.now()));
        time.advance(0.1);
        QCOMPARE(sampler.consider(frame(0), keyA, time.now()), std::optional(Reason::heartbeat));
    }

    void aConfigFromSettingsGovernsTheSampler() {
        VirtualTime time;
        RewindSampler sampler(RewindSampler::Config{});
        sampler.config = RewindSampler::Config::fromSettings(edited([](auto& s) {
            s.capture.sampleSec = 0.2;
            s.capture.maxGapMin = 0;
        }));
        QVERIFY(sampler.consider(frame(0), keyA, time.now()));
        time.advance(0.9);
        QVERIFY(!sampler.consider(frame(0), keyB, time.now()));
        time.advance(0.1);
        QCOMPARE(sampler.consider(frame(0), keyB, time.now()), std::optional(Reason::appSwitch));
        time.advance(29);
        QVERIFY(!sampler.consider(frame(1), keyB, time.now()));
        time.advance(1);
        QCOMPARE(sampler.consider(frame(1), keyB, time.now()), std::optional(Reason::heartbeat));
    }

    // A hash of another size is as far from the last one as it has bits: always a change.
    void aHashOfAnotherSizeIsAChange() {
        const QDateTime t0 = VirtualTime().now();
        RewindSampler sampler(RewindSampler::Config{});
        QVERIFY(sampler.consider(frame(0), keyA, t0));
        const FrameHash small{{0}};
        QCOMPARE(sampler.consider(small, keyA, t0.addSecs(3)), std::optional(Reason::change));
        QCOMPARE(sampler.consider(frame(0), keyA, t0.addSecs(6)), std::optional(Reason::change));
    }
};

QTEST_GUILESS_MAIN(TestRewindSampler)
#include "TestRewindSampler.moc"
