#pragma once

#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <set>
#include <utility>

namespace razu {

// The desktop's installed applications, as their desktop files describe them. An
// application's identifier is its desktop-file id without ".desktop" (the file's path
// below its applications folder, "/" written as "-"), and its name is the file's Name.
namespace DesktopApps {

// The applications folders, most important first: $XDG_DATA_HOME/applications, then those
// of $XDG_DATA_DIRS.
QStringList folders();

// The folders a walk has entered, told apart by what they really are, so that a walk enters
// each real folder once however many links lead to it (a link to "." or to a folder above
// would otherwise lead round and round, making up ids as it goes).
class FolderVisits {
public:
    // True the first time the folder at path (links followed) is asked about; false after,
    // and for a path that is no readable folder.
    bool first(const QString& path);

private:
    std::set<std::pair<quint64, quint64>> seen_; // device, inode
};

// Which subfolders of a folder a walk enters, in order: real folders first, then links to
// folders, each group by name.
QStringList subfolders(const QDir& dir);

// The keys of a desktop file's main group ("[Desktop Entry]"), with the string escapes
// (\s, \n, \t, \r, \\) undone; the first value of a key counts. Nothing when the file is
// not a readable desktop entry.
std::optional<QMap<QString, QString>> entry(const QString& path);

// The identifier of a desktop file: its path below the applications folder it is in, "/"
// written as "-", with any stretch that leads back into a folder it already passed through
// left out (as a walk that enters each real folder once names it). Nothing when the file is
// not a readable desktop entry.
std::optional<QString> identifier(const QString& path);
// The Name of a desktop file's main group; nothing when it has none.
std::optional<QString> name(const QString& path);
// The desktop file of an identifier, from the first folder that has one; "kde-notes" is
// also found as kde/notes.desktop.
std::optional<QString> find(const QString& identifier);

// The words of an Exec value: split at blanks, double-quoted words unquoted (a backslash
// keeps the next ", `, $ or \), "%%" written as "%", and words that are only a field code
// (%f, %U, …) left out. Nothing when a quote is left open.
std::optional<QStringList> execArguments(const QString& exec);

// What an Exec line starts, looking through the wrappers that only set the scene for it:
// `env` with its options and variables, and `flatpak run`, which names a Flatpak
// application instead of a program.
struct Launch {
    std::optional<QString> program; // as written: a name to look up on PATH, or a path
    std::optional<QString> flatpakID;

    bool operator==(const Launch&) const = default;
};
Launch launched(const QStringList& arguments);

// The file a program runs from: a name without "/" looked up on PATH, an absolute path
// taken as it is, symbolic links followed to the end. Nothing when that is no executable
// file (or the path is relative).
std::optional<QString> resolveProgram(const QString& program);

} // namespace DesktopApps

} // namespace razu
