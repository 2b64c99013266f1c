#pragma once

#include <QRect>
#include <QRegion>
#include <QtGlobal>

#include <optional>
#include <vector>

// What of a screen Rewind may keep, whichever display server showed it: the windows in the
// order they are drawn, each with where it lies, where its program draws, whether the filter
// keeps that program's pixels and where the program is known to have painted. The X11 stream
// builds the windows from its stack and its PaintingLedger, the Wayland streams from the
// desktop's window list. Pure functions over plain values; display coordinates throughout.
namespace razu::RewindScene {

// A window of another program inside a program's window (an embedded window, one reparented
// into it, a browser's drawing process's window), in the order they are drawn.
struct Inner {
    quint64 id = 0;
    QRect rect;
    bool included = false;
};

// One window the display shows, as the frame lays it on.
struct Window {
    quint64 id = 0;
    // Where it lies on the display: its shape within its rectangle, frame and title bar
    // included. It hides what lies beneath it there.
    QRegion area;
    // Where its program draws (its client area within its shape); empty for a window of no
    // known program (a frame alone, an override-redirect window, an unreadable one).
    QRegion content;
    // The filter keeps the program's pixels.
    bool included = false;
    // Of `content`, where the program is known to have painted since the contents last became
    // undefined. A Wayland desktop only ever shows a program's own pixels in its window, so
    // there it is all of `content`.
    QRegion painted;
    std::vector<Inner> inner;
};

// What one window shows of a region: the window's id (an inner window's own) and its part.
struct Part {
    quint64 window = 0;
    QRegion area;
};

// Of an included window, what keeps its pixels: where its program painted, less the windows
// of other programs inside it that the filter does not keep, each judged in the order they
// are drawn. Empty for a window that is not included.
QRegion ownPixels(const Window& window);

// What keeps its pixels, within `display`: each window laid on from the bottom takes its whole
// area away from what lies beneath, and gives back its own pixels when included. Frames, title
// bars, the desktop, windows of programs left out or unknown and whatever a program has not
// painted are black.
QRegion keptArea(const std::vector<Window>& windows, const QRect& display);
// The same, window by window: each included window's own pixels under its id, an included
// window of another program inside one under its own (empty parts left out).
std::vector<Part> keptParts(const std::vector<Window>& windows, const QRect& display);

// What windows left out of the frames show, within `display`: the whole area of every window
// that is not included (programs left out, unknown owners, override-redirect windows, frames
// around them) and the windows of programs left out inside included ones, as far as each
// shows. These are the pixels a window could later show a copy of (see Afterimages). The
// desktop and the frames of included windows are neither kept nor left out.
QRegion leftOutArea(const std::vector<Window>& windows, const QRect& display);
// The same, window by window.
std::vector<Part> leftOutParts(const std::vector<Window>& windows, const QRect& display);

} // namespace razu::RewindScene
