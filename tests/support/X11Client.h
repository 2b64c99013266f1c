#pragma once

#include <QPoint>

#include <xcb/xcb.h>

namespace razu::test {

// A plain client connection of the test's own to the display in $DISPLAY, standing for
// another program: its connection (null when the display cannot be reached) and the
// screen the display name chose.
struct X11Client {
    xcb_connection_t* connection = nullptr;
    const xcb_screen_t* screen = nullptr;
};
X11Client connectX11();

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);
// Returns once the server has handled every request sent before.
void syncX11(xcb_connection_t* connection);
// Whether the window is mapped and on screen.
bool windowViewable(xcb_connection_t* connection, xcb_window_t window);
// The middle of the window in root coordinates, wherever the window manager put it.
QPoint windowCentre(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root);

} // namespace razu::test
