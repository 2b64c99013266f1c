#pragma once

#include "core/base/DeadlineReader.h"

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace razu::platform {

// What the system tells about a process that owns windows: the file it runs (/proc/PID/exe)
// and the Flatpak application it runs in (the app-flatpak-<id>-<n>.scope of its control
// group, else the sandbox's /proc/PID/root/.flatpak-info, else FLATPAK_ID in the environment
// it started with). A fact comes out known, absent (the process has none: no sandbox, a
// process gone meanwhile) or unreadable (refused on a live process, as for another user's or
// a non-dumpable one, or not read yet).
//
// A process's files are looked up in its own mount namespace, which it may have filled with
// a file system that never answers: they are read on a DeadlineReader, and the caller waits
// for them at most the deadline. Facts that came out known or absent are kept, so asking
// again reads nothing. Unreadable ones are provisional: a read still running at the deadline
// goes on, and its answer is taken when it comes; a refused read, or one that never began,
// is tried again when the process is asked about after a short delay that grows with each
// try. A process is told apart by its id and start time, and has at most one read under way:
// a process whose read never ends keeps its facts unreadable and holds one reading thread,
// however often it is asked about or shows its windows again, and holds up no one else's.
// One log line tells of a process whose facts stay unknown.
//
// What is kept of a process goes when its windows go, when it shows its first window again,
// or when its start time says the id now names another process.
//
// Only reads: nothing a process writes is run or followed anywhere but into these reads.
// Any thread.
class ProcessFacts {
public:
    struct Facts {
        std::optional<QString> executable;
        std::optional<QString> flatpakID;
        // The fact could not be read; its value is then absent.
        bool executableUnreadable = false;
        bool flatpakIDUnreadable = false;

        bool operator==(const Facts&) const = default;
    };

    using Clock = DeadlineReader::Clock;
    // The wait before a process whose facts stayed unreadable is read again, doubling with
    // each try up to the longest.
    static constexpr std::chrono::milliseconds firstRetry{250};
    static constexpr std::chrono::milliseconds longestRetry{30000};
    // How long a process's facts may stay unknown before the log tells of it.
    static constexpr std::chrono::milliseconds unknownForLog{2000};

    // procRoot: where the processes' folders are; tests give a folder of their own.
    // reader: the process's shared one when none is given.
    explicit ProcessFacts(QString procRoot = QStringLiteral("/proc"),
                          std::shared_ptr<DeadlineReader> reader = {},
                          std::chrono::milliseconds deadline = outsideReadDeadline);
    ~ProcessFacts();
    ProcessFacts(const ProcessFacts&) = delete;
    ProcessFacts& operator=(const ProcessFacts&) = delete;

    // The facts of a process: what is kept, else what a read gives by the deadline.
    Facts of(qint32 pid);
    // Keeps only the processes among live, and of those only the ones whose start time is
    // still the one they were read under.
    void prune(const QSet<qint32>& live);
    // Drops what is kept of a process, so the next asking reads it again (a read of the
    // same process still under way is waited for instead).
    void forget(qint32 pid);

    // Tells the listener of a process whose facts changed after its caller stopped waiting:
    // a late read came in, or a later try read what an earlier one could not. On the thread
    // that read them, outside any lock. Told while the returned handle is held.
    using Listener = std::function<void(qint32 pid)>;
    [[nodiscard]] std::shared_ptr<void> onLearned(Listener listener);

    // Reads the facts of a process on the calling thread, without a deadline or keeping them.
    static Facts read(const QString& procRoot, qint32 pid);
    // The start time of a process in clock ticks since boot; absent when unreadable. On the
    // calling thread: the kernel answers it from the process's own record, which nothing
    // the process does can hold up.
    static std::optional<quint64> startTime(const QString& procRoot, qint32 pid);
    // The Flatpak application named by a process's control groups (/proc/PID/cgroup): the
    // id of an app-flatpak-<id>-<n>.scope on any of its paths.
    static std::optional<QString> cgroupApplication(const QByteArray& cgroups);

    // One process as read, and the store's state, shared with the reads, which may outlive
    // the store.
    struct Record;
    struct Core;

private:
    const std::shared_ptr<Core> core_;
};

} // namespace razu::platform
