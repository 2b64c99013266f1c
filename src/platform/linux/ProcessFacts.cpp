#include "platform/linux/ProcessFacts.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace razu::platform {
namespace {

// An environment or a sandbox's description is far smaller than this; a larger one is cut.
constexpr qint64 maxRead = 1024 * 1024;

struct Read {
    std::optional<QByteArray> data;
    int error = 0; // why there is none
};

// Reads a regular file (the files of /proc are), without following a link at its end and
// without waiting on anything else put where the file should be (a pipe).
Read readSmall(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return Read{std::nullopt, errno};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Read{std::nullopt, ENOENT};
    }
    QByteArray data;
    char buffer[16384];
    int error = 0;
    while (data.size() < maxRead) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        data.append(buffer, n);
    }
    ::close(fd);
    // /proc refuses some reads only at read(), after the open.
    if (error && data.isEmpty()) return Read{std::nullopt, error};
    return Read{data.left(maxRead), 0};
}

// Refused rather than missing: the process is there, the reader may not look.
bool refused(int error) {
    return error == EACCES || error == EPERM;
}

QByteArray processPath(const QString& procRoot, qint32 pid, const char* name) {
    return QFile::encodeName(procRoot) + '/' + QByteArray::number(pid) + '/' + name;
}

// An application id: letters, digits, "_", "-" and "." (reverse-DNS), at most 255.
std::optional<QString> applicationID(const QByteArray& value) {
    const QByteArray trimmed = value.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 255) return std::nullopt;
    for (const char c : trimmed) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) return std::nullopt;
    }
    return QString::fromLatin1(trimmed);
}

// The application's name in a sandbox's .flatpak-info: "name" of the [Application] group.
std::optional<QString> sandboxApplication(const QByteArray& info) {
    bool inApplication = false;
    for (const QByteArray& raw : info.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inApplication = line == "[Application]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inApplication && equals > 0 && line.left(equals).trimmed() == "name")
            return applicationID(line.mid(equals + 1));
    }
    return std::nullopt;
}

struct Executable {
    std::optional<QString> path;
    bool unreadable = false;
};

Executable readExecutable(const QString& procRoot, qint32 pid) {
    char target[PATH_MAX];
    const ssize_t length =
        ::readlink(processPath(procRoot, pid, "exe").constData(), target, sizeof target - 1);
    if (length <= 0) return Executable{std::nullopt, length < 0 && refused(errno)};
    QString path = QFile::decodeName(QByteArray(target, length));
    // A program replaced on disk while it runs is still that program.
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted)) path.chop(deleted.size());
    if (!path.startsWith(QLatin1Char('/'))) return {};
    return Executable{path, false};
}

// What the sandbox itself says: its description in the root the process sees, else the
// variable its launcher set. Unreadable when a source was refused and none named an id.
Executable readSandbox(const QString& procRoot, qint32 pid) {
    bool unreadable = false;
    const Read info = readSmall(processPath(procRoot, pid, "root/.flatpak-info"));
    if (info.data) {
        if (auto id = sandboxApplication(*info.data)) return Executable{std::move(id), false};
    } else {
        unreadable = refused(info.error);
    }
    const Read environment = readSmall(processPath(procRoot, pid, "environ"));
    if (!environment.data)
        return Executable{std::nullopt, unreadable || refused(environment.error)};
    std::optional<QString> id;
    for (const QByteArray& variable : environment.data->split('\0')) {
        if (variable.startsWith("FLATPAK_ID=")) id = applicationID(variable.mid(11));
    }
    return Executable{std::move(id), unreadable && !id};
}

std::optional<QString> readCgroupApplication(const QString& procRoot, qint32 pid) {
    const Read cgroups = readSmall(processPath(procRoot, pid, "cgroup"));
    return cgroups.data ? ProcessFacts::cgroupApplication(*cgroups.data) : std::nullopt;
}

// How far one process's reading got; shared with the reader's thread, which may go on after
// the deadline.
struct Progress {
    std::mutex mutex;
    bool started = false;
    std::optional<quint64> startTime;
    ProcessFacts::Facts facts;
    bool executableRead = false;
    bool flatpakRead = false;
};

} // namespace

ProcessFacts::ProcessFacts(QString procRoot, std::shared_ptr<DeadlineReader> reader,
                           std::chrono::milliseconds deadline)
    : root_(std::move(procRoot))
    , reader_(reader ? std::move(reader) : DeadlineReader::shared())
    , deadline_(deadline) {}

std::optional<QString> ProcessFacts::cgroupApplication(const QByteArray& cgroups) {
    const QByteArray prefix = "app-flatpak-";
    const QByteArray suffix = ".scope";
    for (const QByteArray& line : cgroups.split('\n')) {
        // hierarchy:controllers:path
        const qsizetype colon = line.indexOf(':', line.indexOf(':') + 1);
        if (colon < 0) continue;
        for (const QByteArray& unit : line.mid(colon + 1).split('/')) {
            if (!unit.startsWith(prefix) || !unit.endsWith(suffix)) continue;
            // <id>-<number>: the id may hold "-" itself, the number does not.
            const QByteArray middle =
                unit.mid(prefix.size(), unit.size() - prefix.size() - suffix.size());
            const qsizetype dash = middle.lastIndexOf('-');
            if (dash <= 0 || dash + 1 == middle.size()) continue;
            const QByteArray number = middle.mid(dash + 1);
            if (!std::all_of(number.begin(), number.end(),
                             [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            if (auto id = applicationID(middle.left(dash))) return id;
        }
    }
    return std::nullopt;
}

ProcessFacts::Facts ProcessFacts::read(const QString& procRoot, qint32 pid) {
    Facts facts;
    if (pid <= 0) return facts;
    const Executable executable = readExecutable(procRoot, pid);
    facts.executable = executable.path;
    facts.executableUnreadable = executable.unreadable;
    facts.flatpakID = readCgroupApplication(procRoot, pid);
    if (!facts.flatpakID) {
        const Executable sandbox = readSandbox(procRoot, pid);
        facts.flatpakID = sandbox.path;
        facts.flatpakIDUnreadable = sandbox.unreadable;
    }
    return facts;
}

std::optional<quint64> ProcessFacts::startTime(const QString& procRoot, qint32 pid) {
    if (pid <= 0) return std::nullopt;
    const std::optional<QByteArray> stat = readSmall(processPath(procRoot, pid, "stat")).data;
    if (!stat) return std::nullopt;
    // The command name in parentheses may hold anything; the fields follow its last ")".
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = stat->mid(close + 1).simplified().split(' ');
    // Field 22 of the line; the first after the name is field 3.
    if (fields.size() < 20) return std::nullopt;
    bool ok = false;
    const quint64 ticks = fields.at(19).toULongLong(&ok);
    return ok ? std::optional<quint64>(ticks) : std::nullopt;
}

ProcessFacts::Facts ProcessFacts::of(qint32 pid) {
    {
        std::lock_guard lock(mutex_);
        if (const auto it = kept_.find(pid); it != kept_.end()) return it->second.facts;
    }
    if (pid <= 0) return {};

    // What no process can hold up is read first, its sandbox's description (in the
    // process's own file system) on its own: what was read by the deadline counts.
    const auto progress = std::make_shared<Progress>();
    const auto deadline = DeadlineReader::Clock::now() + deadline_;
    const bool first = reader_->run(
        [progress, root = root_, pid] {
            {
                std::lock_guard lock(progress->mutex);
                progress->started = true;
            }
            const std::optional<quint64> started = startTime(root, pid);
            const Executable executable = readExecutable(root, pid);
            std::optional<QString> flatpak = readCgroupApplication(root, pid);
            std::lock_guard lock(progress->mutex);
            progress->startTime = started;
            progress->facts.executable = executable.path;
            progress->facts.executableUnreadable = executable.unreadable;
            progress->executableRead = true;
            if (flatpak) {
                progress->facts.flatpakID = std::move(flatpak);
                progress->flatpakRead = true;
            }
        },
        deadline);
    bool sandboxNeeded = false;
    {
        std::lock_guard lock(progress->mutex);
        sandboxNeeded = first && !progress->flatpakRead;
    }
    if (sandboxNeeded) {
        reader_->run(
            [progress, root = root_, pid] {
                Executable sandbox = readSandbox(root, pid);
                std::lock_guard lock(progress->mutex);
                progress->facts.flatpakID = std::move(sandbox.path);
                progress->facts.flatpakIDUnreadable = sandbox.unreadable;
                progress->flatpakRead = true;
            },
            deadline);
    }

    Entry entry;
    {
        std::lock_guard lock(progress->mutex);
        entry.facts = progress->facts;
        entry.startTime = progress->startTime;
        if (!progress->executableRead) {
            entry.facts.executable.reset();
            entry.facts.executableUnreadable = true;
        }
        if (!progress->flatpakRead) {
            entry.facts.flatpakID.reset();
            entry.facts.flatpakIDUnreadable = true;
        }
        // Never begun (every reading thread is held by a read that does not end): asked
        // again next time, which costs nothing while that lasts.
        if (!progress->started) return entry.facts;
    }
    std::lock_guard lock(mutex_);
    return kept_.try_emplace(pid, std::move(entry)).first->second.facts;
}

void ProcessFacts::prune(const QSet<qint32>& live) {
    std::vector<std::pair<qint32, quint64>> check;
    {
        std::lock_guard lock(mutex_);
        for (auto it = kept_.begin(); it != kept_.end();) {
            if (!live.contains(it->first)) {
                it = kept_.erase(it);
                continue;
            }
            // Without a start time nothing tells a new process under the same id: the entry
            // stays while the id owns windows.
            if (it->second.startTime) check.emplace_back(it->first, *it->second.startTime);
            ++it;
        }
    }
    if (check.empty()) return;

    struct Times {
        std::mutex mutex;
        std::vector<std::optional<std::optional<quint64>>> read;
    };
    const auto times = std::make_shared<Times>();
    times->read.resize(check.size());
    std::vector<qint32> pids;
    for (const auto& [pid, started] : check)
        pids.push_back(pid);
    reader_->run(
        [times, pids, root = root_] {
            for (std::size_t i = 0; i < pids.size(); ++i) {
                const std::optional<quint64> started = startTime(root, pids[i]);
                std::lock_guard lock(times->mutex);
                times->read[i] = started;
            }
        },
        DeadlineReader::Clock::now() + deadline_);

    std::lock_guard timesLock(times->mutex);
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < check.size(); ++i) {
        // Not read by the deadline: kept as it was.
        if (!times->read[i] || *times->read[i] == check[i].second) continue;
        if (const auto it = kept_.find(check[i].first);
            it != kept_.end() && it->second.startTime == check[i].second)
            kept_.erase(it);
    }
}

void ProcessFacts::forget(qint32 pid) {
    std::lock_guard lock(mutex_);
    kept_.erase(pid);
}

} // namespace razu::platform
