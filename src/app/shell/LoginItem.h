#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace razu::LoginItem {

// The application starts at login through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/brisquel-razu.desktop.
inline constexpr const char* identifier = "brisquel-razu";

QString desktopFile();

// Registers (writes the entry for this program, as programForEntry() names it) or
// unregisters (removes it). Nothing on success; otherwise the failure's description, which
// is also logged.
std::optional<QString> setEnabled(bool enabled);
// The same for another program: what the entry starts.
std::optional<QString> setEnabled(bool enabled, const QString& program);

// How the entry names the running program (its full path): by its name alone when looking
// that name up on PATH finds this very program (an installed copy, so the entry follows the
// installation as the menu's entry does), else by the full path (a copy run from a checkout
// or from anywhere else off PATH).
QString programForEntry(const QString& program);

// The entry exists and does not hide itself.
bool isEnabled();

// The value of an Exec key that runs exactly these arguments, as written in the file: each
// argument quoted, with the escapes of a quoted argument, "%" doubled, and the escapes of
// a string value on top.
QString execValue(const QStringList& arguments);

} // namespace razu::LoginItem
