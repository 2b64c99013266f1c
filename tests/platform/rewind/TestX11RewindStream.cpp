#include "platform/linux/X11RewindStream.h"
#include "platform/linux/X11ScreenLookups.h"
#include "support/AppProcess.h"
#include "support/CompositingManager.h"
#include "support/ForeignProcessWindow.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTest>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

using razu::test::ForeignX11Window;
using namespace razu;
using namespace razu::platform;

using razu::test::LentX11Connection;

namespace {

// Paints part of a window (window coordinates) in a colour of its depth, as its program
// draws; the server has drawn it on return.
void paintWindow(xcb_connection_t* c, xcb_window_t window, const QRect& part, quint32 colour) {
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t r{std::int16_t(part.x()), std::int16_t(part.y()),
                            std::uint16_t(part.width()), std::uint16_t(part.height())};
    xcb_poly_fill_rectangle(c, window, gc, 1, &r);
    xcb_free_gc(c, gc);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// A managed top-level window of another "program": the process id, class and title the test
// chooses, filled with one colour. Made on a connection the server counts as another
// process's, it is that process's window, and says so in _NET_WM_PID.
class TestWindow {
public:
    TestWindow(const LentX11Connection& program, const QRect& rect, std::optional<quint32> colour,
               const QByteArray& windowClass, const QByteArray& title,
               const std::optional<QRect>& shape = std::nullopt)
        : TestWindow(program.connection(), rect, colour, quint32(program.pid()), windowClass, title,
                     shape) {}
    // Without a colour the window has no background: until its program draws, it shows what
    // the screen showed there.
    // A parent makes it a window inside another one (at rect there), as an embedded window is;
    // an unmanaged one the window manager leaves alone.
    TestWindow(xcb_connection_t* c, const QRect& rect, std::optional<quint32> colour,
               std::optional<quint32> pid, const QByteArray& windowClass, const QByteArray& title,
               const std::optional<QRect>& shape = std::nullopt, xcb_window_t parent = XCB_NONE,
               bool unmanaged = false)
        : c_(c) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        id_ = xcb_generate_id(c);
        // In the order of their bits: the background, override-redirect, the events.
        std::uint32_t values[3] = {};
        std::uint32_t mask = 0;
        int n = 0;
        if (colour) {
            mask |= XCB_CW_BACK_PIXEL;
            values[n++] = *colour;
        }
        if (unmanaged) {
            mask |= XCB_CW_OVERRIDE_REDIRECT;
            values[n++] = 1;
        }
        // A program with something to show draws it again where the server asks it to (an
        // Expose), as programs do; one without (a hung program) never does.
        if (colour) {
            mask |= XCB_CW_EVENT_MASK;
            values[n++] = XCB_EVENT_MASK_EXPOSURE;
            drawing_.emplace_back(QRect(QPoint(0, 0), rect.size()), *colour);
            answering_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c),
                                                           QSocketNotifier::Read);
            QObject::connect(answering_.get(), &QSocketNotifier::activated, answering_.get(),
                             [this] { answerExposures(); });
        }
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id_, parent ? parent : screen->root,
                          std::int16_t(rect.x()), std::int16_t(rect.y()),
                          std::uint16_t(rect.width()), std::uint16_t(rect.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values);
        const QByteArray cls = windowClass.toLower() + '\0' + windowClass + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(cls.size()), cls.constData());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, atom("_NET_WM_NAME"),
                            atom("UTF8_STRING"), 8, std::uint32_t(title.size()), title.constData());
        if (pid)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, atom("_NET_WM_PID"),
                                XCB_ATOM_CARDINAL, 32, 1, &*pid);
        // Ask the window manager to keep it where it was put.
        struct {
            std::uint32_t flags, pad[4], minW, minH, maxW, maxH, incW, incH, minA[2], maxA[2],
                baseW, baseH, gravity;
        } hints{};
        hints.flags = 1 | 2 | 4 | 8; // user position and size, program position and size
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, &hints);
        if (shape) {
            const xcb_rectangle_t r{std::int16_t(shape->x()), std::int16_t(shape->y()),
                                    std::uint16_t(shape->width()), std::uint16_t(shape->height())};
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                                 XCB_CLIP_ORDERING_UNSORTED, id_, 0, 0, 1, &r);
        }
        shown()[id_] = this;
        xcb_map_window(c, id_);
        xcb_flush(c);
    }
    // Sets a text property, as a program announces its desktop file.
    void setText(const char* property, const QByteArray& value) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, atom(property), atom("UTF8_STRING"), 8,
                            std::uint32_t(value.size()), value.constData());
        xcb_flush(c_);
    }
    // Paints the window over in another colour.
    void fill(quint32 colour) {
        xcb_change_window_attributes(c_, id_, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(c_, 0, id_, 0, 0, 0, 0);
        xcb_flush(c_);
        if (answering_) drawing_ = {{QRect(0, 0, 0x7fff, 0x7fff), colour}};
    }
    // Paints part of the window (window coordinates), as a program draws; the server has
    // drawn it on return.
    void paint(const QRect& part, quint32 colour) {
        paintWindow(c_, id_, part, colour);
        if (answering_) drawing_.emplace_back(part, colour);
        answerExposures();
    }
    // Asks for another size, as a program does; the window manager gives it.
    void resize(QSize size) {
        const std::uint32_t values[] = {std::uint32_t(size.width()), std::uint32_t(size.height())};
        xcb_configure_window(c_, id_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(c_);
    }
    // The window's inside on the screen now.
    QRect area() const {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, id_), nullptr);
        auto* t = xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, id_, screen->root, 0, 0), nullptr);
        QRect r;
        if (g && t) r = QRect(t->dst_x, t->dst_y, g->width, g->height);
        std::free(g);
        std::free(t);
        answerQueued();
        return r;
    }
    xcb_window_t id() const { return id_; }
    // The child of the root it lies in: the window manager's frame around it.
    xcb_window_t frame() const {
        xcb_window_t current = id_;
        while (true) {
            auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, current), nullptr);
            if (!tree) return current;
            const xcb_window_t parent = tree->parent, root = tree->root;
            std::free(tree);
            if (parent == root || parent == XCB_NONE) return current;
            current = parent;
        }
    }
    // Draws again what the server asked for, for every window of this program (windows on one
    // connection read each other's events).
    void answerExposures() { answer(xcb_poll_for_event); }
    // The same for what a reply read meanwhile brought along: the connection's descriptor
    // does not tell of events already read.
    void answerQueued() const { answer(xcb_poll_for_queued_event); }
    void answer(xcb_generic_event_t* (*next)(xcb_connection_t*)) const {
        while (xcb_generic_event_t* event = next(c_)) {
            if ((event->response_type & 0x7f) == XCB_EXPOSE) {
                const auto* exposed = reinterpret_cast<const xcb_expose_event_t*>(event);
                const QRect area(exposed->x, exposed->y, exposed->width, exposed->height);
                const auto window = shown().find(exposed->window);
                if (window != shown().end()) window->second->redraw(area);
            }
            std::free(event);
        }
    }
    ~TestWindow() {
        shown().erase(id_);
        xcb_destroy_window(c_, id_);
        xcb_flush(c_);
    }
    // Where the window's inside is on the screen now.
    QPoint centre() const {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, id_), nullptr);
        auto* t = xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, id_, screen->root, 0, 0), nullptr);
        QPoint p;
        if (g && t) p = QPoint(t->dst_x + g->width / 2, t->dst_y + g->height / 2);
        std::free(g);
        std::free(t);
        answerQueued();
        return p;
    }
    bool managed() const {
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, id_, atom("WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 0, 2),
            nullptr);
        const bool yes = reply && reply->type != XCB_NONE;
        std::free(reply);
        answerQueued();
        return yes;
    }

private:
    static std::map<xcb_window_t, TestWindow*>& shown() {
        static std::map<xcb_window_t, TestWindow*> windows;
        return windows;
    }
    void redraw(const QRect& area) const {
        for (const auto& [part, colour] : drawing_)
            if (part.intersects(area)) paintWindow(c_, id_, part & area, colour);
    }
    xcb_atom_t atom(const char* name) const {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return a;
    }
    xcb_connection_t* c_;
    xcb_window_t id_ = 0;
    // What its program has drawn, in order, to draw again when asked.
    std::vector<std::pair<QRect, quint32>> drawing_;
    std::unique_ptr<QSocketNotifier> answering_;
};

bool black(const QImage& image, QPoint p) {
    return qRed(image.pixel(p)) < 16 && qGreen(image.pixel(p)) < 16 && qBlue(image.pixel(p)) < 16;
}

bool near(QRgb pixel, quint32 colour) {
    return std::abs(qRed(pixel) - int((colour >> 16) & 0xff)) < 16 &&
           std::abs(qGreen(pixel) - int((colour >> 8) & 0xff)) < 16 &&
           std::abs(qBlue(pixel) - int(colour & 0xff)) < 16;
}

bool sameColour(const QImage& image, QPoint p, quint32 colour) {
    return near(image.pixel(p), colour);
}

// What a window left out draws in the tests below: text as a screen shows it, ink on a light
// ground, the same for the same place of the window and seed. Each program has its own ink.
bool inkAt(QPoint p, quint32 seed) {
    std::uint32_t x = std::uint32_t(p.x()) * 73856093u ^ std::uint32_t(p.y()) * 19349663u ^ seed;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return x % 5 == 0;
}
constexpr quint32 vaultInk = 0x203080;
constexpr quint32 ownInk = 0x802030;
constexpr quint32 paper = 0xf4f0e4;

// Counts the pixels of the left-out window's text (seed 1 in vaultInk) at their places in a
// frame's screen, the window lying at area.
std::function<int(const QImage&)> inkShownIn(QRect area) {
    return [area](const QImage& screen) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); y += 3)
            for (int x = area.left(); x <= area.right(); x += 3)
                if (inkAt(QPoint(x, y) - area.topLeft(), 1) &&
                    (screen.pixel(x, y) & 0xffffff) == vaultInk)
                    ++count;
        return count;
    };
}

// Counts the pixels of a left-out window's ink in `area` of a frame's screen, whatever text it
// shows.
std::function<int(const QImage&)> anyInkShownIn(QRect area) {
    return [area](const QImage& screen) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); y += 3)
            for (int x = area.left(); x <= area.right(); x += 3)
                if ((screen.pixel(x, y) & 0xffffff) == vaultInk) ++count;
        return count;
    };
}

// How many of the points sampled every 3 pixels across `area` of a frame's screen show the text
// a program draws there (`seed` in `ink` on paper, the window lying at `area`), and how many
// were sampled.
std::pair<int, int> textShownIn(const QImage& screen, const QRect& area, quint32 seed,
                                quint32 ink) {
    int shown = 0, sampled = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3) {
            ++sampled;
            const quint32 expected = inkAt(QPoint(x, y) - area.topLeft(), seed) ? ink : paper;
            if ((screen.pixel(x, y) & 0xffffff) == expected) ++shown;
        }
    return {shown, sampled};
}

// Draws that text into part of a window (window coordinates), as a program puts an image.
void putText(xcb_connection_t* c, xcb_window_t window, const QRect& part, quint32 seed,
             quint32 ink) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    constexpr int strip = 32;
    for (int top = part.top(); top <= part.bottom(); top += strip) {
        const int rows = std::min(strip, part.bottom() - top + 1);
        std::vector<std::uint32_t> pixels(std::size_t(part.width()) * std::size_t(rows));
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < part.width(); ++x)
                pixels[std::size_t(y) * std::size_t(part.width()) + std::size_t(x)] =
                    inkAt(QPoint(part.left() + x, top + y), seed) ? ink : paper;
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, std::uint16_t(part.width()),
                      std::uint16_t(rows), std::int16_t(part.left()), std::int16_t(top), 0,
                      screen->root_depth, std::uint32_t(pixels.size() * 4),
                      reinterpret_cast<const std::uint8_t*>(pixels.data()));
    }
    xcb_free_gc(c, gc);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// How a test program answers when the server asks it to draw its window again (an Expose):
// all of its text, or only a line across it, or two points at opposite corners, as programs
// that misbehave do.
enum class Answer { text, line, points };

// Answers the exposures of a program's window (made without a background) from the test's
// event loop.
class Answering {
public:
    Answering(xcb_connection_t* c, xcb_window_t window, Answer answer, quint32 seed, quint32 ink)
        : c_(c)
        , window_(window)
        , answer_(answer)
        , seed_(seed)
        , ink_(ink)
        , notifier_(xcb_get_file_descriptor(c), QSocketNotifier::Read) {
        const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_,
                         [this] { answerExposures(); });
    }
    void answerExposures() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            if ((event->response_type & 0x7f) == XCB_EXPOSE) {
                const auto* exposed = reinterpret_cast<const xcb_expose_event_t*>(event);
                if (exposed->window == window_) draw(exposed);
            }
            std::free(event);
        }
    }

private:
    void draw(const xcb_expose_event_t* exposed) {
        const auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window_), nullptr);
        const QSize size = g ? QSize(g->width, g->height) : QSize();
        std::free(const_cast<xcb_get_geometry_reply_t*>(g));
        if (answer_ == Answer::text) {
            putText(c_, window_, QRect(exposed->x, exposed->y, exposed->width, exposed->height),
                    seed_, ink_);
            return;
        }
        const std::uint32_t values[] = {0x00c000, 2};
        const xcb_gcontext_t gc = xcb_generate_id(c_);
        xcb_create_gc(c_, gc, window_, XCB_GC_FOREGROUND | XCB_GC_LINE_WIDTH, values);
        if (answer_ == Answer::line) {
            const xcb_point_t line[] = {
                {0, 0}, {std::int16_t(size.width() - 1), std::int16_t(size.height() - 1)}};
            xcb_poly_line(c_, XCB_COORD_MODE_ORIGIN, window_, gc, 2, line);
        } else {
            const xcb_point_t points[] = {
                {0, 0}, {std::int16_t(size.width() - 1), std::int16_t(size.height() - 1)}};
            xcb_poly_point(c_, XCB_COORD_MODE_ORIGIN, window_, gc, 2, points);
        }
        xcb_free_gc(c_, gc);
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    xcb_window_t window_;
    Answer answer_;
    quint32 seed_;
    quint32 ink_;
    QSocketNotifier notifier_;
};

// What the screen shows at a point, as the compositing manager made it.
QRgb onScreen(xcb_connection_t* c, QPoint p) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto* reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                          std::int16_t(p.x()), std::int16_t(p.y()), 1, 1, ~0u),
                            nullptr);
    QRgb pixel = 0;
    if (reply && xcb_get_image_data_length(reply) >= 4)
        std::memcpy(&pixel, xcb_get_image_data(reply), 4);
    std::free(reply);
    return pixel | 0xff000000u;
}

QString describe(QRgb pixel) {
    return QStringLiteral("#%1").arg(pixel & 0xffffff, 6, 16, QLatin1Char('0'));
}

QString reasonOf(const RewindStream::Outcome& outcome) {
    const auto* reason = std::get_if<QString>(&outcome);
    return reason ? *reason : QString();
}

// The frames a stream hands over on its own thread, kept for the test's. The stream stops
// before they go, also when a test ends early.
class ReceivedFrames {
public:
    // probe: a measure of each frame's screen (the source when scaled, else the frame), taken
    // as it comes.
    explicit ReceivedFrames(X11RewindStream& stream,
                            std::function<int(const QImage&)> probe = nullptr)
        : stream_(stream)
        , probe_(std::move(probe)) {
        stream.onFrame = [this](const QImage& image, const QImage& source, quint64) {
            const int measure = probe_ ? probe_(source.isNull() ? image : source) : 0;
            std::lock_guard lock(mutex_);
            frames_.append(image);
            lastSource_ = source;
            measures_.append(measure);
        };
    }
    ~ReceivedFrames() { stream_.stop(); }
    ReceivedFrames(const ReceivedFrames&) = delete;
    ReceivedFrames& operator=(const ReceivedFrames&) = delete;

    qsizetype count() const {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    QImage last() const {
        std::lock_guard lock(mutex_);
        return frames_.last();
    }
    QImage at(qsizetype i) const {
        std::lock_guard lock(mutex_);
        return frames_.at(i);
    }
    // The screen the last frame was scaled from (null when it was not scaled).
    QImage lastSource() const {
        std::lock_guard lock(mutex_);
        return lastSource_;
    }
    // The probe's measures of the frames from `from` on, largest first.
    int largestMeasureSince(qsizetype from) const {
        std::lock_guard lock(mutex_);
        int largest = 0;
        for (qsizetype i = from; i < measures_.size(); ++i)
            largest = std::max(largest, measures_[i]);
        return largest;
    }

private:
    X11RewindStream& stream_;
    std::function<int(const QImage&)> probe_;
    QList<int> measures_;
    mutable std::mutex mutex_;
    QList<QImage> frames_;
    QImage lastSource_;
};

constexpr quint32 white = 0xffffff;
constexpr quint32 red = 0xff0000;
constexpr quint32 green = 0x00ff00;

} // namespace

class TestX11RewindStream : public QObject {
    Q_OBJECT
    xcb_connection_t* c = nullptr;
    std::shared_ptr<ScreenLookups> lookups;
    DisplayInfo display;

    RewindSettings settingsExcluding(const QStringList& apps, double sampleSec = 1) const {
        RewindSettings settings = RewindSettings::defaults();
        settings.capture.enabled = true;
        settings.capture.sampleSec = sampleSec;
        settings.capture.exclusions.apps = apps;
        return settings;
    }
    // Starts the stream on the display with the settings' entries standing for themselves.
    RewindStream::Outcome start(X11RewindStream& stream, const RewindSettings& settings) const {
        return stream.start(display.id, settings,
                            RewindExclusions::resolve(settings.capture.exclusions.apps));
    }
    // Where a point of the screen lands in a frame.
    QPoint at(const QImage& image, QPoint p) const {
        const double sx = double(image.width()) / display.bounds.width();
        const double sy = double(image.height()) / display.bounds.height();
        return QPoint(int((p.x() - display.bounds.x()) * sx),
                      int((p.y() - display.bounds.y()) * sy));
    }

private slots:
    void initTestCase() {
        c = xcb_connect(nullptr, nullptr);
        QVERIFY(c && !xcb_connection_has_error(c));
        lookups = std::shared_ptr<ScreenLookups>(X11ScreenLookups::create());
        const QList<DisplayInfo> displays = lookups->displays();
        QVERIFY(!displays.isEmpty());
        display = displays.first();
    }
    void cleanupTestCase() {
        if (c) xcb_disconnect(c);
    }

    void onlyIncludedProgramsKeepTheirPixels() {
        LentX11Connection editorProgram, vaultProgram, lockerProgram;
        QVERIFY(editorProgram.ok() && vaultProgram.ok() && lockerProgram.ok());
        TestWindow editor(editorProgram, QRect(20, 40, 200, 150), white, "Editor", "notes.txt");
        TestWindow vault(vaultProgram, QRect(260, 40, 200, 150), white, "Vault", "secrets");
        TestWindow privateTab(editorProgram, QRect(20, 240, 200, 150), white, "Editor",
                              "Bank (Incognito)");
        // A window of this very process (the program never keeps its own), naming none.
        TestWindow unknown(c, QRect(260, 240, 200, 150), white, std::nullopt, "Mystery", "who");
        // Excluded by the desktop file it announces, not by its class.
        TestWindow locker(lockerProgram, QRect(500, 40, 200, 150), white, "Locker", "vault");
        locker.setText("_GTK_APPLICATION_ID", "org.example.Locker");
        QTRY_VERIFY(editor.managed() && vault.managed() && privateTab.managed() &&
                    unknown.managed() && locker.managed());

        X11RewindStream stream(lookups);
        std::atomic<int> frames{0};
        stream.onFrame = [&](const QImage&, const QImage&, quint64) { ++frames; };
        const auto outcome = start(stream, settingsExcluding({"Vault", "org.example.Locker"}));
        QVERIFY2(std::holds_alternative<RewindExclusions::FilterPlan>(outcome),
                 qPrintable(reasonOf(outcome)));
        QTRY_VERIFY(frames > 0);
        const QImage image = stream.grabNow();
        QVERIFY(!image.isNull());
        QVERIFY(image.width() % 2 == 0 && image.height() % 2 == 0);
        QVERIFY(std::max(image.width(), image.height()) <= 1600);
        QVERIFY(sameColour(image, at(image, editor.centre()), white));
        QVERIFY(black(image, at(image, vault.centre())));
        QVERIFY(black(image, at(image, privateTab.centre())));
        QVERIFY(black(image, at(image, unknown.centre())));
        QVERIFY(black(image, at(image, locker.centre())));
        // The window manager's frame around the included window: its title bar.
        QVERIFY(black(image, at(image, editor.centre() - QPoint(0, 75 + 6))));
        QVERIFY(stream.markBytesNow() > 0);
        stream.stop();
        const int after = frames;
        QTest::qWait(50);
        QCOMPARE(frames.load(), after);
        // Stopped for a while, it keeps the marks of what the windows left out showed (a copy
        // still shown after a pause is one); stopped for good, it gives them back.
        QVERIFY(stream.markBytesNow() > 0);
        stream.release();
        QCOMPARE(stream.markBytesNow(), std::size_t(0));
    }

    // A private window titled only through WM_NAME is judged alike by the stream's filter and
    // by the look-ups the tick asks: it is cut out, and nothing is left uncovered.
    void privateTitleOnlyInWmName() {
        test::ForeignX11Window::Options options;
        options.geometry = QRect(600, 300, 300, 200);
        options.instance = "browser";
        options.windowClass = "Browser";
        options.title = "Bank (Incognito)";
        test::ForeignProcessWindow browser(options);
        QVERIFY(browser.valid());
        const auto listed = [&] {
            const auto windows = lookups->onScreenWindows();
            for (const RewindExclusions::ShareableWindow& w :
                 windows.value_or(QList<RewindExclusions::ShareableWindow>{}))
                if (w.id == browser.id()) return w.title;
            return std::optional<QString>();
        };
        QTRY_COMPARE(listed(), std::optional<QString>("Bank (Incognito)"));

        X11RewindStream stream(lookups);
        const auto outcome = start(stream, settingsExcluding({}, 86400));
        QVERIFY2(std::holds_alternative<RewindExclusions::FilterPlan>(outcome),
                 qPrintable(reasonOf(outcome)));
        const auto& plan = std::get<RewindExclusions::FilterPlan>(outcome);
        QVERIFY(plan.includedPIDs.contains(qint32(browser.pid())));
        QCOMPARE(plan.exceptedWindowIDs, QList<quint32>{browser.id()});
        QCOMPARE(RewindExclusions::uncoveredPrivateWindows(*lookups->onScreenWindows(), plan),
                 QList<quint32>{});
        const QImage image = stream.grabNow();
        QVERIFY(!image.isNull());
        const QPoint centre =
            test::AppProcess::windowGeometry(QString::number(browser.id())).center();
        QVERIFY(black(image, at(image, centre)));
        stream.stop();
    }

    // A display that goes away ends the stream once, with the reason.
    void aLostDisplayEndsTheStream() {
        QProcess server;
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
             QStringLiteral("0"),
             QStringLiteral("%1x%2x24").arg(display.bounds.width()).arg(display.bounds.height()),
             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server.waitForStarted(5000)) QSKIP("Xvfb is not installed");
        QVERIFY(server.waitForReadyRead(10000));
        const QByteArray name = ':' + server.readLine().trimmed();

        X11RewindStream stream(lookups, name);
        std::atomic<int> frames{0};
        std::mutex lock;
        QStringList reasons;
        stream.onFrame = [&](const QImage&, const QImage&, quint64) { ++frames; };
        stream.onStopped = [&](const QString& reason) {
            std::lock_guard guard(lock);
            reasons << reason;
        };
        const auto outcome = start(stream, settingsExcluding({}));
        QVERIFY2(std::holds_alternative<RewindExclusions::FilterPlan>(outcome),
                 qPrintable(reasonOf(outcome)));
        QTRY_VERIFY(frames > 0);
        server.kill();
        server.waitForFinished(5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                std::lock_guard guard(lock);
                return !reasons.isEmpty();
            }(),
            10000);
        QTest::qWait(1200);
        std::lock_guard guard(lock);
        QCOMPARE(reasons.size(), 1);
        QVERIFY2(reasons.first().contains("the display connection was lost"),
                 qPrintable(reasons.first()));
    }

    // Outside its shape a window shows what lies beneath, which keeps its own verdict.
    void shapedWindowsKeepOnlyTheirShape() {
        LentX11Connection vaultProgram, editorProgram;
        QVERIFY(vaultProgram.ok() && editorProgram.ok());
        TestWindow vault(vaultProgram, QRect(500, 300, 400, 300), red, "Vault", "secrets");
        TestWindow notes(editorProgram, QRect(1000, 300, 400, 300), green, "Editor", "notes.txt");
        QTRY_VERIFY(vault.managed() && notes.managed());
        const QRect leftHalf(0, 0, 150, 200);
        TestWindow overVault(editorProgram, QRect(550, 350, 300, 200), white, "Editor", "clock",
                             leftHalf);
        TestWindow overNotes(editorProgram, QRect(1050, 350, 300, 200), white, "Editor", "clock",
                             leftHalf);
        QTRY_VERIFY(overVault.managed() && overNotes.managed());
        QTest::qWait(200);

        X11RewindStream stream(lookups);
        const ReceivedFrames frames(stream);
        const auto outcome = start(stream, settingsExcluding({"Vault"}, 86400));
        QVERIFY2(std::holds_alternative<RewindExclusions::FilterPlan>(outcome),
                 qPrintable(reasonOf(outcome)));
        // The windows count once their programs have drawn them again, as the stream asks.
        const QPoint inside(-75, 0), outside(75, 0);
        QImage image;
        QTRY_VERIFY(!(image = stream.grabNow()).isNull() &&
                    sameColour(image, at(image, overNotes.centre() + inside), white));
        QVERIFY(sameColour(image, at(image, overVault.centre() + inside), white));
        QVERIFY(black(image, at(image, overVault.centre() + outside)));
        QVERIFY(sameColour(image, at(image, overNotes.centre() + inside), white));
        QVERIFY(sameColour(image, at(image, overNotes.centre() + outside), green));
        stream.stop();
    }

    // After the first frame only what changed is read and scaled again: each later frame is
    // what a whole new grab gives, and an excluded program drawing stays black.
    //
    // Under a compositing manager the frame is laid together from the included windows' own
    // contents, and what their programs drew is read again: a drawing of the excluded program
    // takes no grab at all.
    void changedPartsMatchAWholeGrab_data() {
        QTest::addColumn<QString>("compositor");
        QTest::newRow("without a compositor") << QString();
        QTest::newRow("picom") << "picom";
    }
    void changedPartsMatchAWholeGrab() {
        QFETCH(QString, compositor);
        LentX11Connection editorProgram, vaultProgram;
        QVERIFY(editorProgram.ok() && vaultProgram.ok());
        TestWindow editor(editorProgram, QRect(100, 500, 400, 300), white, "Editor", "notes.txt");
        TestWindow vault(vaultProgram, QRect(700, 500, 400, 300), red, "Vault", "secrets");
        QTRY_VERIFY(editor.managed() && vault.managed());
        // A window with its own alpha across both: opaque inside a translucent margin.
        test::ForeignProcessWindow glass(ForeignX11Window::drawnForACompositor(
            QRect(420, 560, 400, 200), "Glass", 0x2040c0, 30));
        QVERIFY(glass.valid());
        std::optional<test::CompositingManager> manager;
        if (!compositor.isEmpty()) {
            manager.emplace(compositor);
            if (!manager->running()) QSKIP(qPrintable(manager->failure()));
        }
        QTest::qWait(300); // let the window manager finish drawing

        const RewindSettings settings = settingsExcluding({"Vault"}, 86400);
        X11RewindStream stream(lookups);
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(start(stream, settings)));
        QVERIFY(!stream.grabNow().isNull());
        // A point inside a window, on the screen (the window manager placed the windows).
        const auto inside = [](const TestWindow& window, QPoint p) {
            return window.centre() - QPoint(200, 150) + p;
        };
        // Each frame beside a whole grab by a stream of its own, taken just after; the
        // window manager's own drawing (a clock) may come between them, so a few tries.
        // The screen each was scaled from, handed on for its text, matches too, and holds
        // nothing of the excluded program. The last screen handed on is held while the next
        // grab is taken, as the engine holds the newest frame's until another comes: the
        // stream then writes into the screen before, brought up to date.
        // A new stream takes no window on faith: it shows each once its program has drawn it
        // again when asked, which the frame it hands over first waits for.
        QImage held;
        const auto matchesWholeGrab = [&] {
            for (int attempt = 0; attempt < 5; ++attempt) {
                X11RewindStream whole(lookups);
                const ReceivedFrames wholeFrames(whole);
                if (!std::holds_alternative<RewindExclusions::FilterPlan>(start(whole, settings)))
                    return false;
                if (!QTest::qWaitFor([&] { return wholeFrames.count() > 0; }, 10000)) return false;
                QImage source, wholeSource;
                const QImage frame = stream.grabNow(&source);
                const bool same = !frame.isNull() && frame == whole.grabNow(&wholeSource) &&
                                  source.size() == display.bounds.size() && source == wholeSource;
                held = source;
                if (same) return black(source, vault.centre() - display.bounds.topLeft());
            }
            return false;
        };
        // A few words typed, a line at the window's edge, a pixel: odd places and sizes.
        editor.paint(QRect(10, 10, 37, 11), green);
        QVERIFY(matchesWholeGrab());
        editor.paint(QRect(0, 150, 400, 1), red);
        editor.paint(QRect(399, 299, 1, 1), green);
        QVERIFY(matchesWholeGrab());
        const QImage drawn = stream.grabNow();
        QVERIFY(sameColour(drawn, at(drawn, editor.centre() + QPoint(0, 60)), white));
        QVERIFY(sameColour(drawn, at(drawn, inside(editor, QPoint(30, 16))), green));

        // The excluded program draws, alone and beside a change that is kept.
        vault.paint(QRect(0, 0, 400, 300), white);
        QVERIFY(matchesWholeGrab());
        vault.paint(QRect(50, 50, 100, 100), green);
        editor.paint(QRect(200, 200, 50, 50), green);
        QVERIFY(matchesWholeGrab());
        const QImage image = stream.grabNow();
        QVERIFY(black(image, at(image, vault.centre())));
        QVERIFY(black(image, at(image, inside(vault, QPoint(100, 100)))));
        QVERIFY(sameColour(image, at(image, inside(editor, QPoint(225, 225))), green));

        // The window with its own alpha draws in its margin, translucent and opaque, over
        // both programs.
        // (The test draws there itself; a new stream asks every program to draw its windows
        // again, which the program answers with its own colours: so the frame is looked at
        // before a whole grab is compared with it.)
        const QRect glassArea = test::AppProcess::clientArea(QString::number(glass.id()));
        paintWindow(c, glass.id(), QRect(0, 0, 400, 12), 0x80008000);
        paintWindow(c, glass.id(), QRect(5, 180, 390, 7), 0xffc0c000);
        const QImage glassy = stream.grabNow();
        const QPoint overEditor(glassArea.left() + 10, glassArea.top() + 5);
        const QPoint overVault(glassArea.right() - 10, glassArea.top() + 5);
        QVERIFY(glassArea.right() - 10 > vault.centre().x() - 200);
        QVERIFY(sameColour(glassy, at(glassy, glassArea.center()), 0x2040c0));
        QVERIFY(
            sameColour(glassy, at(glassy, QPoint(overVault.x(), glassArea.top() + 183)), 0xc0c000));
        if (manager) {
            // Half green over white, and over the excluded program half green over black.
            QVERIFY(sameColour(glassy, at(glassy, overEditor), 0x80ff80));
            QVERIFY(sameColour(glassy, at(glassy, overVault), 0x008000));
        }
        QVERIFY(matchesWholeGrab());
        if (manager) {
            // Nothing of the excluded program's drawing is read again.
            QTRY_VERIFY(stream.tickNow().isNull());
            vault.paint(QRect(0, 0, 400, 300), white);
            QTest::qWait(300);
            QVERIFY(stream.tickNow().isNull());
            editor.paint(QRect(20, 20, 10, 10), red);
            bool grabbed = false;
            QTRY_VERIFY((grabbed = grabbed || !stream.tickNow().isNull()));
        }
        stream.stop();
    }

    // A window drawn through a 32-bit visual leaves its alpha in the screen's pixels, here
    // below its colours. Without a compositing manager the server shows its colours as they
    // are: it is kept like any other window, and its pixels come out opaque. Inside the window
    // manager's 24-bit frame a compositing manager shows it opaque too (here one that owns
    // the selection and composites nothing): the frame, now laid together from the windows'
    // own contents, shows it alike.
    void windowsWithTheirOwnAlphaComeOutOpaque() {
        ForeignX11Window::Options options;
        options.geometry = QRect(40, 60, 300, 200);
        options.instance = "glass";
        options.windowClass = "Glass";
        options.ownAlpha = true;
        options.background = 0x2080c0e0;
        test::ForeignProcessWindow glass(options);
        QVERIFY(glass.valid());
        const QRect area = test::AppProcess::clientArea(QString::number(glass.id()));
        QVERIFY(area.isValid());

        X11RewindStream stream(lookups);
        const ReceivedFrames frames(stream);
        const auto count = [&] { return frames.count(); };
        const auto last = [&] { return frames.last(); };
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(
            start(stream, settingsExcluding({}, 60))));
        QTRY_VERIFY_WITH_TIMEOUT(count() >= 1, 10000);
        // Read as stored: QImage::pixel() would report any RGB32 pixel as opaque.
        const auto everyPixelOpaque = [](const QImage& image) {
            if (image.format() != QImage::Format_RGB32) return false;
            for (int y = 0; y < image.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(row[x]) != 0xff) return false;
            }
            return true;
        };
        // The frame and the screen it was scaled from, as the stream promises its receiver,
        // which then does not check them.
        QVERIFY(stream.opaqueFrames());
        const auto keptOpaque = [&](const QImage& frame) {
            if (!sameColour(frame, at(frame, area.center()), 0x80c0e0)) return false;
            const QImage source = frames.lastSource();
            return everyPixelOpaque(frame) && (source.isNull() || everyPixelOpaque(source));
        };
        // The window counts once its program has drawn it again, as the stream asked: a frame
        // taken before may show it black.
        QTRY_VERIFY_WITH_TIMEOUT(keptOpaque(last()) || (stream.requestFrame(), false), 10000);
        QVERIFY(!frames.lastSource().isNull());

        ForeignX11Window compositor(QRect(900, 700, 40, 40));
        compositor.claimCompositorSelection();
        const qsizetype seen = count();
        stream.requestFrame();
        // A grab under way when the selection was claimed may still come; the one asked for
        // follows it.
        QTRY_VERIFY_WITH_TIMEOUT(count() > seen + 1 || (count() > seen && keptOpaque(last())),
                                 10000);
        QVERIFY(keptOpaque(last()));
        stream.stop();
    }

    // Under a compositing manager the screen blends windows: one drawn through a 32-bit
    // visual with its own alpha, one made see-through by its opacity property or by a rule of
    // the manager's own. The frame shows what included programs draw and nothing of an
    // excluded one, not even through a translucent window above it.
    void compositedFramesShowOnlyWhatIncludedProgramsDraw_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("byProperty");
        QTest::newRow("picom") << "picom" << QStringList() << true;
        QTest::newRow("xcompmgr") << "xcompmgr" << QStringList() << true;
        // Every window but the active one at half its opacity, with no property to say so.
        QTest::newRow("picom, inactive windows at half")
            << "picom" << QStringList{"--inactive-opacity", "0.5"} << false;
    }
    void compositedFramesShowOnlyWhatIncludedProgramsDraw() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, byProperty);
        LentX11Connection vaultProgram, notesProgram;
        QVERIFY(vaultProgram.ok() && notesProgram.ok());
        TestWindow vault(vaultProgram, QRect(100, 100, 800, 400), red, "Vault", "secrets");
        TestWindow notes(notesProgram, QRect(1000, 100, 800, 400), green, "Notes", "notes.txt");
        QTRY_VERIFY(vault.managed() && notes.managed());
        // Drawn for a compositor: opaque white inside a shadow of a quarter black, 40 pixels
        // wide, with no frame around it; its left shadow lies over the excluded program, its
        // right one over the included one.
        test::ForeignProcessWindow glass(
            ForeignX11Window::drawnForACompositor(QRect(700, 150, 500, 300), "Glass", white, 40));
        // An ordinary window at half its opacity over the excluded program.
        ForeignX11Window::Options halfOptions;
        halfOptions.geometry = QRect(300, 330, 300, 140);
        halfOptions.instance = "half";
        halfOptions.windowClass = "Half";
        halfOptions.keepGeometry = true;
        if (byProperty) halfOptions.opacity = 0x80000000;
        test::ForeignProcessWindow half(halfOptions);
        // A program drawing through a 32-bit visual inside the window manager's 24-bit frame,
        // half-transparent grey, which the frame shows opaque.
        ForeignX11Window::Options framedOptions;
        framedOptions.geometry = QRect(1300, 650, 300, 200);
        framedOptions.instance = "framed";
        framedOptions.windowClass = "Framed";
        framedOptions.ownAlpha = true;
        framedOptions.background = 0x80606060;
        framedOptions.keepGeometry = true;
        test::ForeignProcessWindow framed(framedOptions);
        QVERIFY(glass.valid() && half.valid() && framed.valid());

        test::CompositingManager compositor(program, arguments);
        if (!compositor.running()) QSKIP(qPrintable(compositor.failure()));
        const QRect glassArea = test::AppProcess::clientArea(QString::number(glass.id()));
        const QPoint leftShadow(glassArea.left() + 20, glassArea.center().y());
        const QPoint rightShadow(glassArea.right() - 20, glassArea.center().y());
        const QPoint halfCentre = test::AppProcess::clientArea(QString::number(half.id())).center();
        const QPoint framedCentre =
            test::AppProcess::clientArea(QString::number(framed.id())).center();
        // The screen shows the excluded program through both (or the test would prove
        // nothing; the window manager may make inactive windows see-through too).
        const auto reddish = [&](QPoint p) {
            const QRgb pixel = onScreen(c, p);
            return qRed(pixel) > qGreen(pixel) + 40 && qRed(pixel) > qBlue(pixel) + 40;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(reddish(leftShadow),
                                  qPrintable(describe(onScreen(c, leftShadow))), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(reddish(halfCentre),
                                  qPrintable(describe(onScreen(c, halfCentre))), 10000);

        X11RewindStream stream(lookups);
        const ReceivedFrames frames(stream);
        const auto outcome = start(stream, settingsExcluding({"Vault"}, 86400));
        QVERIFY2(std::holds_alternative<RewindExclusions::FilterPlan>(outcome),
                 qPrintable(reasonOf(outcome)));
        // The first frame comes once the programs asked to draw their windows have answered.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, 10000);
        const QImage image = stream.grabNow();
        QVERIFY(!image.isNull());
        image.save(QDir(qEnvironmentVariable("RAZU_TEST_ARTIFACTS", QStringLiteral("artifacts")))
                       .filePath(QStringLiteral("rewind-composited-%1.png")
                                     .arg(QString::fromLatin1(QTest::currentDataTag())
                                              .replace(QRegularExpression("[^a-z]+"), "-"))));
        const auto expect = [&](QPoint p, quint32 colour) {
            const QRgb pixel = image.pixel(at(image, p));
            return near(pixel, colour) ? QString()
                                       : QStringLiteral("(%1, %2): %3, not %4")
                                             .arg(p.x())
                                             .arg(p.y())
                                             .arg(describe(pixel), describe(colour));
        };
        QCOMPARE(expect(glassArea.center(), white), QString());
        QCOMPARE(expect(leftShadow, 0x000000), QString());
        QCOMPARE(expect(rightShadow, 0x00bf00), QString());
        QCOMPARE(expect(QPoint(950, glassArea.top() + 20), 0x000000), QString());
        QCOMPARE(expect(halfCentre, white), QString());
        QCOMPARE(expect(framedCentre, 0x606060), QString());
        QCOMPARE(expect(notes.centre() + QPoint(300, 0), green), QString());
        QCOMPARE(expect(vault.centre() - QPoint(300, 150), 0x000000), QString());
        stream.stop();
    }

    // A program drawing in its window, with nothing mapped, moved or raised, makes frames
    // with and without a compositing manager: under one the screen's own damage is the
    // manager's drawing, and only the windows' own damage tells.
    void drawingAloneMakesFrames_data() {
        QTest::addColumn<QString>("compositor");
        QTest::newRow("without a compositor") << QString();
        QTest::newRow("picom") << "picom";
    }
    void drawingAloneMakesFrames() {
        QFETCH(QString, compositor);
        LentX11Connection editorProgram;
        QVERIFY(editorProgram.ok());
        TestWindow editor(editorProgram, QRect(100, 100, 400, 300), white, "Editor", "notes.txt");
        QTRY_VERIFY(editor.managed());
        std::optional<test::CompositingManager> manager;
        if (!compositor.isEmpty()) {
            manager.emplace(compositor);
            if (!manager->running()) QSKIP(qPrintable(manager->failure()));
        }
        QTest::qWait(300); // let the window manager finish drawing

        X11RewindStream stream(lookups);
        const ReceivedFrames frames(stream);
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(
            start(stream, settingsExcluding({}))));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 10000);
        const QPoint spot = editor.area().topLeft() + QPoint(100, 100);
        for (const quint32 colour : {green, red, 0x0000ffu, white, green}) {
            const qsizetype seen = frames.count();
            editor.paint(QRect(50, 50, 100, 100), colour);
            QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen &&
                                         sameColour(frames.last(), at(frames.last(), spot), colour),
                                     10000);
        }
        stream.stop();
    }

    // A window keeps its pixels in a frame only once its program has drawn there since it was
    // mapped, its size changed or (without a compositing manager) it was uncovered: until
    // then it shows what the screen showed there (under a compositing manager, a copy of the
    // screen in its new pixmap), here an excluded program's red.
    void windowsShowOnlyWhatTheirProgramDrew_data() {
        QTest::addColumn<QString>("compositor");
        QTest::newRow("without a compositor") << QString();
        QTest::newRow("picom") << "picom";
    }
    void windowsShowOnlyWhatTheirProgramDrew() {
        QFETCH(QString, compositor);
        LentX11Connection vaultProgram, slowProgram;
        QVERIFY(vaultProgram.ok() && slowProgram.ok());
        TestWindow vault(vaultProgram, QRect(100, 100, 700, 500), red, "Vault", "secrets");
        QTRY_VERIFY(vault.managed());
        std::optional<test::CompositingManager> manager;
        if (!compositor.isEmpty()) {
            manager.emplace(compositor);
            if (!manager->running()) QSKIP(qPrintable(manager->failure()));
        }
        QTest::qWait(300);

        X11RewindStream stream(lookups);
        const ReceivedFrames frames(stream);
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(
            start(stream, settingsExcluding({"Vault"}))));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 10000);

        // Red as the excluded program draws it, or mostly red (a compositing manager may
        // still be fading a window in).
        const auto reddish = [](QRgb pixel) {
            return qRed(pixel) > 128 && qRed(pixel) > qGreen(pixel) + 96 &&
                   qRed(pixel) > qBlue(pixel) + 96;
        };
        // No frame from `from` on shows the excluded program's red inside the area.
        const auto noRedSince = [&](qsizetype from, const QRect& area) -> QString {
            for (qsizetype i = from; i < frames.count(); ++i) {
                const QImage frame = frames.at(i);
                for (int y = area.top() + 4; y < area.bottom() - 4; y += 23)
                    for (int x = area.left() + 4; x < area.right() - 4; x += 23)
                        if (reddish(frame.pixel(at(frame, QPoint(x, y)))))
                            return QStringLiteral("frame %1 at (%2, %3)").arg(i).arg(x).arg(y);
            }
            return QString();
        };
        // Whether the screen shows the excluded program there: where a window manager paints
        // a frame's background first, a new window without its own shows that instead.
        const auto redOnScreen = [&](QPoint p) { return reddish(onScreen(c, p)); };

        // Mapped over the excluded program, not drawn yet.
        qsizetype seen = frames.count();
        TestWindow slow(slowProgram, QRect(200, 200, 300, 200), std::nullopt, "Slow", "slow");
        QTRY_VERIFY(slow.managed());
        QRect area = slow.area();
        // A compositing manager shows what the server copied into its new pixmap, which may
        // hold the excluded program (not always: the copy is of the root window's own pixels).
        if (manager) (void)QTest::qWaitFor([&] { return redOnScreen(area.center()); }, 3000);
        // The new program is judged at the filter's next refresh (the engine's when a program
        // starts); until then its window is black anyway.
        const RewindSettings settings = settingsExcluding({"Vault"});
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(stream.refilter(
            display.id, settings, RewindExclusions::resolve(settings.capture.exclusions.apps))));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen, 10000);
        QTest::qWait(1500);
        QCOMPARE(noRedSince(seen, area), QString());
        // A program that draws is kept at the next grab.
        slow.paint(QRect(0, 0, 300, 200), green);
        QTRY_VERIFY_WITH_TIMEOUT(
            sameColour(frames.last(), at(frames.last(), slow.area().center()), green), 10000);

        // Grown, it shows what it covers until its program draws anew.
        seen = frames.count();
        slow.resize(QSize(500, 350));
        QTRY_VERIFY_WITH_TIMEOUT(slow.area().width() == 500, 5000);
        area = slow.area();
        if (manager)
            (void)QTest::qWaitFor([&] { return redOnScreen(area.bottomRight() - QPoint(20, 20)); },
                                  3000);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen, 10000);
        QTest::qWait(1500);
        QCOMPARE(noRedSince(seen, area), QString());
        slow.paint(QRect(0, 0, 500, 350), green);
        QTRY_VERIFY_WITH_TIMEOUT(sameColour(frames.last(),
                                            at(frames.last(), area.bottomRight() - QPoint(20, 20)),
                                            green),
                                 10000);

        // Uncovered: the excluded program raised over part of it and moved away again. Without
        // a compositing manager the part it covered keeps the excluded program's pixels until
        // the program draws it again (the server only sends it an Expose).
        seen = frames.count();
        xcb_configure_window(c, vault.frame(), XCB_CONFIG_WINDOW_STACK_MODE,
                             (const std::uint32_t[]){XCB_STACK_MODE_ABOVE});
        xcb_flush(c);
        QTRY_VERIFY_WITH_TIMEOUT(redOnScreen(area.center()), 5000);
        const std::uint32_t away[] = {1100, 500};
        xcb_configure_window(c, vault.frame(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, away);
        xcb_flush(c);
        QTRY_VERIFY_WITH_TIMEOUT(vault.area().left() >= 1000, 5000);
        if (!manager) QVERIFY(redOnScreen(area.center()));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen, 10000);
        QTest::qWait(1500);
        QCOMPARE(noRedSince(seen, area), QString());
        QCOMPARE(noRedSince(0, QRect(100, 100, 700, 500)), QString());
        stream.stop();
    }

    // A program's window over a window left out, whose program answers the server's requests
    // to draw with a line across it or two points (its damage then claims all of it), or a
    // hung program whose window holds a window without a background: nothing of what lay
    // beneath shows, also after the window left out was raised over it and it was raised back,
    // and after it was moved (the server takes what it shows along).
    // A program that draws its own text there is kept.
    void weakDrawingShowsNothingOfWhatLayBeneath_data() {
        QTest::addColumn<QString>("compositor");
        QTest::addColumn<QString>("drawing");
        for (const char* compositor : {"", "picom"})
            for (const char* drawing : {"line", "points", "hung child", "text"})
                QTest::addRow("%s%s%s", *compositor ? compositor : "no compositor", ", ", drawing)
                    << QString(compositor) << QString(drawing);
    }
    void weakDrawingShowsNothingOfWhatLayBeneath() {
        QFETCH(QString, compositor);
        QFETCH(QString, drawing);
        LentX11Connection vaultProgram, otherProgram;
        QVERIFY(vaultProgram.ok() && otherProgram.ok());
        TestWindow vault(vaultProgram, QRect(100, 100, 640, 400), std::nullopt, "Vault", "secrets");
        Answering vaultDraws(vaultProgram.connection(), vault.id(), Answer::text, 1, vaultInk);
        QTRY_VERIFY(vault.managed());
        std::optional<test::CompositingManager> manager;
        if (!compositor.isEmpty()) {
            manager.emplace(compositor);
            if (!manager->running()) QSKIP(qPrintable(manager->failure()));
        }
        QTest::qWait(300);
        const QRect vaultArea = vault.area();
        // The window left out's ink, at its own places or moved.
        X11RewindStream stream(lookups);
        const ReceivedFrames frames(stream, anyInkShownIn(vaultArea));
        const RewindSettings settings = settingsExcluding({"Vault"});
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(start(stream, settings)));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 10000);

        // The other program's window, made without a background over the one left out.
        TestWindow other(otherProgram, QRect(220, 180, 400, 260), std::nullopt, "Other", "other");
        std::optional<TestWindow> inside;
        std::optional<Answering> otherDraws;
        if (drawing == "hung child") {
            inside.emplace(otherProgram.connection(), QRect(0, 0, 400, 260), std::nullopt,
                           std::nullopt, "Other", "inside", std::nullopt, other.id());
        } else {
            const Answer answer = drawing == "line"     ? Answer::line
                                  : drawing == "points" ? Answer::points
                                                        : Answer::text;
            otherDraws.emplace(otherProgram.connection(), other.id(), answer, 2, ownInk);
        }
        QTRY_VERIFY(other.managed());
        const auto refilter = [&] {
            QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(
                stream.refilter(display.id, settings,
                                RewindExclusions::resolve(settings.capture.exclusions.apps))));
        };
        // The filter learns of the new program at its next refresh, as the engine's is made
        // when a program shows its first window.
        qsizetype seen = frames.count();
        refilter();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen, 10000);
        QTest::qWait(1500);

        // The window left out raised over it, a frame taken, and it raised back.
        seen = frames.count();
        xcb_configure_window(c, vault.frame(), XCB_CONFIG_WINDOW_STACK_MODE,
                             (const std::uint32_t[]){XCB_STACK_MODE_ABOVE});
        xcb_flush(c);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen, 10000);
        seen = frames.count();
        xcb_configure_window(c, other.frame(), XCB_CONFIG_WINDOW_STACK_MODE,
                             (const std::uint32_t[]){XCB_STACK_MODE_ABOVE});
        xcb_flush(c);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen, 10000);
        QTest::qWait(2500);
        QCOMPARE(frames.largestMeasureSince(0), 0);

        // Moved a little, all of it over the window left out still: the server takes what it
        // shows along, a copy of the window left out included, which stays black.
        seen = frames.count();
        const QPoint before = other.area().topLeft();
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, other.frame()), nullptr);
        QVERIFY(g);
        const std::uint32_t movedTo[] = {std::uint32_t(g->x + 45), std::uint32_t(g->y + 51)};
        std::free(g);
        xcb_configure_window(c, other.frame(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, movedTo);
        xcb_flush(c);
        QTRY_VERIFY_WITH_TIMEOUT(other.area().topLeft() == before + QPoint(45, 51), 5000);
        QVERIFY(vaultArea.contains(other.area()));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen, 10000);
        QTest::qWait(2500);
        QCOMPARE(frames.largestMeasureSince(0), 0);

        // A program that draws its own text there is kept.
        if (drawing == "text")
            QTRY_VERIFY_WITH_TIMEOUT(!black(frames.last(), at(frames.last(), other.centre())),
                                     10000);
        stream.stop();
    }

    // The window left out draws new text and, before any reading of the screen could see it,
    // the other program's window (without a background) is raised over it: the other window
    // shows that text, and its program's drawing (two points or a line, whose damage claims all
    // of it) covers nothing of it. No frame shows it; a program that draws its own text there
    // anew is kept again.
    void leftOutDrawingCoveredBeforeAnyReadingShowsNothing_data() {
        QTest::addColumn<QString>("drawing");
        for (const char* drawing : {"points", "line", "text"})
            QTest::newRow(drawing) << QString(drawing);
    }
    void leftOutDrawingCoveredBeforeAnyReadingShowsNothing() {
        QFETCH(QString, drawing);
        LentX11Connection vaultProgram, otherProgram;
        QVERIFY(vaultProgram.ok() && otherProgram.ok());
        TestWindow vault(vaultProgram, QRect(100, 100, 640, 400), std::nullopt, "Vault", "secrets");
        Answering vaultDraws(vaultProgram.connection(), vault.id(), Answer::text, 1, vaultInk);
        QTRY_VERIFY(vault.managed());
        QTest::qWait(300);
        const QRect vaultArea = vault.area();
        X11RewindStream stream(lookups);
        const ReceivedFrames frames(stream, anyInkShownIn(vaultArea));
        const RewindSettings settings = settingsExcluding({"Vault"});
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(start(stream, settings)));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 10000);

        TestWindow other(otherProgram, QRect(220, 180, 400, 260), std::nullopt, "Other", "other");
        const Answer answer = drawing == "line"     ? Answer::line
                              : drawing == "points" ? Answer::points
                                                    : Answer::text;
        Answering otherDraws(otherProgram.connection(), other.id(), answer, 2, ownInk);
        QTRY_VERIFY(other.managed());
        qsizetype seen = frames.count();
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(stream.refilter(
            display.id, settings, RewindExclusions::resolve(settings.capture.exclusions.apps))));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen, 10000);

        // The window left out raised and a frame taken.
        seen = frames.count();
        xcb_configure_window(c, vault.frame(), XCB_CONFIG_WINDOW_STACK_MODE,
                             (const std::uint32_t[]){XCB_STACK_MODE_ABOVE});
        xcb_flush(c);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen, 10000);
        QTest::qWait(500);
        // Its new text and the other raised over it in one go: the server handles no other
        // connection's requests in between, so the stream reads nothing of it while shown.
        seen = frames.count();
        const xcb_window_t otherFrame = other.frame(); // asked on the other's connection
        xcb_grab_server(c);
        putText(c, vault.id(), QRect(QPoint(0, 0), vaultArea.size()), 3, vaultInk);
        xcb_configure_window(c, otherFrame, XCB_CONFIG_WINDOW_STACK_MODE,
                             (const std::uint32_t[]){XCB_STACK_MODE_ABOVE});
        xcb_ungrab_server(c);
        xcb_flush(c);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen, 10000);
        QTest::qWait(2500);
        QCOMPARE(frames.largestMeasureSince(0), 0);

        // A program that draws something of its own there is kept again.
        if (drawing == "text") {
            putText(otherProgram.connection(), other.id(), QRect(0, 0, 400, 260), 4, ownInk);
            QTRY_VERIFY_WITH_TIMEOUT(!black(frames.last(), at(frames.last(), other.centre())),
                                     10000);
        }
        QCOMPARE(frames.largestMeasureSince(0), 0);
        stream.stop();
    }

    // The window left out is raised, draws new text where the other program's window (without
    // a background) covered it at the last reading, and has that window raised over it again,
    // all before any reading of the screen could see it: the screen's damage of that text lies
    // outside what the window left out showed at that reading. No frame shows any of its ink,
    // whatever the other program draws (two points claim all of its window). A third
    // program's window raised in the same go over a part of the window left out that drew
    // nothing there, and drawing its own text, is kept whole; the other program's own new text
    // is kept too.
    void leftOutDrawingAfterARestackShowsNothing_data() {
        QTest::addColumn<QString>("drawing");
        for (const char* drawing : {"points", "text"})
            QTest::newRow(drawing) << QString(drawing);
    }
    void leftOutDrawingAfterARestackShowsNothing() {
        QFETCH(QString, drawing);
        LentX11Connection vaultProgram, otherProgram, plainProgram;
        QVERIFY(vaultProgram.ok() && otherProgram.ok() && plainProgram.ok());
        TestWindow vault(vaultProgram, QRect(100, 100, 640, 400), std::nullopt, "Vault", "secrets");
        Answering vaultDraws(vaultProgram.connection(), vault.id(), Answer::text, 1, vaultInk);
        QTRY_VERIFY(vault.managed());
        QTest::qWait(300);
        const QRect vaultArea = vault.area();
        X11RewindStream stream(lookups);
        const ReceivedFrames frames(stream, anyInkShownIn(vaultArea));
        const RewindSettings settings = settingsExcluding({"Vault"});
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(start(stream, settings)));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 10000);

        // Both made over the window left out: the other inside its left part, the plain one
        // over its lower right corner.
        TestWindow other(otherProgram, QRect(160, 160, 360, 260), std::nullopt, "Other", "other");
        const Answer answer = drawing == "points" ? Answer::points : Answer::text;
        Answering otherDraws(otherProgram.connection(), other.id(), answer, 2, ownInk);
        TestWindow plain(plainProgram, QRect(600, 380, 300, 180), std::nullopt, "Plain", "plain");
        Answering plainDraws(plainProgram.connection(), plain.id(), Answer::text, 5, ownInk);
        QTRY_VERIFY(other.managed() && plain.managed());
        qsizetype seen = frames.count();
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(stream.refilter(
            display.id, settings, RewindExclusions::resolve(settings.capture.exclusions.apps))));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen, 10000);
        QTest::qWait(1500);

        // The window left out draws its left part, which holds the other window and stays
        // clear of the plain one and its frame.
        const QRect otherArea = other.area(), plainArea = plain.area();
        const QRect drawn(QPoint(0, 0),
                          QSize(otherArea.right() + 31 - vaultArea.left(), vaultArea.height()));
        QVERIFY(otherArea.translated(-vaultArea.topLeft()).intersected(drawn) ==
                otherArea.translated(-vaultArea.topLeft()));
        QVERIFY(drawn.right() + vaultArea.left() < plainArea.left() - 20);
        QVERIFY(plainArea.intersects(vaultArea));
        // All in one go: the server handles no other connection's requests in between, so the
        // stream reads nothing of it until the other window covers that text again.
        const xcb_window_t vaultFrame = vault.frame(), otherFrame = other.frame(),
                           plainFrame = plain.frame();
        // Raised as the window manager raises a frame: the test's request would go to the
        // manager, which could carry it out only after the grab.
        const auto raise = [this](xcb_window_t frame) {
            const std::uint32_t unmanaged = 1, managed = 0;
            xcb_change_window_attributes(c, frame, XCB_CW_OVERRIDE_REDIRECT, &unmanaged);
            xcb_configure_window(c, frame, XCB_CONFIG_WINDOW_STACK_MODE,
                                 (const std::uint32_t[]){XCB_STACK_MODE_ABOVE});
            xcb_change_window_attributes(c, frame, XCB_CW_OVERRIDE_REDIRECT, &managed);
        };
        seen = frames.count();
        xcb_grab_server(c);
        raise(vaultFrame);
        putText(c, vault.id(), drawn, 3, vaultInk);
        raise(otherFrame);
        raise(plainFrame);
        putText(c, plain.id(), QRect(QPoint(0, 0), plainArea.size()), 5, ownInk);
        xcb_ungrab_server(c);
        xcb_flush(c);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen, 10000);
        QTest::qWait(2500);
        QCOMPARE(frames.largestMeasureSince(0), 0);

        // What was let through besides what was blacked out: all of the plain window's text
        // shows, where it lies over the window left out too (a window wrongly judged a copy
        // would stay black: it draws nothing more).
        const auto screenOf = [&frames] {
            const QImage source = frames.lastSource();
            return source.isNull() ? frames.last() : source;
        };
        const auto wholeTextShown = [&screenOf](const QRect& area, quint32 seed) {
            const auto [shown, sampled] = textShownIn(screenOf(), area, seed, ownInk);
            return shown == sampled;
        };
        QTRY_VERIFY_WITH_TIMEOUT(wholeTextShown(plainArea, 5), 10000);

        // A program that draws something of its own there is kept again, all of it.
        if (drawing == "text") {
            putText(otherProgram.connection(), other.id(), QRect(QPoint(0, 0), otherArea.size()), 4,
                    ownInk);
            QTRY_VERIFY_WITH_TIMEOUT(wholeTextShown(otherArea, 4), 10000);
        }
        QCOMPARE(frames.largestMeasureSince(0), 0);
        stream.stop();
    }

    // A window that shows only its background (its program never draws) is kept, from the
    // stream's start and again after a window left out lay over it: the server paints a
    // background itself when asked to clear the window. Nothing of the window left out shows.
    void aWindowShowingItsBackgroundIsKept_data() {
        QTest::addColumn<QString>("compositor");
        QTest::newRow("without a compositor") << QString();
        QTest::newRow("picom") << "picom";
    }
    void aWindowShowingItsBackgroundIsKept() {
        QFETCH(QString, compositor);
        LentX11Connection vaultProgram, plainProgram;
        QVERIFY(vaultProgram.ok() && plainProgram.ok());
        // Made by hand: a background and no events asked for, so it never draws.
        xcb_connection_t* pc = plainProgram.connection();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(pc)).data;
        const xcb_window_t plain = xcb_generate_id(pc);
        constexpr quint32 teal = 0x208080;
        xcb_create_window(pc, XCB_COPY_FROM_PARENT, plain, screen->root, 200, 150, 500, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                          &teal);
        const QByteArray cls = QByteArrayLiteral("plain\0Plain\0");
        xcb_change_property(pc, XCB_PROP_MODE_REPLACE, plain, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(cls.size()), cls.constData());
        const quint32 pid = quint32(plainProgram.pid());
        auto* pidAtom =
            xcb_intern_atom_reply(pc, xcb_intern_atom(pc, 0, 11, "_NET_WM_PID"), nullptr);
        QVERIFY(pidAtom);
        xcb_change_property(pc, XCB_PROP_MODE_REPLACE, plain, pidAtom->atom, XCB_ATOM_CARDINAL, 32,
                            1, &pid);
        std::free(pidAtom);
        xcb_map_window(pc, plain);
        xcb_flush(pc);
        const auto plainCentre = [&] {
            auto* t = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, plain, screen->root, 250, 150), nullptr);
            QPoint p;
            if (t) p = QPoint(t->dst_x, t->dst_y);
            std::free(t);
            return p;
        };
        QTRY_VERIFY(near(onScreen(c, plainCentre()), teal));
        std::optional<test::CompositingManager> manager;
        if (!compositor.isEmpty()) {
            manager.emplace(compositor);
            if (!manager->running()) QSKIP(qPrintable(manager->failure()));
        }
        QTest::qWait(300);

        X11RewindStream stream(lookups);
        const QPoint centre = plainCentre();
        const ReceivedFrames frames(stream);
        const RewindSettings settings = settingsExcluding({"Vault"});
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(start(stream, settings)));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sameColour(frames.last(), at(frames.last(), centre), teal), 10000);

        // The window left out shown over it and moved away.
        TestWindow vault(vaultProgram, QRect(250, 200, 300, 200), red, "Vault", "secrets");
        QTRY_VERIFY(vault.managed());
        QTest::qWait(500);
        const std::uint32_t away[] = {1000, 600};
        xcb_configure_window(c, vault.frame(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, away);
        xcb_flush(c);
        QTRY_VERIFY_WITH_TIMEOUT(vault.area().left() >= 900, 5000);
        const qsizetype seen = frames.count();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen &&
                                     sameColour(frames.last(), at(frames.last(), centre), teal),
                                 10000);
        for (qsizetype i = 0; i < frames.count(); ++i) {
            const QImage frame = frames.at(i);
            QVERIFY2(!sameColour(frame, at(frame, centre), red), qPrintable(QString::number(i)));
        }
        stream.stop();
        xcb_destroy_window(pc, plain);
        xcb_flush(pc);
    }

    // A window that never drew shows what lay beneath it when the stream starts, and again
    // after a pause in which the window left out was raised over it and it was raised back:
    // nothing of that shows, whatever was counted before.
    void undrawnWindowsAtAStartShowNothing() {
        LentX11Connection vaultProgram, otherProgram;
        QVERIFY(vaultProgram.ok() && otherProgram.ok());
        TestWindow vault(vaultProgram, QRect(100, 100, 640, 400), std::nullopt, "Vault", "secrets");
        Answering vaultDraws(vaultProgram.connection(), vault.id(), Answer::text, 1, vaultInk);
        QTRY_VERIFY(vault.managed());
        TestWindow other(otherProgram, QRect(220, 180, 400, 260), std::nullopt, "Other", "other");
        QTRY_VERIFY(other.managed());
        // The window left out raised over it and it raised back: it shows what the other drew
        // there (a window manager may have painted its frame's background in it first).
        xcb_configure_window(c, vault.frame(), XCB_CONFIG_WINDOW_STACK_MODE,
                             (const std::uint32_t[]){XCB_STACK_MODE_ABOVE});
        xcb_flush(c);
        QTest::qWait(300);
        xcb_configure_window(c, other.frame(), XCB_CONFIG_WINDOW_STACK_MODE,
                             (const std::uint32_t[]){XCB_STACK_MODE_ABOVE});
        xcb_flush(c);
        QTest::qWait(300);
        const QRect vaultArea = vault.area();
        const auto vaultInkShown = inkShownIn(vaultArea);
        QVERIFY(near(onScreen(c, other.centre()), vaultInk) ||
                near(onScreen(c, other.centre()), paper));

        X11RewindStream stream(lookups);
        const ReceivedFrames frames(stream, vaultInkShown);
        const RewindSettings settings = settingsExcluding({"Vault"});
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(start(stream, settings)));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 10000);
        QTest::qWait(2500);
        QCOMPARE(frames.largestMeasureSince(0), 0);

        stream.stop();
        xcb_configure_window(c, vault.frame(), XCB_CONFIG_WINDOW_STACK_MODE,
                             (const std::uint32_t[]){XCB_STACK_MODE_ABOVE});
        xcb_flush(c);
        QTest::qWait(500);
        xcb_configure_window(c, other.frame(), XCB_CONFIG_WINDOW_STACK_MODE,
                             (const std::uint32_t[]){XCB_STACK_MODE_ABOVE});
        xcb_flush(c);
        QTest::qWait(500);
        const qsizetype seen = frames.count();
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(start(stream, settings)));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > seen, 10000);
        QTest::qWait(2500);
        QCOMPARE(frames.largestMeasureSince(0), 0);
        QVERIFY(black(frames.last(), at(frames.last(), other.centre())));
        stream.stop();
    }

    // A window of another program inside an included one (made there, as an embedded window
    // is, or reparented into it) is judged by its own owner.
    void windowsOfOthersInsideAreJudgedByTheirOwner_data() {
        QTest::addColumn<QString>("compositor");
        QTest::newRow("without a compositor") << QString();
        QTest::newRow("picom") << "picom";
    }
    void windowsOfOthersInsideAreJudgedByTheirOwner() {
        QFETCH(QString, compositor);
        LentX11Connection hostProgram, vaultProgram, notesProgram;
        QVERIFY(hostProgram.ok() && vaultProgram.ok() && notesProgram.ok());
        TestWindow host(hostProgram, QRect(100, 100, 800, 500), white, "Host", "host");
        QTRY_VERIFY(host.managed());
        std::optional<test::CompositingManager> manager;
        if (!compositor.isEmpty()) {
            manager.emplace(compositor);
            if (!manager->running()) QSKIP(qPrintable(manager->failure()));
        }
        QTest::qWait(300);

        X11RewindStream stream(lookups);
        const ReceivedFrames frames(stream);
        const RewindSettings settings = settingsExcluding({"Vault"});
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(start(stream, settings)));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 10000);
        const QRect hostArea = host.area();
        // The excluded program's window, made unmanaged on the root and reparented into the
        // host; an included program's window made inside the host, partly over it.
        TestWindow vault(vaultProgram.connection(), QRect(1000, 100, 200, 150), red,
                         quint32(vaultProgram.pid()), "Vault", "secrets", std::nullopt, XCB_NONE,
                         true);
        xcb_reparent_window(c, vault.id(), host.id(), 50, 50);
        xcb_flush(c);
        TestWindow notes(notesProgram.connection(), QRect(200, 150, 200, 150), green,
                         quint32(notesProgram.pid()), "Notes", "notes", std::nullopt, host.id());
        const QPoint inVault = hostArea.topLeft() + QPoint(100, 100);
        const QPoint inNotes = hostArea.topLeft() + QPoint(300, 250);
        const QPoint underNotes = hostArea.topLeft() + QPoint(220, 170);
        const QPoint hostOnly = hostArea.topLeft() + QPoint(600, 400);
        QTRY_VERIFY_WITH_TIMEOUT(
            near(onScreen(c, inVault), red) && near(onScreen(c, inNotes), green), 5000);
        // The filter learns of the programs inside at its next refresh, as the engine's
        // periodic one makes it; until then what cannot be judged stays black.
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(stream.refilter(
            display.id, settings, RewindExclusions::resolve(settings.capture.exclusions.apps))));
        const auto judged = [&] {
            const QImage frame = frames.last();
            return black(frame, at(frame, inVault)) &&
                   sameColour(frame, at(frame, inNotes), green) &&
                   sameColour(frame, at(frame, underNotes), green) &&
                   sameColour(frame, at(frame, hostOnly), white);
        };
        QTRY_VERIFY_WITH_TIMEOUT(judged(), 10000);
        // Nothing of it in any frame, also before the filter knew it.
        for (qsizetype i = 0; i < frames.count(); ++i) {
            const QImage frame = frames.at(i);
            QVERIFY2(!near(frame.pixel(at(frame, inVault)), red), qPrintable(QString::number(i)));
        }
        // Taken out again, the host shows its own pixels there once it draws.
        xcb_reparent_window(c, vault.id(), xcb_setup_roots_iterator(xcb_get_setup(c)).data->root,
                            1000, 100);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        host.paint(QRect(0, 0, 800, 500), white);
        QTRY_VERIFY_WITH_TIMEOUT(sameColour(frames.last(), at(frames.last(), inVault), white),
                                 10000);
        stream.stop();
    }

    // A screen where nothing happens is grabbed once; a change, a start, a filter change and
    // a frame asked for grab again, a refresh to the same filter does not.
    void onlyChangesAreGrabbed() {
        LentX11Connection editorProgram, otherProgram;
        QVERIFY(editorProgram.ok() && otherProgram.ok());
        TestWindow editor(editorProgram, QRect(40, 400, 300, 200), white, "Editor", "notes.txt");
        QTRY_VERIFY(editor.managed());
        QTest::qWait(300); // let the window manager finish drawing

        X11RewindStream stream(lookups);
        const ReceivedFrames frames(stream);
        const auto count = [&] { return frames.count(); };
        const RewindSettings settings = settingsExcluding({});
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(start(stream, settings)));
        QTRY_COMPARE(count(), 1);
        QTest::qWait(2500); // two ticks and a half
        QCOMPARE(count(), 1);

        editor.fill(green);
        QTRY_COMPARE_WITH_TIMEOUT(count(), 2, 3000);
        QVERIFY(sameColour(frames.last(), at(frames.last(), editor.centre()), green));
        QTest::qWait(1500);
        QCOMPARE(count(), 2);

        // A window that comes and one that goes.
        qsizetype seen = 2;
        {
            TestWindow other(otherProgram, QRect(600, 400, 200, 100), white, "Other", "x");
            QTRY_VERIFY_WITH_TIMEOUT(count() > seen, 3000);
            QTest::qWait(2500);
            seen = count();
        }
        QTRY_VERIFY_WITH_TIMEOUT(count() > seen, 3000);
        QTest::qWait(2500);
        seen = count();
        QTest::qWait(1500);
        QCOMPARE(count(), seen);

        // A changed filter refills at once. From here the stream looks once a minute, so a
        // frame that comes within seconds, however loaded the machine, is the one owed.
        const RewindSettings withoutEditor = settingsExcluding({"Editor"}, 60);
        const auto excluded = RewindExclusions::resolve({"Editor"});
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(
            stream.refilter(display.id, withoutEditor, excluded)));
        QTRY_COMPARE_WITH_TIMEOUT(count(), seen + 1, 10000);
        QVERIFY(black(frames.last(), at(frames.last(), editor.centre())));
        QTest::qWait(1500);
        QCOMPARE(count(), seen + 1);

        // The same filter again takes nothing; a frame asked for comes at once.
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(
            stream.refilter(display.id, withoutEditor, excluded)));
        QTest::qWait(1500);
        QCOMPARE(count(), seen + 1);
        stream.requestFrame();
        QTRY_COMPARE_WITH_TIMEOUT(count(), seen + 2, 10000);

        // So does a new start.
        stream.stop();
        QVERIFY(std::holds_alternative<RewindExclusions::FilterPlan>(
            start(stream, settingsExcluding({}, 60))));
        QTRY_COMPARE_WITH_TIMEOUT(count(), seen + 3, 10000);
        stream.stop();
    }
};

QTEST_MAIN(TestX11RewindStream)
#include "TestX11RewindStream.moc"
