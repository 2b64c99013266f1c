#include "core/base/SerialQueue.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace razu {

SerialQueue::SerialQueue(const QString& label)
    : label_(label)
    , thread_(std::make_unique<QThread>()) {
    thread_->setObjectName(label);
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    thread_->start();
}

SerialQueue::~SerialQueue() {
    if (isCurrent()) {
        // Destroyed from its own work: the thread cannot wait for itself.
        // Let it wind down on its own and leave the thread object behind.
        thread_->quit();
        (void)thread_.release();
        return;
    }
    // The quit request queues behind the work already handed over, so that runs first.
    async([] { QThread::currentThread()->quit(); });
    thread_->wait();
    delete context_;
    context_ = nullptr;
}

void SerialQueue::async(std::function<void()> work) const {
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

void SerialQueue::sync(const std::function<void()>& work) const {
    Q_ASSERT_X(!isCurrent(), "SerialQueue::sync", "called from its own queue");
    QMetaObject::invokeMethod(
        context_, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void SerialQueue::after(double seconds, std::function<void()> work) const {
    // Timers take whole milliseconds as an int; longer delays wait as long as that allows.
    constexpr double longest = std::numeric_limits<int>::max();
    const int ms =
        seconds <= 0 ? 0 : static_cast<int>(std::min(std::ceil(seconds * 1000.0), longest));
    QObject* context = context_;
    async([context, ms, work = std::move(work)]() mutable {
        QTimer::singleShot(ms, context, std::move(work));
    });
}

bool SerialQueue::isCurrent() const {
    return QThread::currentThread() == thread_.get();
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
