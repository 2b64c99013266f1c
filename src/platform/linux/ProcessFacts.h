#pragma once

#include "core/base/DeadlineReader.h"

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace razu::platform {

// What the system tells about a process that owns windows: the file it runs
// (/proc/PID/exe) and the Flatpak application it runs in (the app-flatpak-<id>-<n>.scope
// of its control group, else the sandbox's /proc/PID/root/.flatpak-info, else FLATPAK_ID in
// the environment it started with). Read the first time a process is asked about and kept,
// so asking again reads nothing; what is kept of a process goes when its windows go, when it
// shows its first window again, or when its start time says the id now names another
// process.
//
// A process's files are looked up in its own mount namespace, which it may have filled with
// a file system that never answers: every read runs on a DeadlineReader and is waited for at
// most the deadline per process. A fact comes out known, absent (the process has none:
// no sandbox, a process gone meanwhile) or unreadable (refused on a live process, as for
// another user's or a non-dumpable one, or not read by the deadline). An unreadable fact is
// kept as such for that process and start time: it is not read again.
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

    // procRoot: where the processes' folders are; tests give a folder of their own.
    // reader: the process's shared one when none is given.
    explicit ProcessFacts(QString procRoot = QStringLiteral("/proc"),
                          std::shared_ptr<DeadlineReader> reader = {},
                          std::chrono::milliseconds deadline = outsideReadDeadline);

    // The facts of a process, read once and then kept.
    Facts of(qint32 pid);
    // Keeps only the processes among live, and of those only the ones whose start time is
    // still the one they were read under (as far as it can be read by the deadline).
    void prune(const QSet<qint32>& live);
    // Drops what is kept of a process, so the next asking reads it again.
    void forget(qint32 pid);

    // Reads the facts of a process on the calling thread, without a deadline or keeping them.
    static Facts read(const QString& procRoot, qint32 pid);
    // The start time of a process in clock ticks since boot; absent when unreadable. On the
    // calling thread.
    static std::optional<quint64> startTime(const QString& procRoot, qint32 pid);
    // The Flatpak application named by a process's control groups (/proc/PID/cgroup): the
    // id of an app-flatpak-<id>-<n>.scope on any of its paths.
    static std::optional<QString> cgroupApplication(const QByteArray& cgroups);

private:
    struct Entry {
        Facts facts;
        std::optional<quint64> startTime;
    };

    const QString root_;
    const std::shared_ptr<DeadlineReader> reader_;
    const std::chrono::milliseconds deadline_;
    std::mutex mutex_;
    std::unordered_map<qint32, Entry> kept_;
};

} // namespace razu::platform
