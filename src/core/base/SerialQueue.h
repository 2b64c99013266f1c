#pragma once

#include <QString>

#include <functional>
#include <memory>

class QThread;

namespace razu {

// A named thread with its own event loop that runs the work handed to it one piece at a
// time, in the order it was handed over. The owner of a piece of state gives it a queue
// and touches the state only from work on that queue.
//
// The work is kept by the queue itself rather than posted as Qt events, so it runs (and
// the queue stops) also while or after the application object goes away, when Qt no
// longer delivers events: stopping never waits for something that cannot happen.
class SerialQueue {
public:
    enum class Priority {
        normal,
        // A low CPU priority that still gets its share of a busy processor (the normal
        // policy at nice 10 on Linux): other programs come first, yet the work goes on
        // while they keep every core busy. For work that may run late but must run.
        background,
    };

    explicit SerialQueue(const QString& label, Priority priority = Priority::normal);
    // Runs everything already queued, then stops the thread. Work still waiting for its
    // delay (after) is dropped.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return label_; }

    // Queues work and returns at once.
    void async(std::function<void()> work) const;
    // Queues work and waits for it to have run. Must never be called from this queue.
    void sync(const std::function<void()>& work) const;
    // Runs work on this queue once the delay has passed (while the application runs).
    void after(double seconds, std::function<void()> work) const;
    // True when the caller runs on this queue's thread.
    bool isCurrent() const;

    // Convenience for results: runs fn on the queue and returns its value.
    template <typename F> auto syncValue(F&& fn) const -> decltype(fn()) {
        decltype(fn()) result{};
        sync([&] { result = fn(); });
        return result;
    }

    struct State; // shared with the thread, which may outlive this object

private:
    QString label_;
    std::shared_ptr<State> state_;
    QThread* thread_ = nullptr;
};

// Waits until every serial queue has run the work handed to it so far (work that it
// queues meanwhile may still be waiting). The application's teardown calls it on the main
// thread before it closes the main queue, so that captures handed over before quitting
// reach the disk. Work on a serial queue must therefore never wait for the main thread.
void drainSerialQueues();

// Runs work on a thread of the shared pool once the delay has passed: the stand-in for
// the global queues' "after" (retry timers and similar one-shot work).
void runOnGlobalQueueAfter(double seconds, std::function<void()> work);
// Runs work on a thread of the shared pool.
void runOnGlobalQueue(std::function<void()> work);

} // namespace razu
