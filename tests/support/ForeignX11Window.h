#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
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
        // The window's colour: its background, and what its program draws.
        quint32 background = 0xffffff;
        // No background at all (None): where the window is shown or uncovered the server
        // paints nothing, so it keeps whatever the screen showed there until its program
        // draws, as windows of many toolkits do.
        bool withoutBackground = false;
        // What its program draws where the server asks it to (an Expose), in the window's
        // colour: the part asked for (fill), or, as a careless program does, one diagonal
        // line across the whole window, two points at its opposite corners, or nothing.
        enum class Answer { fill, line, points, nothing };
        Answer answer = Answer::fill;
        // Drawn through a 32-bit visual, the background's top byte its alpha, as a program
        // that draws for a compositor is (browsers, most toolkits' translucent windows).
        bool ownAlpha = false;
        // With a margin: the background only shows in a margin that wide along each edge;
        // inside it the window is filled with `inner` (its top byte the alpha at depth 32),
        // as a program draws its contents inside a translucent shadow.
        int margin = 0;
        quint32 inner = 0xffffffff;
        // A child covering the whole window, without a background, drawn in `inner` as
        // `answer` says (the window itself draws its colour) and kept at the window's size by
        // its program: a top-level holding a drawing area of its own, as a video player or a
        // game does. Instead of a margin.
        bool drawingChild = false;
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

    // Asks for another size (and, when `move`, place) of the window as its program would,
    // through the window manager, answering exposures meanwhile; true once the server
    // reports the size, false when it did not within a few seconds.
    bool requestGeometry(const QRect& geometry, bool move);
    // Inverts all the window shows (an XOR with all ones), drawing nothing of its own, as a
    // program that flashes its window does.
    void invert();

private:
    struct Drawn {
        quint32 window = 0;
        quint32 colour = 0;
        Options::Answer answer = Options::Answer::fill;
    };
    void draw(const Drawn& drawn, const QRect& exposed);

    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    quint32 window_ = 0;
    QSize size_;        // of the window, as the server last reported it
    quint32 child_ = 0; // the drawing child, which the program keeps at the window's size
    // Each window made, the colour it draws and how.
    std::vector<Drawn> drawn_;
    std::unique_ptr<QSocketNotifier> answering_;
};

} // namespace razu::test
