#include "core/base/DesktopApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace razu::DesktopApps {
namespace {

const QString kSuffix = QStringLiteral(".desktop");

// Desktop files are small; anything larger is not one.
constexpr qint64 maxFileSize = 1024 * 1024;
// Application folders nest a level or two; deeper ones are not looked into.
constexpr int maxDepth = 8;

using RealFolder = std::pair<quint64, quint64>;

std::optional<RealFolder> realFolder(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return RealFolder{quint64(st.st_dev), quint64(st.st_ino)};
}

QString unescaped(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        // Not a string escape: kept for the next reader (Exec has escapes of its own).
        default:
            out += c;
            out += next;
        }
    }
    return out;
}

// The desktop file of identifier in dir, whose own identifier prefix is prefix.
std::optional<QString> findIn(const QDir& dir, const QString& prefix, const QString& identifier,
                              int depth, FolderVisits& visits) {
    if (!visits.first(dir.path())) return std::nullopt;
    const QString path = dir.filePath(identifier.mid(prefix.size()) + kSuffix);
    if (entry(path)) return path;
    if (depth >= maxDepth) return std::nullopt;
    for (const QString& sub : subfolders(dir)) {
        const QString subPrefix = prefix + sub + QLatin1Char('-');
        if (!identifier.startsWith(subPrefix)) continue;
        if (auto found = findIn(QDir(dir.filePath(sub)), subPrefix, identifier, depth + 1, visits))
            return found;
    }
    return std::nullopt;
}

bool isFieldCode(const QString& word) {
    static const QString codes = QStringLiteral("fFuUickdDnNvm");
    return word.size() == 2 && word.at(0) == u'%' && codes.contains(word.at(1));
}

} // namespace

QStringList folders() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

bool FolderVisits::first(const QString& path) {
    const std::optional<RealFolder> real = realFolder(path);
    return real && seen_.insert(*real).second;
}

QStringList subfolders(const QDir& dir) {
    QStringList real;
    QStringList linked;
    const QFileInfoList infos = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos)
        (info.isSymLink() ? linked : real) << info.fileName();
    return real + linked;
}

std::optional<QMap<QString, QString>> entry(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxFileSize) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream in(&file);
    bool seen = false;
    bool inMain = false;
    QMap<QString, QString> keys;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            seen = seen || inMain;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The first value of a key counts.
        if (inMain && equals > 0) {
            const QString key = line.left(equals).trimmed();
            if (!keys.contains(key)) keys.insert(key, unescaped(line.mid(equals + 1).trimmed()));
        }
    }
    if (!seen) return std::nullopt;
    return keys;
}

std::optional<QString> identifier(const QString& path) {
    const QFileInfo info(path);
    if (!info.fileName().endsWith(kSuffix) || !entry(path)) return std::nullopt;
    // The folders between the applications folder and the file, as the path names them
    // (the file itself may be a link to anywhere: its place here names it).
    QStringList between;
    QString root;
    const QString file = QDir::cleanPath(info.absoluteFilePath());
    const QString canonicalParent = info.absoluteDir().canonicalPath();
    for (const QString& folder : folders()) {
        const QString written = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (file.startsWith(written + QLatin1Char('/'))) {
            root = written;
            between = file.mid(written.size() + 1).split(QLatin1Char('/'));
        } else if (!real.isEmpty() && (canonicalParent == real ||
                                       canonicalParent.startsWith(real + QLatin1Char('/')))) {
            root = real;
            between = (canonicalParent.mid(real.size()) + QLatin1Char('/') + info.fileName())
                          .split(QLatin1Char('/'), Qt::SkipEmptyParts);
        } else {
            continue;
        }
        between.removeLast();
        break;
    }

    // A folder met again (a link back into a folder passed through) takes the id back to
    // where it was met first.
    QStringList kept;
    std::vector<std::pair<RealFolder, qsizetype>> passed;
    if (const auto real = realFolder(root)) passed.emplace_back(*real, 0);
    QString dir = root;
    for (const QString& part : between) {
        dir += QLatin1Char('/') + part;
        const std::optional<RealFolder> real = realFolder(dir);
        const auto again = std::find_if(passed.begin(), passed.end(), [&real](const auto& p) {
            return real && p.first == *real;
        });
        if (again != passed.end()) {
            kept = kept.mid(0, again->second);
            passed.erase(again + 1, passed.end());
            continue;
        }
        kept << part;
        if (real) passed.emplace_back(*real, kept.size());
    }
    kept << info.fileName().chopped(kSuffix.size());
    const QString id = kept.join(QLatin1Char('-'));
    if (id.isEmpty()) return std::nullopt;
    return id;
}

std::optional<QString> name(const QString& path) {
    const auto keys = entry(path);
    if (!keys) return std::nullopt;
    const QString value = keys->value(QStringLiteral("Name"));
    if (value.isEmpty()) return std::nullopt;
    return value;
}

std::optional<QString> find(const QString& identifier) {
    // An identifier is a file name here, never a path.
    if (identifier.isEmpty() || identifier.contains(QLatin1Char('/'))) return std::nullopt;
    FolderVisits visits;
    for (const QString& folder : folders()) {
        if (auto found = findIn(QDir(folder), QString(), identifier, 0, visits)) return found;
    }
    return std::nullopt;
}

std::optional<QStringList> execArguments(const QString& exec) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size() &&
                       QStringView(u"\"`$\\").contains(exec.at(i + 1))) {
                word += exec.at(++i);
            } else {
                word += c;
            }
        } else if (c == u' ' || c == u'\t') {
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else if (c == u'"') {
            quoted = true;
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inWord) words << word;
    QStringList arguments;
    for (QString& w : words) {
        if (isFieldCode(w)) continue;
        arguments << w.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return arguments;
}

Launch launched(const QStringList& arguments) {
    qsizetype i = 0;
    const qsizetype n = arguments.size();
    while (i < n) {
        const QString name = QFileInfo(arguments.at(i)).fileName();
        if (name == QLatin1String("env")) {
            // env [OPTION]... [--] [NAME=VALUE]... PROGRAM
            for (++i; i < n; ++i) {
                const QString& a = arguments.at(i);
                if (a == QLatin1String("--")) {
                    ++i;
                    break;
                }
                if (!a.startsWith(QLatin1Char('-'))) break;
                // Options that take the next word as their value.
                if (a == QLatin1String("-u") || a == QLatin1String("--unset") ||
                    a == QLatin1String("-C") || a == QLatin1String("--chdir")) {
                    ++i;
                    continue;
                }
                // A split string is a command line of its own: not followed.
                if (a.startsWith(QLatin1String("--split-string")) ||
                    (!a.startsWith(QLatin1String("--")) && a.contains(QLatin1Char('S'))))
                    return {};
            }
            while (i < n && arguments.at(i).indexOf(QLatin1Char('=')) > 0)
                ++i;
            continue;
        }
        if (name == QLatin1String("flatpak") && i + 1 < n &&
            arguments.at(i + 1) == QLatin1String("run")) {
            // flatpak run [OPTION=VALUE]... APPLICATION [ARGUMENT]...
            for (qsizetype j = i + 2; j < n; ++j) {
                if (arguments.at(j).startsWith(QLatin1Char('-'))) continue;
                return Launch{std::nullopt, arguments.at(j)};
            }
            return {};
        }
        if (arguments.at(i).isEmpty()) return {};
        return Launch{arguments.at(i), std::nullopt};
    }
    return {};
}

std::optional<QString> resolveProgram(const QString& program) {
    if (program.isEmpty()) return std::nullopt;
    QString path;
    if (program.contains(QLatin1Char('/'))) {
        if (!QDir::isAbsolutePath(program)) return std::nullopt;
        path = program;
    } else {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) return std::nullopt;
    }
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) return std::nullopt;
    const QFileInfo target(canonical);
    if (!target.isFile() || !target.isExecutable()) return std::nullopt;
    return canonical;
}

} // namespace razu::DesktopApps
