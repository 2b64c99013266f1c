#pragma once

#include "core/base/DeadlineReader.h"

#include <atomic>
#include <future>

namespace razu::test {

// The reader with one of its reads held until the test lets it go, standing for a file that
// nobody answers for (a FUSE server that never replies, a network mount whose server is
// gone). Counts the reads it was given.
class HeldReader final : public DeadlineReader {
public:
    // held: which read, counted from 1, does not end.
    explicit HeldReader(int held)
        : held_(held) {}
    ~HeldReader() override { release(); }

    bool run(std::function<void()> work, Clock::time_point deadline) override {
        if (++calls == held_) {
            const std::shared_future<void> wait = opened_;
            work = [wait, work = std::move(work)] {
                wait.wait();
                work();
            };
        }
        return DeadlineReader::run(std::move(work), deadline);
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

} // namespace razu::test
