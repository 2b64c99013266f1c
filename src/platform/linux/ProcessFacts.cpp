#include "platform/linux/ProcessFacts.h"

#include "core/base/Log.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <unordered_map>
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

// A fact still unknown after a read: not read by the deadline, refused, or never read.
bool unknown(const ProcessFacts::Facts& facts) {
    return facts.executableUnreadable || facts.flatpakIDUnreadable;
}

ProcessFacts::Facts nothingKnown() {
    ProcessFacts::Facts facts;
    facts.executableUnreadable = true;
    facts.flatpakIDUnreadable = true;
    return facts;
}

} // namespace

// One process as it was read: its id and start time, and what is known of it.
struct ProcessFacts::Record {
    Record(qint32 pid, std::optional<quint64> startTime, ProcessFacts::Clock::time_point now)
        : pid(pid)
        , startTime(startTime)
        , firstAsked(now) {}

    const qint32 pid;
    const std::optional<quint64> startTime;
    ProcessFacts::Facts facts = nothingKnown();
    // A read runs for it (perhaps past its deadline, perhaps for good).
    bool reading = false;
    ProcessFacts::Clock::time_point readDeadline;
    // When an unknown fact may be read again, and the wait after that.
    ProcessFacts::Clock::time_point nextRead;
    ProcessFacts::Clock::duration retryDelay = ProcessFacts::firstRetry;
    const ProcessFacts::Clock::time_point firstAsked;
    // Why the facts are unknown, for the one log line about it.
    QString why = QStringLiteral("it was not read yet");
    bool logged = false;

    bool settled() const { return !unknown(facts); }
};

struct ProcessFacts::Core {
    Core(QString root, std::shared_ptr<DeadlineReader> reader, std::chrono::milliseconds deadline)
        : root(std::move(root))
        , reader(std::move(reader))
        , deadline(deadline) {}

    using Key = std::pair<qint32, std::optional<quint64>>;

    const QString root;
    const std::shared_ptr<DeadlineReader> reader;
    const std::chrono::milliseconds deadline;

    std::mutex mutex;
    std::condition_variable readEnded;
    // What is known of the processes with windows.
    std::unordered_map<qint32, std::shared_ptr<Record>> kept;
    // Every process with a read under way, kept or not, so that no second read of it begins.
    std::map<Key, std::shared_ptr<Record>> reading;
    std::vector<std::weak_ptr<Listener>> listeners;

    // After a try that left a fact unknown: the next one waits longer. Mutex held.
    static void retryLater(Record& record, Clock::time_point now, QString why) {
        record.nextRead = now + record.retryDelay;
        record.retryDelay = std::min<Clock::duration>(record.retryDelay * 2, longestRetry);
        record.why = std::move(why);
    }

    // One line when a process's facts have stayed unknown for a while. Mutex held.
    static void tellIfStillUnknown(Record& record, Clock::time_point now) {
        if (record.logged || record.settled() || now - record.firstAsked < unknownForLog) return;
        record.logged = true;
        logLine(QStringLiteral("what process %1 runs is still unknown (%2); its windows count as "
                               "excluded while it is")
                    .arg(record.pid)
                    .arg(record.why));
    }

    void tell(qint32 pid) {
        std::vector<std::shared_ptr<Listener>> told;
        {
            std::lock_guard lock(mutex);
            for (auto it = listeners.begin(); it != listeners.end();) {
                if (auto listener = it->lock()) {
                    told.push_back(std::move(listener));
                    ++it;
                } else {
                    it = listeners.erase(it);
                }
            }
        }
        for (const auto& listener : told)
            (*listener)(pid);
    }

    // Reads a process's facts on the calling (reader's) thread, the sandbox's files (in the
    // process's own mount namespace, where a file system may never answer) last, making
    // each fact known as soon as it is read.
    static void readInto(const std::shared_ptr<Core>& core, const std::shared_ptr<Record>& record) {
        const Facts before = [&] {
            std::lock_guard lock(core->mutex);
            return record->facts;
        }();
        const Executable executable = readExecutable(core->root, record->pid);
        std::optional<QString> flatpak = readCgroupApplication(core->root, record->pid);
        {
            std::lock_guard lock(core->mutex);
            record->facts.executable = executable.path;
            record->facts.executableUnreadable = executable.unreadable;
            if (flatpak) {
                record->facts.flatpakID = flatpak;
                record->facts.flatpakIDUnreadable = false;
            }
        }
        if (!flatpak) {
            Executable sandbox = readSandbox(core->root, record->pid);
            std::lock_guard lock(core->mutex);
            record->facts.flatpakID = std::move(sandbox.path);
            record->facts.flatpakIDUnreadable = sandbox.unreadable;
        }

        bool learned = false;
        {
            std::lock_guard lock(core->mutex);
            const Clock::time_point now = Clock::now();
            record->reading = false;
            const Key key{record->pid, record->startTime};
            if (const auto it = core->reading.find(key);
                it != core->reading.end() && it->second == record)
                core->reading.erase(it);
            if (!record->settled()) {
                retryLater(*record, now, QStringLiteral("reading its files was refused"));
                tellIfStillUnknown(*record, now);
            }
            // Its caller has gone on with what it had by the deadline; the windows of a
            // process that is kept are placed again with what came since.
            const auto kept = core->kept.find(record->pid);
            learned = now >= record->readDeadline && record->facts != before &&
                      kept != core->kept.end() && kept->second == record;
        }
        core->readEnded.notify_all();
        if (learned) core->tell(record->pid);
    }
};

ProcessFacts::ProcessFacts(QString procRoot, std::shared_ptr<DeadlineReader> reader,
                           std::chrono::milliseconds deadline)
    : core_(std::make_shared<Core>(
          std::move(procRoot), reader ? std::move(reader) : DeadlineReader::shared(), deadline)) {}

ProcessFacts::~ProcessFacts() = default;

std::shared_ptr<void> ProcessFacts::onLearned(Listener listener) {
    auto held = std::make_shared<Listener>(std::move(listener));
    std::lock_guard lock(core_->mutex);
    core_->listeners.push_back(held);
    return held;
}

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
    if (pid <= 0) return {};
    Core& core = *core_;
    std::shared_ptr<Record> record;
    {
        std::lock_guard lock(core.mutex);
        if (const auto it = core.kept.find(pid); it != core.kept.end()) {
            if (it->second->settled()) return it->second->facts;
            record = it->second;
        }
    }

    const std::optional<quint64> started = startTime(core.root, pid);
    std::unique_lock lock(core.mutex);
    const Clock::time_point now = Clock::now();
    // The id may name another process by now.
    if (record && record->startTime != started) {
        core.kept.erase(pid);
        record.reset();
    }
    if (!record) {
        if (const auto it = core.reading.find({pid, started}); it != core.reading.end())
            record = it->second;
        else
            record = std::make_shared<Record>(pid, started, now);
        core.kept.insert_or_assign(pid, record);
    }
    if (record->settled()) return record->facts;
    if (record->reading) {
        // Begun by another caller: waited for until its own deadline, never longer.
        core.readEnded.wait_until(lock, record->readDeadline,
                                  [&record] { return !record->reading; });
        Core::tellIfStillUnknown(*record, Clock::now());
        return record->facts;
    }
    if (now < record->nextRead) {
        Core::tellIfStillUnknown(*record, now);
        return record->facts;
    }

    record->reading = true;
    record->readDeadline = now + core.deadline;
    core.reading.insert_or_assign(Core::Key{pid, started}, record);
    lock.unlock();

    const DeadlineReader::Outcome outcome = core.reader->start(
        [core = core_, record] { Core::readInto(core, record); }, record->readDeadline);

    lock.lock();
    if (outcome == DeadlineReader::Outcome::notBegun) {
        // Never begun (every reading thread is held by a read that does not end): tried
        // again later, which costs nothing while that lasts.
        record->reading = false;
        if (const auto it = core.reading.find({pid, started});
            it != core.reading.end() && it->second == record)
            core.reading.erase(it);
        Core::retryLater(*record, Clock::now(), QStringLiteral("no reading thread was free"));
    } else if (outcome == DeadlineReader::Outcome::late && record->reading) {
        record->why = QStringLiteral("its files did not answer in time");
    }
    Core::tellIfStillUnknown(*record, Clock::now());
    return record->facts;
}

void ProcessFacts::prune(const QSet<qint32>& live) {
    std::vector<std::shared_ptr<Record>> check;
    {
        std::lock_guard lock(core_->mutex);
        for (auto it = core_->kept.begin(); it != core_->kept.end();) {
            if (!live.contains(it->first)) {
                it = core_->kept.erase(it);
                continue;
            }
            check.push_back(it->second);
            ++it;
        }
    }
    std::vector<std::shared_ptr<Record>> moved;
    for (const std::shared_ptr<Record>& record : check)
        if (startTime(core_->root, record->pid) != record->startTime) moved.push_back(record);
    if (moved.empty()) return;
    std::lock_guard lock(core_->mutex);
    for (const std::shared_ptr<Record>& record : moved) {
        const auto it = core_->kept.find(record->pid);
        if (it != core_->kept.end() && it->second == record) core_->kept.erase(it);
    }
}

void ProcessFacts::forget(qint32 pid) {
    std::lock_guard lock(core_->mutex);
    core_->kept.erase(pid);
}

} // namespace razu::platform
