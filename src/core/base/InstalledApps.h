#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace razu {

// The applications a desktop menu lists, read from the desktop files of the applications
// folders (DesktopApps). The reading touches folders anyone can mount, so it belongs off
// the main thread.
namespace InstalledApps {

struct Application {
    QString id;   // the desktop-file id without ".desktop", as DesktopApps names it
    QString name; // Name
    QString icon; // Icon: a theme name or an absolute path; may be empty

    bool operator==(const Application&) const = default;
};

// The application a desktop file's main group describes, under the id; nothing when a menu
// would not list it: a Type other than Application, Hidden or NoDisplay true, no Name.
std::optional<Application> fromEntry(const QString& id, const QMap<QString, QString>& keys);

// Reads the desktop files below the folders (most important first; DesktopApps::folders())
// and hands the applications on in batches as they are read, each id once: the first
// folder's file of an id is the one that counts, so a user's own file (hidden or not)
// stands in for the system's. Stops early once cancelled() is true; a batch is handed on
// whenever it holds batchSize applications and at the end of every folder, so a folder that
// is slow to read holds back none of those before it.
void read(const QStringList& folders, const std::function<bool()>& cancelled,
          const std::function<void(const QList<Application>&)>& batch, int batchSize = 32);

} // namespace InstalledApps

} // namespace razu
