#pragma once

#include "platform/WindowPlacement.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace razu {

// Keeps one of the program's windows at its place where the compositor places windows
// itself (sway centres a floating window as it maps it and at each resize, and moves it only
// on a command). After keep() the window's place is read (one reading at a time, 50 ms after
// the last answer) and, where the compositor has it elsewhere, a move asked for, until the
// compositor and the X server have it at wanted() for four readings in a row. All in the
// desktop's units.
//
// It never fights the user: once it has seen the window at its place in this showing, a
// place read back that is neither one it asked for nor the compositor's centring is the
// user's move (a drag, a command), and the keeper stops for good: keep() does nothing until
// the window is shown again (newShowing(), or a Hide event of the object it filters). It
// gives up after kMoves moves in a row without the window coming to its place, kShowingMoves
// in a showing, and kReads readings.
class PlaceKeeper : public QObject {
    Q_OBJECT

public:
    static constexpr int kMoves = 8;
    static constexpr int kShowingMoves = 32;
    static constexpr int kReads = 80;

    PlaceKeeper(std::shared_ptr<platform::WindowPlacement> placement, quint32 window,
                QObject* parent = nullptr);

    // Keeps the window at wanted() (its top-left; nothing ends the keeping) from now on; a
    // call while it runs takes the new wanted() and gives it its readings again.
    void keep(std::function<std::optional<QPoint>()> wanted);
    // The window was hidden: what the user did to it is forgotten, and the keeper stops.
    void newShowing();

    bool active() const { return active_; }
    // Whether the user moved the window in this showing.
    bool userMoved() const { return userMoved_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void read();
    void answered(const std::optional<platform::WindowPlacement::Place>& place);
    void moveTo(const QPoint& at);
    void stop();

    std::shared_ptr<platform::WindowPlacement> placement_;
    quint32 window_;
    std::function<std::optional<QPoint>()> wanted_;
    QTimer next_;
    bool active_ = false;
    bool reading_ = false;   // a reading is on its way: no other is asked for
    bool confirmed_ = false; // seen at its place in this showing
    bool userMoved_ = false;
    QList<QPoint> asked_; // the places asked for in this showing
    int readsLeft_ = 0;
    int movesLeft_ = 0;
    int showingMoves_ = 0;
    int inPlace_ = 0; // readings in a row with the window at its place
    // Answers of readings asked before newShowing() are dropped.
    quint64 showing_ = 0;
};

} // namespace razu
