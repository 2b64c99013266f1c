#include "core/base/DeadlineReader.h"

#include "core/base/Log.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <pthread.h>

namespace razu {
namespace {

struct Job {
    std::function<void()> work;
    bool started = false;
    bool done = false;
};

} // namespace

struct DeadlineReader::State {
    State(int maxAbandoned, QString name)
        : maxAbandoned(maxAbandoned)
        , name(std::move(name)) {}

    std::mutex mutex;
    std::condition_variable wake;     // a thread has work, or is to end
    std::condition_variable finished; // a read has ended
    std::deque<std::shared_ptr<Job>> queue;
    // The thread that takes the next reads (0: none) and the read it is in.
    unsigned long long active = 0;
    unsigned long long nextThread = 1;
    std::shared_ptr<Job> running;
    int abandoned = 0;
    const int maxAbandoned;
    const QString name;
    bool stopping = false;
    // Every thread is held: said once, and again only after one came back.
    bool exhaustionTold = false;

    // Takes reads while it is the active thread; given up on, it ends with its read unless
    // no thread is active by then, in which case it takes over. Holds the state, so it may
    // outlive the reader.
    static void serve(const std::shared_ptr<State>& state, unsigned long long id) {
        pthread_setname_np(pthread_self(), "razu-reader");
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->wake.wait(lock, [&] {
                return state->stopping || state->active != id || !state->queue.empty();
            });
            if (state->stopping || state->active != id) return;
            std::shared_ptr<Job> job = std::move(state->queue.front());
            state->queue.pop_front();
            job->started = true;
            state->running = job;
            lock.unlock();
            job->work();
            // What the work holds goes here, not on the caller's thread after a late answer.
            job->work = nullptr;
            lock.lock();
            job->done = true;
            state->finished.notify_all();
            if (state->active == id) {
                state->running.reset();
                continue;
            }
            --state->abandoned;
            state->exhaustionTold = false;
            if (state->active != 0 || state->stopping) return;
            state->active = id;
        }
    }

    // An active thread, started when there is none; false when none may be started.
    bool ensureThread(const std::shared_ptr<State>& self) {
        if (active != 0) return true;
        if (abandoned >= maxAbandoned) {
            if (!std::exchange(exhaustionTold, true))
                logLine(name + QStringLiteral(": %1 have not ended; every further one "
                                              "fails at once until one of them ends")
                                   .arg(abandoned));
            return false;
        }
        const unsigned long long id = nextThread++;
        try {
            std::thread(&State::serve, self, id).detach();
        } catch (const std::system_error&) {
            return false;
        }
        active = id;
        return true;
    }
};

DeadlineReader::DeadlineReader(int maxAbandoned, QString name)
    : state_(std::make_shared<State>(maxAbandoned, std::move(name))) {}

DeadlineReader::~DeadlineReader() {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
}

std::shared_ptr<DeadlineReader> DeadlineReader::shared() {
    static const std::shared_ptr<DeadlineReader> reader = std::make_shared<DeadlineReader>();
    return reader;
}

DeadlineReader::Outcome DeadlineReader::start(std::function<void()> work,
                                              Clock::time_point deadline) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.stopping || !s.ensureThread(state_)) return Outcome::notBegun;
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    s.queue.push_back(job);
    s.wake.notify_all();
    if (s.finished.wait_until(lock, deadline, [&job] { return job->done; })) return Outcome::ended;

    if (!job->started) {
        // Still waiting behind another read: it never runs.
        for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
            if (*it != job) continue;
            s.queue.erase(it);
            break;
        }
        return Outcome::notBegun;
    }
    if (s.running == job) {
        // Its thread is given up on; the reads after it go to another.
        s.running.reset();
        s.active = 0;
        ++s.abandoned;
        s.wake.notify_all();
        if (!s.queue.empty()) s.ensureThread(state_);
    }
    return Outcome::late;
}

int DeadlineReader::abandoned() const {
    std::lock_guard lock(state_->mutex);
    return state_->abandoned;
}

} // namespace razu
