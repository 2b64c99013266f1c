#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace razu::test {

// A top-level window of another X client on the test display, standing for a window of
// another program: managed by the window manager, without a process id of ours.
class ForeignX11Window {
public:
    // What the window shows and announces about itself and its program.
    struct Options {
        QRect geometry = QRect(300, 300, 240, 160);
        QByteArray title = "foreign window"; // WM_NAME, Latin-1
        // WM_CLASS, when the class is given.
        QByteArray instance;
        QByteArray windowClass;
        QByteArray gtkApplicationId; // _GTK_APPLICATION_ID, when given
        // _NET_WM_PID with this process's id.
        bool announcePid = false;
        // Asks the window manager to keep the position and size.
        bool keepGeometry = false;
        quint32 background = 0xffffff;
        // Drawn through a 32-bit visual, the background's top byte its alpha, as a program
        // that draws for a compositor is (browsers, most toolkits' translucent windows).
        bool ownAlpha = false;
        // With a margin: the background only shows in a margin that wide along each edge;
        // inside it the window is filled with `inner` (its top byte the alpha at depth 32),
        // as a program draws its contents inside a translucent shadow.
        int margin = 0;
        quint32 inner = 0xffffffff;
        // Asks the window manager for no frame (_MOTIF_WM_HINTS), as programs that draw their
        // own title bar and shadow do.
        bool undecorated = false;
        // _NET_WM_WINDOW_OPACITY, when given (0xffffffff is opaque).
        std::optional<quint32> opacity;
    };

    // A window drawn for a compositor, as GTK4 programs and browsers draw theirs: through a
    // 32-bit visual, opaque `inner` (RRGGBB) inside a shadow of a quarter black `margin`
    // pixels wide, without a frame of the window manager's, kept where it is put.
    static Options drawnForACompositor(const QRect& geometry, const QByteArray& windowClass,
                                       quint32 inner, int margin);

    explicit ForeignX11Window(const QRect& geometry = QRect(300, 300, 240, 160));
    explicit ForeignX11Window(const Options& options);
    ~ForeignX11Window();
    ForeignX11Window(const ForeignX11Window&) = delete;
    ForeignX11Window& operator=(const ForeignX11Window&) = delete;

    bool valid() const { return window_ != 0; }
    // Whether the window is on screen: the window manager has taken it in and mapped it.
    bool shown() const;
    // The middle of the window on the screen, wherever the window manager put it.
    QPoint centre() const;
    quint32 id() const { return window_; }

    // Asks the window manager for the focus, as a task bar would.
    void activate();
    // Asks for the focus until activeWindow() names this window (the window manager drops
    // a request that comes while it is still busy with an earlier window); false when the
    // window did not get it within a few seconds.
    bool bringToFront(const std::function<quint32()>& activeWindow);
    // Claims the compositing manager's selection of screen 0, as a compositor would; the
    // claim ends with the window.
    void claimCompositorSelection();

    // As programs do, the window draws its colours again where the server asks it to (an
    // Expose): from the event loop of a process that has one, else when this is called
    // (its connection's descriptor has become readable).
    void answerExposures();
    int fileDescriptor() const;

private:
    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    quint32 window_ = 0;
    // Each window made and the colour it draws.
    std::vector<std::pair<quint32, quint32>> colours_;
    std::unique_ptr<QSocketNotifier> answering_;
};

} // namespace razu::test
