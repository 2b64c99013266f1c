#include "core/base/SerialQueue.h"

#include <QTest>
#include <QThread>

#include <atomic>

using namespace razu;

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

    void destructionRunsWhatWasQueued() {
        std::atomic<int> ran = 0;
        {
            SerialQueue queue(QStringLiteral("test.drain"));
            for (int i = 0; i < 50; ++i)
                queue.async([&ran] { ++ran; });
        }
        QCOMPARE(ran.load(), 50);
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

QTEST_GUILESS_MAIN(TestSerialQueue)
#include "TestSerialQueue.moc"
