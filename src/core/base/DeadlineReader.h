#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace razu {

// How long one read of what another process or a file system controls (a process's files,
// a desktop file) may keep its caller waiting.
inline constexpr std::chrono::milliseconds outsideReadDeadline{100};

// Runs reads that may never end on a thread of their own, and waits for each at most until
// its deadline. A file on a file system that stops answering (a FUSE server of another
// program, a network mount whose server is gone) holds the thread that opens it in the
// kernel, where it cannot be cancelled: a read still running at its deadline is given up
// on, goes on on that thread and has its result dropped, and the next reads go to a fresh
// thread. A thread given up on takes reads again once its own has ended. While
// `maxAbandoned` threads are still held, no thread is started and every read is late at once;
// the log says so once, and again only after a held thread came back.
//
// Any thread may call it, but never a read running on it.
class DeadlineReader {
public:
    using Clock = std::chrono::steady_clock;

    // name: what its work is, for the log.
    explicit DeadlineReader(int maxAbandoned = 4,
                            QString name = QStringLiteral("reads of other programs' files"));
    // Threads still in a read end when it does; an idle one ends now.
    virtual ~DeadlineReader();
    DeadlineReader(const DeadlineReader&) = delete;
    DeadlineReader& operator=(const DeadlineReader&) = delete;

    // The program's one reader.
    static std::shared_ptr<DeadlineReader> shared();

    // How a piece of work fared by its deadline: it ended; it began and goes on, on a thread
    // given up on; or it never began and never will (every thread was held, or it waited
    // behind another read until the deadline).
    enum class Outcome { ended, late, notBegun };

    // Runs work on the reader's thread and waits for it until the deadline.
    virtual Outcome start(std::function<void()> work, Clock::time_point deadline);
    // The same; true when the work ended by the deadline. False: it did not run, or it runs
    // on and whatever it writes is no one's.
    bool run(std::function<void()> work, Clock::time_point deadline) {
        return start(std::move(work), deadline) == Outcome::ended;
    }

    // The value work gives, when it gives it by the deadline.
    template <typename F>
    auto read(F work, Clock::time_point deadline) -> std::optional<std::invoke_result_t<F&>> {
        using Value = std::invoke_result_t<F&>;
        // Shared with the thread, which may still write it after a late answer.
        auto value = std::make_shared<std::optional<Value>>();
        if (!run([value, work = std::move(work)]() mutable { value->emplace(work()); }, deadline))
            return std::nullopt;
        return std::move(*value);
    }

    // Threads given up on whose read has not ended yet.
    int abandoned() const;

    struct State; // shared with the threads, which may outlive the reader

private:
    std::shared_ptr<State> state_;
};

} // namespace razu
