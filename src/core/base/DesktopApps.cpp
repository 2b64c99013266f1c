#include "core/base/DesktopApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

namespace razu::DesktopApps {
namespace {

const QString kSuffix = QStringLiteral(".desktop");

// Desktop files are small; anything larger is not one.
constexpr qint64 maxFileSize = 1024 * 1024;
// Application folders nest a level or two; the bound keeps a looping link finite.
constexpr int maxDepth = 8;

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
                              int depth) {
    const QString path = dir.filePath(identifier.mid(prefix.size()) + kSuffix);
    if (entry(path)) return path;
    if (depth >= maxDepth) return std::nullopt;
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString subPrefix = prefix + sub + QLatin1Char('-');
        if (!identifier.startsWith(subPrefix)) continue;
        if (auto found = findIn(QDir(dir.filePath(sub)), subPrefix, identifier, depth + 1))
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
    QString relative = info.fileName();
    const QString canonical = info.canonicalFilePath();
    for (const QString& folder : folders()) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (!root.isEmpty() && canonical.startsWith(root + QLatin1Char('/'))) {
            relative = canonical.mid(root.size() + 1).replace(QLatin1Char('/'), QLatin1Char('-'));
            break;
        }
    }
    relative.chop(kSuffix.size());
    if (relative.isEmpty()) return std::nullopt;
    return relative;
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
    for (const QString& folder : folders()) {
        if (auto found = findIn(QDir(folder), QString(), identifier, 0)) return found;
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
