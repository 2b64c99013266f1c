#pragma once

#include "core/shell/PanelPlacement.h"
#include "platform/WindowPlacement.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class QScreen;

namespace razu {

namespace platform {
class WindowManager;
}

// A frameless panel that stays above other windows and hosts one content widget: dropped
// under the pointer from the tray, or centred on a screen when summoned. It takes the
// keyboard focus while shown, sizes itself to its content with the top edge held (a
// centred panel stays centred), and closes on Escape or when another window takes the
// focus, handing the focus back to the window that had it before. A panel is shown once;
// after its close the owner drops it. Main thread only.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    // The panel takes the content. windowManager (not owned, may be null) tells which
    // window had the focus, hands it back and says whether a compositor draws
    // translucent corners; without one the panel is opaque and gives no focus back.
    explicit StatusPanel(QWidget* content, platform::WindowManager* windowManager = nullptr);
    ~StatusPanel() override;

    // Called after every real close, once the panel is hidden. The owner may drop the
    // panel from here with deleteLater(), never with delete: the close may run inside one
    // of the panel's own events.
    std::function<void()> onClose;
    // Told, before the panel first takes the content's size, how tall the content may be:
    // the room from the panel's held edge to the far side of its screen's work area. The
    // panel itself never grows past it.
    std::function<void(int height)> onRoom;

    // Shows the panel under the tray icon where the tray tells its place, else under the
    // pointer (above either when it is in the lower half of its screen, as with a tray at
    // the bottom), inside that screen's work area; with neither known (a Wayland desktop
    // hides the pointer from the program while it is over the desktop's own bar), in the
    // corner of the primary screen's work area nearest the bar, and where the compositor
    // knows the pointer (compositorFindsPointer()) it is asked once the panel is on the
    // screen, and the panel moves under the pointer, clear of the bar. False when there is
    // no screen at all: nothing is shown, and the owner should drop the panel rather than
    // keep one that never appears.
    bool showFromTray(const std::optional<QRect>& icon, const std::optional<QPoint>& pointer);

    // Whether the compositor places the panels itself and tells where the pointer is, as
    // sway does through its command socket: there the tray's place of a click is not asked
    // for (waybar's is inside its icon).
    static bool compositorFindsPointer();
    // Shows the panel centred on the screen under the pointer (else the primary screen),
    // its top a fifth of the way down. False when there is no screen at all.
    bool showCentered();

    // Asks the panel to close. The plain panel closes at once; a hub panel has its rules.
    virtual void requestClose();

    QWidget* content() const { return content_; }
    std::optional<PanelPin> pin() const { return pin_; }
    // The window that had the focus when the panel was presented; 0 for none.
    quint32 previousWindow() const { return previousWindow_; }
    // Whether the panel has been shown and not yet closed.
    bool isOpen() const { return open_; }
    // For how long after it is shown the panel takes back a focus lost to no window.
    static constexpr int settleMs = 1000;

protected:
    // The real close: hides the panel, calls onClose and gives the focus back when it
    // should. Runs once per showing.
    void closePanel();
    // Escape.
    virtual void cancel();

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    platform::WindowManager* windowManager() const { return windowManager_; }

private:
    // Lays the content out and takes its size when both sides are positive.
    void sizeToContent();
    // The content's size hint, no taller than the room.
    QSize fitted() const;
    // The room a panel held by the pin has, handed to onRoom.
    void takeRoom(const PanelPin& pin, const QRectF& available);
    void place(const PanelPin& pin);
    void present();
    void applyPin();
    // Just shown, the panel lost the focus to no window at all where the window manager
    // names no active window: sway took it back as it mapped the panel (now and then, for
    // a window of XWayland that asked for the focus before it was mapped). A click into
    // another window gives the focus to that window.
    bool settlingWithoutFocus() const;
    static QScreen* screenAt(const QPoint& point);
    // Asks the compositor for the pointer's place until it has the panel on the screen
    // (for five seconds at most), then moves the panel under it.
    void findPointerThroughCompositor();
    void askPointer(int triesLeft);
    void followPointer(const platform::WindowPlacement::Place& place);
    // sway centres the panel again as it maps it and at each resize, also after it was
    // moved: for a while after each, the panel is kept at its pin (OwnWindows).
    void confirmPlaceThroughCompositor();

    QWidget* content_;
    platform::WindowManager* windowManager_;
    bool translucent_ = false;
    bool open_ = false;
    quint32 previousWindow_ = 0;
    QElapsedTimer presented_; // since the panel was last shown
    std::optional<PanelPin> pin_;
    std::optional<int> room_;
    ResizeCoalescer resize_;
    bool keepingPlace_ = false; // sway put the panel under the pointer since it opened
};

} // namespace razu
