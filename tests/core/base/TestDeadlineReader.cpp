#include "core/base/DeadlineReader.h"

#include "support/StderrCapture.h"

#include <QTest>

#include <atomic>
#include <future>

using namespace razu;
using namespace std::chrono_literals;
using razu::test::StderrCapture;

namespace {

// A read that does not end until the test lets it, standing for a file nobody answers for.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::function<int()> read(int value) const {
        const std::shared_future<void> wait = opened;
        return [wait, value] {
            wait.wait();
            return value;
        };
    }
};

DeadlineReader::Clock::time_point in(std::chrono::milliseconds timeout) {
    return DeadlineReader::Clock::now() + timeout;
}

} // namespace

class TestDeadlineReader : public QObject {
    Q_OBJECT
private slots:
    // A read that does not end costs its caller the deadline and no more, and holds up no
    // later read: they go to a fresh thread. The thread left behind takes reads again once
    // its own has ended.
    void aReadThatNeverEndsIsLeftBehind() {
        DeadlineReader reader;
        QCOMPARE(reader.read([] { return 7; }, in(10s)), std::optional<int>(7));

        // Deadlines long enough for a new thread to start the read on a loaded machine: a read
        // that has not begun by then is dropped, not left behind.
        Gate gate;
        QCOMPARE(reader.read(gate.read(1), in(1s)), std::nullopt);
        QCOMPARE(reader.abandoned(), 1);
        QCOMPARE(reader.read([] { return 8; }, in(10s)), std::optional<int>(8));

        gate.open.set_value();
        QTRY_COMPARE(reader.abandoned(), 0);
        QCOMPARE(reader.read([] { return 9; }, in(10s)), std::optional<int>(9));
    }

    // Threads stuck in reads are bounded: past the bound nothing runs and every read is
    // late at once, until one of them comes back. The log says so once, not at every read.
    void stuckThreadsAreBounded() {
        DeadlineReader reader(2);
        Gate first, second;
        QCOMPARE(reader.read(first.read(1), in(1s)), std::nullopt);
        QCOMPARE(reader.read(second.read(2), in(1s)), std::nullopt);
        QCOMPARE(reader.abandoned(), 2);

        StderrCapture log;
        std::atomic<bool> ran = false;
        // Far beyond the test's time: the answer comes at once or the test hangs.
        QVERIFY(!reader.run([&ran] { ran = true; }, in(24h)));
        QVERIFY(!reader.run([&ran] { ran = true; }, in(24h)));
        QVERIFY(!ran);
        QCOMPARE(log.finish().count(QStringLiteral("files: 2 have not ended")), 1);

        first.open.set_value();
        QTRY_COMPARE(reader.abandoned(), 1);
        QCOMPARE(reader.read([] { return 3; }, in(10s)), std::optional<int>(3));
        second.open.set_value();
        QTRY_COMPARE(reader.abandoned(), 0);
    }

    // What a late read gives goes nowhere, even when it comes after the caller has left; the
    // reader may go before its threads do.
    void aLateResultIsDropped() {
        Gate gate;
        auto reader = std::make_unique<DeadlineReader>();
        std::atomic<int> finished = 0;
        const std::shared_future<void> wait = gate.opened;
        QVERIFY(!reader->run(
            [wait, &finished] {
                wait.wait();
                ++finished;
            },
            in(1s)));
        reader.reset();
        gate.open.set_value();
        QTRY_COMPARE(finished.load(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDeadlineReader)
#include "TestDeadlineReader.moc"
