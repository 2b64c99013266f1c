#include "core/voice/MeetingDecodeQueue.h"

#include <QTest>

using namespace razu;

namespace {

using Step = MeetingDecodeQueue::Step;
const ChunkWindow A{0, 480000};
const ChunkWindow B{464000, 944000};
const ChunkWindow C{928000, 1408000};

Step decode(ChunkWindow window) {
    return MeetingDecodeQueue::Decode{window};
}
Step idle(qsizetype dropped) {
    return MeetingDecodeQueue::Idle{dropped};
}
const Step busy = MeetingDecodeQueue::Busy{};

} // namespace

class TestMeetingDecodeQueue : public QObject {
    Q_OBJECT
private slots:
    void emptyQueueIsIdle() {
        for (bool canDecode : {true, false}) {
            MeetingDecodeQueue queue;
            QVERIFY(queue.pump(canDecode) == idle(0));
            QVERIFY(!queue.isBusy());
            QVERIFY(queue == MeetingDecodeQueue());
        }
    }

    void oneAtATimeOldestFirst() {
        MeetingDecodeQueue queue;
        queue.enqueue(A);
        queue.enqueue(B);
        QVERIFY(queue.pump(true) == decode(A));
        // In flight: nothing else is handed out, and nothing is dropped either.
        QVERIFY(queue.pump(true) == busy);
        QVERIFY(queue.pump(false) == busy);
        QCOMPARE(queue.pending(), QList<ChunkWindow>{B});
        QVERIFY(queue.isBusy());

        queue.finished();
        QVERIFY(queue.pump(true) == decode(B));
        QVERIFY(queue.isBusy()); // in flight, nothing waiting
        queue.finished();
        QVERIFY(!queue.isBusy());
        QVERIFY(queue.pump(true) == idle(0));
    }

    void backlogDroppedTogether() {
        MeetingDecodeQueue queue;
        queue.enqueue(A);
        queue.enqueue(B);
        queue.enqueue(C);
        QVERIFY(queue.isBusy()); // waiting, nothing in flight
        QVERIFY(queue.pump(false) == idle(3));
        QVERIFY(queue.pending().isEmpty());
        QVERIFY(!queue.isBusy());
        QVERIFY(queue.pump(false) == idle(0));
    }

    void backlogDroppedOnlyAfterTheDecodeEnds() {
        MeetingDecodeQueue queue;
        queue.enqueue(A);
        QVERIFY(queue.pump(true) == decode(A));
        queue.enqueue(B);
        queue.enqueue(C);
        QVERIFY(queue.pump(false) == busy);
        QCOMPARE(queue.pending().size(), 2);
        queue.finished();
        QVERIFY(queue.pump(false) == idle(2));
        // A dropped window does not come back.
        QVERIFY(queue.pump(true) == idle(0));
    }

    void finishedOnAFreeQueueChangesNothing() {
        MeetingDecodeQueue queue;
        queue.enqueue(A);
        const MeetingDecodeQueue before = queue;
        queue.finished();
        QVERIFY(queue == before);
        QVERIFY(queue.pump(true) == decode(A));
    }
};

QTEST_APPLESS_MAIN(TestMeetingDecodeQueue)
#include "TestMeetingDecodeQueue.moc"
