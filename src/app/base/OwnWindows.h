#pragma once

#include "platform/WindowPlacement.h"
#include "platform/linux/X11WindowRoles.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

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

// Gives a card that is back on the screen its role's hints again, as last given: a window
// manager that deals with the card's hiding only after it is shown again drops them.
void restateCard(QWidget* card);

// Where the compositor places the program's windows itself and moves one only on a command
// (sway, for the hub and a card that takes the keyboard): how the program places them there
// (sway's, on XWayland); null elsewhere. Main thread only.
std::shared_ptr<platform::WindowPlacement> placement();
// Puts another placement in its stead (tests' fakes); null: none.
void usePlacement(std::shared_ptr<platform::WindowPlacement> placement);

// Where placement() is given, keeps the window at wanted() (its top-left, in Qt's
// coordinates, handed to the compositor in the desktop's) through the window's one
// PlaceKeeper: sway centres a window as it maps it and whenever the window asks to be moved
// or resized. Stops once both the compositor and the X server have the window there for a
// while, for good once the user moved the window in this showing. Nothing from wanted() (the
// window closed) ends it; a call while it runs gives it its readings again. Elsewhere nothing
// is done.
void keepPlaceThroughCompositor(QWidget* window, std::function<std::optional<QPoint>()> wanted);

// Whether keepPlaceThroughCompositor is still at work on the window.
bool keepingPlace(QWidget* window);

// Where a card is a window no window manager handles (sway), the compositor gives it the
// keyboard but leaves the X server's focus elsewhere: the field the user types into takes
// the keyboard for itself while the card is open for typing. Elsewhere nothing is done.
void holdKeyboard(QWidget* field);
void letGoOfKeyboard(QWidget* field);

} // namespace razu::OwnWindows
