#pragma once

#include "core/shell/HotKeyChords.h"

#include <QString>

#include <optional>

namespace razu {

// A chord as the desktops' own shortcut services name it.
namespace ShortcutNames {

// Qt's number for the key combination (a Qt key with the Shift, Control, Alt and Meta
// modifier bits), as KDE's shortcut service takes it: command is Meta (the Super key),
// option Alt. Absent for a key outside the named-key table.
std::optional<int> qtKeyCombination(const HotKeySpec& chord);

// The X keysym name of a key of the named-key table ("v", "4", "grave", "Return", "Tab",
// "space", "Escape"). Absent for a key outside the table.
std::optional<QString> keysymName(std::uint32_t keyCode);

// The trigger the desktop portal's GlobalShortcuts interface takes as a preference:
// modifiers CTRL, ALT, SHIFT and LOGO, then the key's keysym name, joined by "+"
// ("ALT+SHIFT+v", "LOGO+Return"). Absent for a key outside the named-key table.
std::optional<QString> portalTrigger(const HotKeySpec& chord);

} // namespace ShortcutNames

} // namespace razu
