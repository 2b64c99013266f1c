#include "core/base/IconThemes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace razu {
namespace {

// Index files are a few kilobytes; anything much larger is not one.
constexpr qint64 maxIndexSize = 1024 * 1024;
// Themes inherit a level or two; the bound keeps a cycle finite.
constexpr int maxInheritance = 8;

using Groups = QMap<QString, QMap<QString, QString>>;

// The groups of an index.theme file, the first value of each key.
Groups readIndex(const QString& path) {
    Groups groups;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxIndexSize) return groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
    QTextStream in(&file);
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (group.isEmpty() || equals <= 0) continue;
        QMap<QString, QString>& keys = groups[group];
        const QString key = line.left(equals).trimmed();
        if (!keys.contains(key)) keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

QStringList listValue(const QString& value) {
    QStringList items;
    for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty()) items << item.trimmed();
    return items;
}

int number(const QMap<QString, QString>& keys, const QString& key, int fallback) {
    bool ok = false;
    const int value = keys.value(key).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

int IconThemes::Directory::distance(int wanted) const {
    switch (type) {
    case Type::fixed:
        return std::abs(size - wanted);
    case Type::scalable:
        if (wanted < minSize) return minSize - wanted;
        if (wanted > maxSize) return wanted - maxSize;
        return 0;
    case Type::threshold:
        if (wanted < size - threshold) return size - threshold - wanted;
        if (wanted > size + threshold) return wanted - size - threshold;
        return 0;
    }
    return INT_MAX;
}

IconThemes::IconThemes(const Folders& folders, const QStringList& themes,
                       const QStringList& extensions)
    : folders_(folders)
    , extensions_(extensions) {
    for (const QString& theme : themes)
        addTheme(theme, 0);
    addTheme(QStringLiteral("hicolor"), 0);
}

IconThemes::Folders IconThemes::standardFolders() {
    Folders folders;
    folders.roots << QDir::homePath() + QStringLiteral("/.icons");
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        folders.roots << data + QStringLiteral("/icons");
        folders.pixmaps << data + QStringLiteral("/pixmaps");
    }
    return folders;
}

void IconThemes::addTheme(const QString& name, int depth) {
    // A theme is a folder name; one that could leave its root is none.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") ||
        names_.contains(name) || depth > maxInheritance)
        return;
    Groups index;
    for (const QString& root : folders_.roots) {
        index = readIndex(root + QLatin1Char('/') + name + QStringLiteral("/index.theme"));
        if (!index.isEmpty()) break;
    }
    const QMap<QString, QString> header = index.value(QStringLiteral("Icon Theme"));
    if (header.isEmpty()) return;
    names_ << name;
    themes_.append(Theme{});
    const qsizetype at = themes_.size() - 1;

    QStringList subdirs = listValue(header.value(QStringLiteral("Directories")));
    subdirs << listValue(header.value(QStringLiteral("ScaledDirectories")));
    for (const QString& subdir : subdirs) {
        const QMap<QString, QString> keys = index.value(subdir);
        Directory directory;
        directory.size = number(keys, QStringLiteral("Size"), 0);
        // Only the icons drawn for a scale of one: the list shows them at their own size.
        if (directory.size <= 0 || number(keys, QStringLiteral("Scale"), 1) != 1 ||
            subdir.contains(QLatin1String("..")))
            continue;
        const QString type = keys.value(QStringLiteral("Type"));
        directory.type = type == QLatin1String("Fixed")      ? Directory::Type::fixed
                         : type == QLatin1String("Scalable") ? Directory::Type::scalable
                                                             : Directory::Type::threshold;
        directory.minSize = number(keys, QStringLiteral("MinSize"), directory.size);
        directory.maxSize = number(keys, QStringLiteral("MaxSize"), directory.size);
        directory.threshold = number(keys, QStringLiteral("Threshold"), 2);
        const int slot = int(themes_[at].directories.size());
        themes_[at].directories.append(directory);
        for (const QString& root : folders_.roots) {
            const QDir dir(root + QLatin1Char('/') + name + QLatin1Char('/') + subdir);
            for (const QString& file : dir.entryList(QDir::Files)) {
                const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
                if (dot <= 0) continue;
                const int rank = int(extensions_.indexOf(file.mid(dot + 1).toLower()));
                if (rank < 0) continue;
                themes_[at].files[file.left(dot)].append({dir.filePath(file), slot, rank});
            }
        }
    }
    for (const QString& parent : listValue(header.value(QStringLiteral("Inherits"))))
        addTheme(parent, depth + 1);
}

std::optional<QString> IconThemes::find(const QString& icon, int size) const {
    if (icon.isEmpty()) return std::nullopt;
    if (QDir::isAbsolutePath(icon)) {
        if (QFileInfo(icon).isFile()) return icon;
        return std::nullopt;
    }
    if (icon.contains(QLatin1Char('/'))) return std::nullopt;
    // Older desktop files name an icon with its extension.
    QString name = icon;
    bool withExtension = false;
    if (const qsizetype dot = icon.lastIndexOf(QLatin1Char('.'));
        dot > 0 && extensions_.contains(icon.mid(dot + 1).toLower())) {
        name = icon.left(dot);
        withExtension = true;
    }
    for (const Theme& theme : themes_) {
        const auto found = theme.files.constFind(name);
        if (found == theme.files.constEnd()) continue;
        const File* best = nullptr;
        int bestDistance = INT_MAX;
        for (const File& file : *found) {
            const int distance = theme.directories.at(file.directory).distance(size);
            if (!best || distance < bestDistance ||
                (distance == bestDistance && file.extension < best->extension)) {
                best = &file;
                bestDistance = distance;
            }
        }
        if (best) return best->path;
    }
    for (const QString& folder : folders_.pixmaps) {
        if (withExtension) {
            const QString path = folder + QLatin1Char('/') + icon;
            if (QFileInfo(path).isFile()) return path;
            continue;
        }
        for (const QString& extension : extensions_) {
            const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + extension;
            if (QFileInfo(path).isFile()) return path;
        }
    }
    return std::nullopt;
}

} // namespace razu
