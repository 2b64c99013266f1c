#pragma once

#include "platform/WindowPlacement.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>

#include <functional>

namespace razu::test {

// A compositor that places the windows itself, as sway does: it keeps each window's frame
// and where the X server has it, passes a move on to the X server only when it changes the
// frame's place, and answers readings on the next turn of the event loop. The windows it
// has not mapped are absent. It records every move asked of it.
class FakeWindowPlacement : public platform::WindowPlacement {
public:
    struct Window {
        QRectF frame;
        std::optional<QPoint> onServer;
    };

    QRectF output{0, 0, 3840, 2160};
    QRectF workArea{0, 30, 3840, 2130}; // a bar at the top
    QHash<quint32, Window> windows;
    QList<QPair<quint32, QPoint>> moves;
    QList<quint32> focused;   // the windows given the focus, in order
    bool followsMoves = true; // false: the compositor does not do what it is asked
    int reads = 0;
    // Called after each move asked for has been taken in.
    std::function<void(quint32 window, const QPoint& topLeft)> afterMove;

    // Maps a window of the size centred in the work area, as sway maps a floating one.
    void mapCentred(quint32 window, const QSizeF& size) {
        windows[window] = Window{QRectF(QPointF(), size), {}};
        centre(window);
    }
    // sway's centring (at a map or a resize), passed on to the X server.
    void centre(quint32 window) {
        Window& w = windows[window];
        w.frame.moveCenter(workArea.center());
        w.frame.moveTopLeft(w.frame.topLeft().toPoint());
        w.onServer = w.frame.topLeft().toPoint();
    }
    // The user drags the window (Super+drag, `swaymsg move`).
    void userMove(quint32 window, const QPoint& to) {
        Window& w = windows[window];
        w.frame.moveTopLeft(to);
        w.onServer = to;
    }

    void move(quint32 window, const QPoint& topLeft) override {
        moves.append({window, topLeft});
        if (followsMoves && windows.contains(window)) {
            Window& w = windows[window];
            if (w.frame.topLeft().toPoint() != topLeft) {
                w.frame.moveTopLeft(topLeft);
                w.onServer = topLeft;
            }
        }
        // A copy: the call may clear afterMove.
        if (const auto call = afterMove) call(window, topLeft);
    }
    void readPlace(quint32 window, QObject* context, Answer answer) override {
        ++reads;
        answerLater(context, std::move(answer), placeOf(window));
    }
    void centreOnPointer(quint32 window, QObject* context, Answer answer) override {
        answerLater(context, std::move(answer), placeOf(window));
    }
    void focus(quint32 window) override { focused.append(window); }

    std::optional<Place> placeOf(quint32 window) const {
        if (!windows.contains(window)) return std::nullopt;
        const Window& w = windows[window];
        return Place{w.frame, output, workArea, w.onServer};
    }

private:
    static void answerLater(QObject* context, Answer answer, std::optional<Place> place) {
        QTimer::singleShot(0, context, [answer = std::move(answer), place] { answer(place); });
    }
};

} // namespace razu::test
