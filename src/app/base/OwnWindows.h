#pragma once

#include "platform/linux/X11WindowRoles.h"

class QWidget;

namespace razu::OwnWindows {

// Readies one of the program's panels or cards before it is shown: its native window
// made and the role's hints given (no taskbar or pager entry, its window type), with
// `keyboard` telling whether it is to take the keyboard this time.
void prepare(QWidget* window, platform::WindowRole role, bool keyboard);

// Lets a card take the keyboard (a field to type into) or not from now on: its focus flag
// is changed on the native window in place (re-creating it would hide it), and where the
// compositor reads the wish from the window's type only when it is shown (a window no
// window manager handles), a shown card is hidden and shown again.
void setCardKeyboard(QWidget* card, bool keyboard);

// Where the compositor places the windows it manages itself (sway, which has a card that
// takes the keyboard), asks it to put the card where the program placed it, once it has it
// (for a second at most).
void holdPlaceThroughCompositor(QWidget* card);

// Where a card is a window no window manager handles (sway), the compositor gives it the
// keyboard but leaves the X server's focus elsewhere: the field the user types into takes
// the keyboard for itself while the card is open for typing. Elsewhere nothing is done.
void holdKeyboard(QWidget* field);
void letGoOfKeyboard(QWidget* field);

} // namespace razu::OwnWindows
