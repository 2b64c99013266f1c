#include "core/base/MainQueue.h"

#include "core/base/SerialQueue.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include <map>

namespace razu {
namespace {

// The work waits here rather than inside Qt's posted events, which carry only its number.
// Qt destroys the events it will no longer deliver while it holds its own lock, late in
// the application's destruction; if one of them held the last reference to an object
// whose destructor stops a queue, the process would hang there.
struct MainWork {
    QMutex mutex;
    std::map<quint64, std::function<void()>> waiting;
    quint64 lastNumber = 0;
    QCoreApplication* app = nullptr; // the application running the work; none once closed
};

MainWork& mainWork() {
    static auto* work = new MainWork; // in use by other threads until the process ends
    return *work;
}

void runMainWork(quint64 number) {
    MainWork& m = mainWork();
    std::function<void()> work;
    {
        QMutexLocker lock(&m.mutex);
        const auto it = m.waiting.find(number);
        if (it == m.waiting.end()) return;
        work = std::move(it->second);
        m.waiting.erase(it);
    }
    work();
}

// Runs first in the application's destructor, while it still delivers events. The serial
// queues finish what they were handed (what they post here still joins the waiting work),
// then the main queue closes.
void closeMainQueue() {
    drainSerialQueues();
    MainWork& m = mainWork();
    std::map<quint64, std::function<void()>> dropped;
    {
        QMutexLocker lock(&m.mutex);
        dropped.swap(m.waiting);
        m.app = nullptr;
    }
    dropped.clear(); // outside the lock: destructors may queue more (dropped at once)
}

void openMainQueue() {
    {
        MainWork& m = mainWork();
        QMutexLocker lock(&m.mutex);
        m.app = QCoreApplication::instance();
    }
    qAddPostRoutine(closeMainQueue);
}

} // namespace

// Every application object, also one made after an earlier one was destroyed, opens the
// main queue when it is constructed.
Q_COREAPP_STARTUP_FUNCTION(openMainQueue)

void onMain(std::function<void()> work) {
    MainWork& m = mainWork();
    {
        QMutexLocker lock(&m.mutex);
        if (m.app) {
            const quint64 number = ++m.lastNumber;
            m.waiting.emplace(number, std::move(work));
            // Posted under the lock, so the application cannot be closed and destroyed
            // between looking at it and posting to it.
            QMetaObject::invokeMethod(
                m.app, [number] { runMainWork(number); }, Qt::QueuedConnection);
            return;
        }
    }
    // Closed: work is destroyed here, outside the lock.
}

void onMainNow(std::function<void()> work) {
    if (isMainThread())
        work();
    else
        onMain(std::move(work));
}

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace razu
