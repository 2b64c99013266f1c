#pragma once

#include <QPoint>
#include <Qt>
#include <QtGlobal>

#include <optional>

class QWindow;

namespace razu::platform {

// What one of the program's own windows is to the desktop.
enum class WindowRole {
    panel, // the hub: dropped from the tray, takes the keyboard when the user opens it
    card,  // a toast, problem card or voice card: takes the keyboard only when asked to
};

// Tells the desktop what the program's own windows are, through the hints of the X server
// they go to (Qt's xcb platform, also on XWayland): none is a taskbar or pager entry
// (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER), a card is a notification and the hub a
// utility panel (_NET_WM_WINDOW_TYPE). Where the compositor would place the windows itself
// and give each the keyboard (DesktopSession::panelsUnmanaged), the cards are made as
// windows no window manager handles: they stay where the program puts them and never take
// the keyboard unless asked to. The hub stays a managed window there, which takes the
// keyboard as it opens and loses it as the user goes elsewhere; it is placed by asking the
// compositor (SwayWindowPlacement). Without an X server (Qt on Wayland itself) nothing is done.
// Main thread only.
namespace X11WindowRoles {

// Whether the cards are windows no window manager handles in this session, and the hub is
// placed by the compositor's command; read from the environment once.
bool unmanaged();

// The flags a window of the role is made with: a frameless window above the others; a
// card never takes the keyboard unless asked and is one no window manager handles where
// unmanaged() says so.
Qt::WindowFlags flags(WindowRole role);

// A card's flags from `current` for when it takes the keyboard or not: it takes focus only
// then; where no window manager handles the cards (sway), one that takes the keyboard is
// left to the compositor to manage while it does, since sway gives a window it manages the
// keyboard as it maps it and hands it back to the window before once it goes (its fixed
// size keeps it floating).
Qt::WindowFlags cardFlags(Qt::WindowFlags current, bool keyboard);

// Gives the window (one of this program's, its native window made) the role's hints; called
// before each showing, since a window manager drops some of them from a window taken off
// the screen. `keyboard` says whether the window is to take the keyboard this time (a
// card's note field): a window no window manager handles only takes it with another
// window type, which the compositor reads when the window is shown, so such a card must
// be hidden and shown again for the change (changedForKeyboard() tells).
void prepare(QWindow* window, WindowRole role, bool keyboard);

// Whether prepare() with this `keyboard` needs the shown window hidden and shown again.
bool changedForKeyboard(WindowRole role, bool keyboardBefore, bool keyboardNow);

// Where the X server has the window's top-left, in the screen's pixels: Qt takes a move it
// asked for as done at once, before the window manager has answered it. Nothing without an
// X server or such a window.
std::optional<QPoint> placeOnServer(quint32 window);

} // namespace X11WindowRoles

} // namespace razu::platform
