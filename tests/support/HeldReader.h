#pragma once

#include "core/base/DeadlineReader.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace razu::test {

// The reader with one of its reads held until the test lets it go, standing for a file that
// nobody answers for (a FUSE server that never replies, a network mount whose server is
// gone). Counts the reads it was given.
class HeldReader final : public DeadlineReader {
public:
    // held: which read, counted from 1, does not end. maxAbandoned: as for DeadlineReader.
    explicit HeldReader(int held, int maxAbandoned = 4)
        : DeadlineReader(maxAbandoned)
        , held_(held) {}
    ~HeldReader() override { release(); }

    Outcome start(std::function<void()> work, Clock::time_point deadline) override {
        if (++calls == held_) {
            const std::shared_future<void> wait = opened_;
            work = [wait, work = std::move(work)] {
                wait.wait();
                work();
            };
        }
        return DeadlineReader::start(std::move(work), deadline);
    }
    // The held read goes on.
    void release() {
        if (!released_.exchange(true)) open_.set_value();
    }

    std::atomic<int> calls = 0;

private:
    const int held_;
    std::promise<void> open_;
    std::shared_future<void> opened_ = open_.get_future().share();
    std::atomic<bool> released_ = false;
};

// The reader of a machine where every file comes late (a cold cache, I/O pressure at
// login): each read takes the delay more than it would.
class SlowReader final : public DeadlineReader {
public:
    explicit SlowReader(std::chrono::milliseconds delay)
        : delay_(delay) {}

    Outcome start(std::function<void()> work, Clock::time_point deadline) override {
        return DeadlineReader::start(
            [delay = delay_, work = std::move(work)] {
                std::this_thread::sleep_for(delay);
                work();
            },
            deadline);
    }

private:
    const std::chrono::milliseconds delay_;
};

} // namespace razu::test
