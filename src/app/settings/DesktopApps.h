#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace razu {

// The desktop's installed applications, as their desktop files describe them. An
// application's identifier is its desktop-file id without ".desktop" (the file's path
// below its applications folder, "/" written as "-"), and its name is the file's Name.
namespace DesktopApps {

// The applications folders, most important first: $XDG_DATA_HOME/applications, then those
// of $XDG_DATA_DIRS.
QStringList folders();

// The identifier of a desktop file; nothing when the file is not a readable desktop entry.
std::optional<QString> identifier(const QString& path);
// The Name of a desktop file's main group; nothing when it has none.
std::optional<QString> name(const QString& path);
// The desktop file of an identifier, from the first folder that has one.
std::optional<QString> find(const QString& identifier);

} // namespace DesktopApps

} // namespace razu
