#include "core/base/SerialQueue.h"

#include <QAbstractEventDispatcher>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

namespace razu {

struct SerialQueue::State {
    QMutex mutex;
    QWaitCondition changed; // the thread started, or a piece of sync work ran
    std::deque<std::function<void()>> work;
    bool started = false;
    bool stopping = false;
    // Set while the thread runs.
    QAbstractEventDispatcher* dispatcher = nullptr;
    QObject* context = nullptr; // hosts the timers of after
    QThread* thread = nullptr;
};

namespace {

// Every queue alive, for drainSerialQueues.
struct Registry {
    QMutex mutex;
    std::vector<std::weak_ptr<SerialQueue::State>> queues;
};

Registry& registry() {
    static auto* registry = new Registry; // used by queues that outlive static destruction
    return *registry;
}

void enroll(const std::shared_ptr<SerialQueue::State>& state) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    std::erase_if(r.queues, [](const auto& queue) { return queue.expired(); });
    r.queues.push_back(state);
}

// Runs the queued work itself, in order, and lets the thread's event dispatcher handle
// timers between pieces of work and while there is none. Qt refuses to deliver events
// once the application object is going away; work run this way still runs then.
class QueueThread final : public QThread {
public:
    QueueThread(std::shared_ptr<SerialQueue::State> state, SerialQueue::Priority priority)
        : state_(std::move(state))
        , priority_(priority) {}

protected:
    void run() override {
        // A thread's nice value is its own on Linux: this lowers this thread alone (and the
        // threads it starts from now on). A program already started nicer keeps its value:
        // the queue never runs above the rest of the program. Should lowering fail, the work
        // runs at the program's priority, which is only less polite.
        if (priority_ == SerialQueue::Priority::background) {
            const auto self = static_cast<id_t>(gettid());
            errno = 0;
            const int nice = getpriority(PRIO_PROCESS, self);
            if (errno == 0 && nice < backgroundNice)
                setpriority(PRIO_PROCESS, self, backgroundNice);
        }
        SerialQueue::State& s = *state_;
        QAbstractEventDispatcher* dispatcher = eventDispatcher();
        QObject context;
        {
            QMutexLocker lock(&s.mutex);
            s.dispatcher = dispatcher;
            s.context = &context;
            s.thread = this;
            s.started = true;
            s.changed.wakeAll();
        }
        for (;;) {
            std::function<void()> work;
            {
                QMutexLocker lock(&s.mutex);
                if (!s.work.empty()) {
                    work = std::move(s.work.front());
                    s.work.pop_front();
                } else if (s.stopping) {
                    s.dispatcher = nullptr;
                    s.context = nullptr;
                    s.thread = nullptr;
                    break;
                }
            }
            if (work) {
                work();
                work = nullptr; // what the work captured goes away on this thread too
                dispatcher->processEvents(QEventLoop::AllEvents);
            } else {
                // Returns for a timer, an event, or a wake-up from async or the destructor.
                dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
    }

private:
    static constexpr int backgroundNice = 10;

    std::shared_ptr<SerialQueue::State> state_;
    SerialQueue::Priority priority_;
};

} // namespace

SerialQueue::SerialQueue(const QString& label, Priority priority)
    : label_(label)
    , state_(std::make_shared<State>()) {
    enroll(state_);
    thread_ = new QueueThread(state_, priority);
    thread_->setObjectName(label);
    thread_->start();
    // Wait for the dispatcher that async wakes.
    QMutexLocker lock(&state_->mutex);
    while (!state_->started)
        state_->changed.wait(&state_->mutex);
}

// The dispatcher is woken with the lock held: the thread lets go of it under the same
// lock before it ends, so it is still there.

SerialQueue::~SerialQueue() {
    {
        QMutexLocker lock(&state_->mutex);
        state_->stopping = true;
        if (state_->dispatcher) state_->dispatcher->wakeUp();
    }
    if (isCurrent()) {
        // Destroyed from its own work: the thread cannot wait for itself. It runs what is
        // left once that work returns, then ends; the thread object goes when it has.
        QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
        return;
    }
    thread_->wait();
    delete thread_;
}

void SerialQueue::async(std::function<void()> work) const {
    QMutexLocker lock(&state_->mutex);
    state_->work.push_back(std::move(work));
    if (state_->dispatcher) state_->dispatcher->wakeUp();
}

void SerialQueue::sync(const std::function<void()>& work) const {
    Q_ASSERT_X(!isCurrent(), "SerialQueue::sync", "called from its own queue");
    State* s = state_.get();
    bool done = false;
    async([s, &work, &done] {
        work();
        QMutexLocker lock(&s->mutex);
        done = true;
        s->changed.wakeAll();
    });
    QMutexLocker lock(&s->mutex);
    while (!done)
        s->changed.wait(&s->mutex);
}

void SerialQueue::after(double seconds, std::function<void()> work) const {
    // Timers take whole milliseconds as an int; longer delays wait as long as that allows.
    constexpr double longest = std::numeric_limits<int>::max();
    const int ms =
        seconds <= 0 ? 0 : static_cast<int>(std::min(std::ceil(seconds * 1000.0), longest));
    State* s = state_.get();
    async([s, ms, work = std::move(work)]() mutable {
        // Runs on the queue's thread, where the context lives until the thread ends.
        QTimer::singleShot(ms, s->context, std::move(work));
    });
}

bool SerialQueue::isCurrent() const {
    return QThread::currentThread() == thread_;
}

void drainSerialQueues() {
    std::vector<std::shared_ptr<SerialQueue::State>> queues;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        for (const auto& queue : r.queues)
            if (auto state = queue.lock()) queues.push_back(std::move(state));
    }
    for (const auto& state : queues) {
        SerialQueue::State* s = state.get();
        QMutexLocker lock(&s->mutex);
        // A queue whose thread has ended has nothing left to run.
        if (!s->dispatcher || QThread::currentThread() == s->thread) continue;
        bool reached = false;
        s->work.push_back([s, &reached] {
            QMutexLocker lock(&s->mutex);
            reached = true;
            s->changed.wakeAll();
        });
        s->dispatcher->wakeUp();
        while (!reached)
            s->changed.wait(&s->mutex);
    }
}

namespace {
SerialQueue& timerQueue() {
    // Hosts the timers of the global queues; the work itself runs on the pool.
    static SerialQueue* queue = new SerialQueue(QStringLiteral("brisquel.razu.timers"));
    return *queue;
}
} // namespace

void runOnGlobalQueue(std::function<void()> work) {
    QThreadPool::globalInstance()->start(std::move(work));
}

void runOnGlobalQueueAfter(double seconds, std::function<void()> work) {
    timerQueue().after(seconds,
                       [work = std::move(work)]() mutable { runOnGlobalQueue(std::move(work)); });
}

} // namespace razu
