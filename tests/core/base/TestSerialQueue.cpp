#include "core/base/SerialQueue.h"
#include "support/ChildScenario.h"

#include <QTest>
#include <QThread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

using namespace razu;
using namespace razu::test;

namespace {

void say(int n) {
    std::printf("%d\n", n);
    std::fflush(stdout);
}

int runScenario(const QString& name) {
    if (name == QLatin1String("queue outlives the application")) {
        int argc = 1;
        char program[] = "child";
        char* argv[] = {program, nullptr};
        auto* queue = new SerialQueue(QStringLiteral("test.outlives"));
        {
            QCoreApplication app(argc, argv);
            queue->async([] { say(1); });
        }
        // Qt delivers no events now; the queue's work does not depend on them.
        queue->async([] { say(2); });
        queue->sync([] { say(3); });
        queue->async([] { say(4); });
        delete queue;
        say(5);
        return 0;
    }
    return 2;
}

} // namespace

class TestSerialQueue : public QObject {
    Q_OBJECT
private slots:
    void runsInOrderOnItsOwnThread() {
        SerialQueue queue(QStringLiteral("test.queue"));
        QList<int> order;
        QThread* seen = nullptr;
        for (int i = 0; i < 100; ++i)
            queue.async([&order, i] { order.append(i); });
        queue.sync([&] { seen = QThread::currentThread(); });
        QCOMPARE(order.size(), 100);
        QVERIFY(std::is_sorted(order.begin(), order.end()));
        QVERIFY(seen != QThread::currentThread());
        QCOMPARE(seen->objectName(), QStringLiteral("test.queue"));
        QVERIFY(!queue.isCurrent());
        QVERIFY(queue.syncValue([&] { return queue.isCurrent(); }));
    }

    // Background work gives way to other programs but still runs while they keep the
    // processor busy: the normal policy at nice 10, not the idle policy. The caller's thread
    // and a normal queue keep the caller's priority.
    void aBackgroundQueueRunsAtALowButRealPriority() {
        const auto priority = [] {
            errno = 0;
            const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            return std::pair{sched_getscheduler(0), errno == 0 ? nice : -100};
        };
        const auto mine = priority();
        SerialQueue background(QStringLiteral("test.background"),
                               SerialQueue::Priority::background);
        SerialQueue normal(QStringLiteral("test.normal"));
        // The policy the program runs under (SCHED_OTHER unless started otherwise), never
        // the idle one; nice 10, or the program's own where it was started nicer.
        QCOMPARE(background.syncValue(priority), std::pair(mine.first, std::max(mine.second, 10)));
        QCOMPARE(normal.syncValue(priority), mine);
        QCOMPARE(priority(), mine);
        // Still in order.
        QList<int> order;
        for (int i = 0; i < 20; ++i)
            background.async([&order, i] { order.append(i); });
        background.sync([] {});
        QCOMPARE(order.size(), 20);
        QVERIFY(std::is_sorted(order.begin(), order.end()));
    }

    void destructionRunsWhatWasQueued() {
        std::atomic<int> ran = 0;
        {
            SerialQueue queue(QStringLiteral("test.drain"));
            for (int i = 0; i < 50; ++i)
                queue.async([&ran] { ++ran; });
        }
        QCOMPARE(ran.load(), 50);
    }

    void destroyedFromItsOwnWorkRunsTheRest() {
        std::atomic<int> ran = 0;
        auto* queue = new SerialQueue(QStringLiteral("test.self"));
        queue->async([queue, &ran] {
            queue->async([&ran] { ++ran; });
            queue->async([&ran] { ++ran; });
            delete queue;
        });
        QTRY_COMPARE(ran.load(), 2);
    }

    void outlivesTheApplication() {
        const ChildOutcome child =
            runChildScenario(QStringLiteral("queue outlives the application"));
        QVERIFY2(child.ended, "the process did not end");
        QVERIFY2(!child.crashed && child.exitCode == 0, child.err.constData());
        QCOMPARE(child.out, QByteArray("1\n2\n3\n4\n5\n"));
    }

    void afterWaitsAndHugeDelaysDoNotFireAtOnce() {
        SerialQueue queue(QStringLiteral("test.after"));
        std::atomic<bool> soon = false, never = false;
        queue.after(1e9, [&never] { never = true; }); // beyond what a timer can hold
        queue.after(0.01, [&soon] { soon = true; });
        QTRY_VERIFY(soon.load());
        queue.sync([] {});
        QVERIFY(!never.load());
    }
};

int main(int argc, char** argv) {
    if (isChildScenario(argc, argv)) return runScenario(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestSerialQueue test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestSerialQueue.moc"
