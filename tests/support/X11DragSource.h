#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

struct xcb_connection_t;

namespace razu::test {

// A drag out of a window of another X client, speaking XDND as a file manager does: the
// test presses the left button in the source's window, moves the pointer and lets go
// (xdotool); the source offers its data to the XDND-aware window under the pointer, drops
// on it when it accepted, and hands the data over when asked. All of it runs on a thread
// of its own, since a drop target in the test's own process asks for the data while its
// main thread waits for the answer.
class X11DragSource {
public:
    // The data by MIME type, e.g. {"text/uri-list", "file:///tmp/a.png\r\n"}; three at most.
    explicit X11DragSource(QList<std::pair<QByteArray, QByteArray>> offers,
                           const QRect& geometry = QRect(60, 620, 220, 140));
    ~X11DragSource();
    X11DragSource(const X11DragSource&) = delete;
    X11DragSource& operator=(const X11DragSource&) = delete;

    bool valid() const { return window_ != 0; }
    // Mapped by the window manager and on the screen.
    bool shown() const;
    QPoint centre() const;
    quint32 id() const { return window_; }

    // Where the drag is: a target under the pointer took the offer (its last status),
    // the drop went out, the target said it has finished with it.
    bool accepted() const { return accepted_; }
    bool dropped() const { return dropped_; }
    bool finished() const { return finished_; }
    // How many times the target asked for the data.
    int requests() const { return requests_; }

private:
    struct Atoms;
    void run();

    QList<std::pair<QByteArray, QByteArray>> offers_;
    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    quint32 window_ = 0;
    std::unique_ptr<Atoms> atoms_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> accepted_{false};
    std::atomic<bool> dropped_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

} // namespace razu::test
