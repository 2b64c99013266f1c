#include "app/settings/DesktopApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QTextStream>

namespace razu::DesktopApps {
namespace {

const QString kSuffix = QStringLiteral(".desktop");

// The keys of the main group; nothing when the file cannot be read or has no main group.
std::optional<QMap<QString, QString>> mainGroup(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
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
            if (!keys.contains(key)) keys.insert(key, line.mid(equals + 1).trimmed());
        }
    }
    if (!seen) return std::nullopt;
    return keys;
}

} // namespace

QStringList folders() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

std::optional<QString> identifier(const QString& path) {
    const QFileInfo info(path);
    if (!info.fileName().endsWith(kSuffix) || !mainGroup(path)) return std::nullopt;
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
    const auto keys = mainGroup(path);
    if (!keys) return std::nullopt;
    const QString value = keys->value(QStringLiteral("Name"));
    if (value.isEmpty()) return std::nullopt;
    return value;
}

std::optional<QString> find(const QString& identifier) {
    // An identifier is a file name here, never a path.
    if (identifier.isEmpty() || identifier.contains(QLatin1Char('/'))) return std::nullopt;
    for (const QString& folder : folders()) {
        const QString path = QDir(folder).filePath(identifier + kSuffix);
        if (mainGroup(path)) return path;
    }
    return std::nullopt;
}

} // namespace razu::DesktopApps
