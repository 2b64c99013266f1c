#include "platform/linux/ProcessFacts.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace razu::platform {
namespace {

// An environment or a sandbox's description is far smaller than this; a larger one is cut.
constexpr qint64 maxRead = 1024 * 1024;

// Reads a regular file (the files of /proc are), without following a link at its end and
// without waiting on anything else put where the file should be (a pipe). Nothing when it
// cannot be opened.
std::optional<QByteArray> readSmall(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray data;
    char buffer[16384];
    while (data.size() < maxRead) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buffer, n);
    }
    ::close(fd);
    return data.left(maxRead);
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

} // namespace

ProcessFacts::ProcessFacts(QString procRoot)
    : root_(std::move(procRoot)) {}

ProcessFacts::Facts ProcessFacts::read(const QString& procRoot, qint32 pid) {
    Facts facts;
    if (pid <= 0) return facts;

    char target[PATH_MAX];
    const ssize_t length =
        ::readlink(processPath(procRoot, pid, "exe").constData(), target, sizeof target - 1);
    if (length > 0) {
        QString path = QFile::decodeName(QByteArray(target, length));
        // A program replaced on disk while it runs is still that program.
        const QString deleted = QStringLiteral(" (deleted)");
        if (path.endsWith(deleted)) path.chop(deleted.size());
        if (path.startsWith(QLatin1Char('/'))) facts.executable = path;
    }

    if (const auto info = readSmall(processPath(procRoot, pid, "root/.flatpak-info")))
        facts.flatpakID = sandboxApplication(*info);
    if (!facts.flatpakID) {
        if (const auto environment = readSmall(processPath(procRoot, pid, "environ"))) {
            for (const QByteArray& variable : environment->split('\0')) {
                if (variable.startsWith("FLATPAK_ID="))
                    facts.flatpakID = applicationID(variable.mid(11));
            }
        }
    }
    return facts;
}

std::optional<quint64> ProcessFacts::startTime(const QString& procRoot, qint32 pid) {
    if (pid <= 0) return std::nullopt;
    const auto stat = readSmall(processPath(procRoot, pid, "stat"));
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
    // Read outside the lock; two threads reading the same process agree on what they read.
    Entry entry{read(root_, pid), startTime(root_, pid)};
    std::lock_guard lock(mutex_);
    return kept_.try_emplace(pid, std::move(entry)).first->second.facts;
}

void ProcessFacts::prune(const QSet<qint32>& live) {
    std::vector<std::pair<qint32, std::optional<quint64>>> check;
    {
        std::lock_guard lock(mutex_);
        for (auto it = kept_.begin(); it != kept_.end();) {
            if (!live.contains(it->first)) {
                it = kept_.erase(it);
                continue;
            }
            check.emplace_back(it->first, it->second.startTime);
            ++it;
        }
    }
    for (const auto& [pid, started] : check) {
        if (startTime(root_, pid) == started) continue;
        std::lock_guard lock(mutex_);
        if (const auto it = kept_.find(pid); it != kept_.end() && it->second.startTime == started)
            kept_.erase(it);
    }
}

void ProcessFacts::forget(qint32 pid) {
    std::lock_guard lock(mutex_);
    kept_.erase(pid);
}

} // namespace razu::platform
