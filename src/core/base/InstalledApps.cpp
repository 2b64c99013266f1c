#include "core/base/InstalledApps.h"

#include "core/base/DesktopApps.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace razu::InstalledApps {
namespace {

const QString kSuffix = QStringLiteral(".desktop");
// Application folders nest a level or two; deeper ones are not looked into.
constexpr int maxDepth = 8;

bool isTrue(const QMap<QString, QString>& keys, const QString& key) {
    return keys.value(key).trimmed() == QLatin1String("true");
}

struct Walk {
    const std::function<bool()>& cancelled;
    const std::function<void(const QList<Application>&)>& batch;
    int batchSize;
    QSet<QString> seen;
    QList<Application> pending;
    DesktopApps::FolderVisits visits;

    void flush() {
        if (pending.isEmpty()) return;
        batch(pending);
        pending.clear();
    }

    // The desktop files of dir, whose ids begin with prefix, then its folders; a folder
    // entered before (through another link) is not entered again.
    void folder(const QDir& dir, const QString& prefix, int depth) {
        if (!visits.first(dir.path())) return;
        const QFileInfoList infos =
            dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : infos) {
            if (cancelled()) return;
            const QString name = info.fileName();
            if (!name.endsWith(kSuffix)) continue;
            const QString id = prefix + name.chopped(kSuffix.size());
            if (id.isEmpty() || seen.contains(id)) continue;
            const auto keys = DesktopApps::entry(info.filePath());
            // An unreadable file stands for nothing, so a later folder's file of the id
            // still counts.
            if (!keys) continue;
            seen.insert(id);
            if (auto application = fromEntry(id, *keys)) pending.append(std::move(*application));
            if (pending.size() >= batchSize) flush();
        }
        if (depth >= maxDepth) return;
        for (const QString& sub : DesktopApps::subfolders(dir)) {
            if (cancelled()) return;
            folder(QDir(dir.filePath(sub)), prefix + sub + QLatin1Char('-'), depth + 1);
        }
    }
};

} // namespace

std::optional<Application> fromEntry(const QString& id, const QMap<QString, QString>& keys) {
    const QString type = keys.value(QStringLiteral("Type"));
    if (!type.isEmpty() && type != QLatin1String("Application")) return std::nullopt;
    if (isTrue(keys, QStringLiteral("Hidden")) || isTrue(keys, QStringLiteral("NoDisplay")))
        return std::nullopt;
    const QString name = keys.value(QStringLiteral("Name")).trimmed();
    if (name.isEmpty()) return std::nullopt;
    return Application{id, name, keys.value(QStringLiteral("Icon")).trimmed()};
}

void read(const QStringList& folders, const std::function<bool()>& cancelled,
          const std::function<void(const QList<Application>&)>& batch, int batchSize) {
    Walk walk{cancelled, batch, std::max(batchSize, 1), {}, {}, {}};
    for (const QString& folder : folders) {
        if (cancelled()) return;
        walk.folder(QDir(folder), QString(), 0);
        if (cancelled()) return;
        walk.flush();
    }
}

} // namespace razu::InstalledApps
