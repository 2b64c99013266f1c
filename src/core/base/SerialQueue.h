#pragma once

#include <QString>

#include <functional>
#include <memory>

class QThread;
class QObject;

namespace razu {

// A named thread with its own event loop that runs the work handed to it one piece at a
// time, in the order it was handed over. The owner of a piece of state gives it a queue
// and touches the state only from work on that queue.
class SerialQueue {
public:
    explicit SerialQueue(const QString& label);
    // Runs everything already queued, then stops the thread.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return label_; }

    // Queues work and returns at once.
    void async(std::function<void()> work) const;
    // Queues work and waits for it to have run. Must never be called from this queue.
    void sync(const std::function<void()>& work) const;
    // Runs work on this queue once the delay has passed.
    void after(double seconds, std::function<void()> work) const;
    // True when the caller runs on this queue's thread.
    bool isCurrent() const;

    // Convenience for results: runs fn on the queue and returns its value.
    template <typename F> auto syncValue(F&& fn) const -> decltype(fn()) {
        decltype(fn()) result{};
        sync([&] { result = fn(); });
        return result;
    }

private:
    QString label_;
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr; // lives in thread_, receives the queued calls
};

// Runs work on a thread of the shared pool once the delay has passed: the stand-in for
// the global queues' "after" (retry timers and similar one-shot work).
void runOnGlobalQueueAfter(double seconds, std::function<void()> work);
// Runs work on a thread of the shared pool.
void runOnGlobalQueue(std::function<void()> work);

} // namespace razu
