#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <optional>
#include <unordered_map>

namespace razu::platform {

// What the system tells about a process that owns windows: the file it runs
// (/proc/PID/exe) and the Flatpak application it runs in (the sandbox's
// /proc/PID/root/.flatpak-info, else FLATPAK_ID in the environment it started with). Read
// the first time a process is asked about and kept, so asking again reads nothing; what is
// kept of a process goes when its windows go, when it shows its first window again, or
// when its start time says the id now names another process.
//
// Only reads: nothing a process writes is run or followed anywhere but into these reads.
// Files that cannot be read (another user's process, a process gone meanwhile) leave the
// fact absent. Any thread.
class ProcessFacts {
public:
    struct Facts {
        std::optional<QString> executable;
        std::optional<QString> flatpakID;

        bool operator==(const Facts&) const = default;
    };

    // procRoot: where the processes' folders are; tests give a folder of their own.
    explicit ProcessFacts(QString procRoot = QStringLiteral("/proc"));

    // The facts of a process, read once and then kept.
    Facts of(qint32 pid);
    // Keeps only the processes among live, and of those only the ones whose start time is
    // still the one they were read under.
    void prune(const QSet<qint32>& live);
    // Drops what is kept of a process, so the next asking reads it again.
    void forget(qint32 pid);

    // Reads the facts of a process without keeping them.
    static Facts read(const QString& procRoot, qint32 pid);
    // The start time of a process in clock ticks since boot; absent when unreadable.
    static std::optional<quint64> startTime(const QString& procRoot, qint32 pid);

private:
    struct Entry {
        Facts facts;
        std::optional<quint64> startTime;
    };

    const QString root_;
    std::mutex mutex_;
    std::unordered_map<qint32, Entry> kept_;
};

} // namespace razu::platform
