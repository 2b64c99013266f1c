#include "core/rewind/RewindGate.h"

#include <QTest>

#include <functional>
#include <limits>

using namespace razu;

using Inputs = RewindGate::Inputs;
using Verdict = RewindGate::Verdict;

namespace razu {
// Lets QCOMPARE show the two verdicts when they differ.
inline char* toString(const RewindGate::Verdict& verdict) {
    static const char* const names[] = {"paused", "sample",  "off", "forbidden",
                                        "locked", "meeting", "idle"};
    QByteArray text = names[int(verdict.kind())];
    if (verdict.until()) text += " until " + verdict.until()->toString(Qt::ISODate).toUtf8();
    return qstrdup(text.constData());
}
} // namespace razu

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

// A user at work with capture on: the gate samples.
Inputs working() {
    Inputs inputs{.settings = RewindSettings::defaults(),
                  .orgForbidden = false,
                  .now = now,
                  .idleSeconds = 5,
                  .screenLocked = false,
                  .screenAsleep = false,
                  .meetingRecording = false};
    inputs.settings.capture.enabled = true;
    return inputs;
}

Inputs with(const std::function<void(Inputs&)>& edit) {
    Inputs inputs = working();
    edit(inputs);
    return inputs;
}

} // namespace

Q_DECLARE_METATYPE(razu::RewindGate::Inputs)
Q_DECLARE_METATYPE(razu::RewindGate::Verdict)

class TestRewindGate : public QObject {
    Q_OBJECT
private slots:
    void decides_data() {
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<Verdict>("verdict");

        const QDateTime later = now.addSecs(600);
        const double nan = std::numeric_limits<double>::quiet_NaN();

        QTest::newRow("working") << working() << Verdict::sample();

        // Each reason, and that it beats every reason after it.
        QTest::newRow("off beats everything") << with([&](Inputs& in) {
            in.settings.capture.enabled = false;
            in.orgForbidden = true;
            in.pausedUntil = later;
            in.screenLocked = true;
            in.meetingRecording = true;
            in.idleSeconds = 1e6;
        }) << Verdict::off();
        QTest::newRow("forbidden beats a pause") << with([&](Inputs& in) {
            in.orgForbidden = true;
            in.pausedUntil = later;
            in.screenLocked = true;
        }) << Verdict::forbidden();
        QTest::newRow("pause beats a locked screen") << with([&](Inputs& in) {
            in.pausedUntil = later;
            in.screenLocked = true;
            in.meetingRecording = true;
            in.idleSeconds = 1e6;
        }) << Verdict::paused(later);
        QTest::newRow("locked beats a meeting") << with([](Inputs& in) {
            in.screenLocked = true;
            in.meetingRecording = true;
            in.idleSeconds = 1e6;
        }) << Verdict::locked();
        QTest::newRow("asleep") << with([](Inputs& in) { in.screenAsleep = true; })
                                << Verdict::locked();
        QTest::newRow("meeting beats idle") << with([](Inputs& in) {
            in.meetingRecording = true;
            in.idleSeconds = 1e6;
        }) << Verdict::meeting();

        // Pauses.
        QTest::newRow("pause without end")
            << with([](Inputs& in) { in.pausedUntil = RewindGate::distantFuture(); })
            << Verdict::paused(RewindGate::distantFuture());
        QTest::newRow("pause ending exactly now")
            << with([](Inputs& in) { in.pausedUntil = now; }) << Verdict::sample();
        QTest::newRow("pause ended, screen locked") << with([](Inputs& in) {
            in.pausedUntil = now.addSecs(-1);
            in.screenLocked = true;
        }) << Verdict::locked();
        QTest::newRow("pause ends in a millisecond")
            << with([](Inputs& in) { in.pausedUntil = now.addMSecs(1); })
            << Verdict::paused(now.addMSecs(1));

        // Meetings.
        QTest::newRow("meeting, settings keep capturing") << with([](Inputs& in) {
            in.meetingRecording = true;
            in.settings.capture.pauseInMeetings = false;
        }) << Verdict::sample();
        QTest::newRow("meeting, settings keep capturing, idle") << with([](Inputs& in) {
            in.meetingRecording = true;
            in.settings.capture.pauseInMeetings = false;
            in.idleSeconds = 120;
        }) << Verdict::idle();

        // Idle threshold.
        QTest::newRow("idle exactly the threshold")
            << with([](Inputs& in) { in.idleSeconds = 120; }) << Verdict::idle();
        QTest::newRow("one second short of it")
            << with([](Inputs& in) { in.idleSeconds = 119; }) << Verdict::sample();
        QTest::newRow("threshold 0, just active") << with([](Inputs& in) {
            in.settings.capture.idleSec = 0;
            in.idleSeconds = 0;
        }) << Verdict::idle();
        QTest::newRow("negative threshold") << with([](Inputs& in) {
            in.settings.capture.idleSec = -5;
            in.idleSeconds = 0;
        }) << Verdict::idle();
        QTest::newRow("threshold NaN")
            << with([&](Inputs& in) { in.settings.capture.idleSec = nan; }) << Verdict::sample();
        QTest::newRow("idle time NaN")
            << with([&](Inputs& in) { in.idleSeconds = nan; }) << Verdict::sample();
    }
    void decides() {
        QFETCH(Inputs, inputs);
        QFETCH(Verdict, verdict);
        QCOMPARE(RewindGate::verdict(inputs), verdict);
    }

    void stopsStream_data() {
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<bool>("stops");

        QTest::newRow("paused") << Verdict::paused(now) << true;
        QTest::newRow("sample") << Verdict::sample() << false;
        QTest::newRow("off") << Verdict::off() << true;
        QTest::newRow("forbidden") << Verdict::forbidden() << true;
        QTest::newRow("locked") << Verdict::locked() << true;
        QTest::newRow("meeting") << Verdict::meeting() << true;
        QTest::newRow("idle keeps the stream up") << Verdict::idle() << false;
    }
    void stopsStream() {
        QFETCH(Verdict, verdict);
        QFETCH(bool, stops);
        QCOMPARE(verdict.stopsStream(), stops);
    }

    void pausesCompareByEnd() {
        QCOMPARE(Verdict::paused(now), Verdict::paused(now));
        QVERIFY(Verdict::paused(now) != Verdict::paused(now.addSecs(1)));
        // The same moment written in another offset is the same end.
        QCOMPARE(Verdict::paused(now), Verdict::paused(now.toOffsetFromUtc(3600)));
        QVERIFY(Verdict::paused(now) != Verdict::sample());
    }

    void distantFutureIsTheStoredValue() {
        QCOMPARE(RewindGate::distantFuture().toSecsSinceEpoch(), Q_INT64_C(64092211200));
        QCOMPARE(RewindGate::distantFuture().toString(Qt::ISODate),
                 QStringLiteral("4001-01-01T00:00:00Z"));
    }
};

QTEST_GUILESS_MAIN(TestRewindGate)
#include "TestRewindGate.moc"
