#include "platform/linux/X11RewindStream.h"
#include "platform/linux/X11ScreenLookups.h"

#include <QTest>

#include <xcb/xcb.h>

#include <cstring>

using namespace razu;
using namespace razu::platform;

namespace {

// A managed top-level window of another "program": the process id, class and title the test
// chooses, filled with one colour.
class TestWindow {
public:
    TestWindow(xcb_connection_t* c, const QRect& rect, quint32 colour, std::optional<quint32> pid,
               const QByteArray& windowClass, const QByteArray& title)
        : c_(c) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        id_ = xcb_generate_id(c);
        const std::uint32_t values[] = {colour};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id_, screen->root, std::int16_t(rect.x()),
                          std::int16_t(rect.y()), std::uint16_t(rect.width()),
                          std::uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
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
        xcb_map_window(c, id_);
        xcb_flush(c);
    }
    ~TestWindow() {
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
        return p;
    }
    bool managed() const {
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, id_, atom("WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 0, 2),
            nullptr);
        const bool yes = reply && reply->type != XCB_NONE;
        std::free(reply);
        return yes;
    }

private:
    xcb_atom_t atom(const char* name) const {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return a;
    }
    xcb_connection_t* c_;
    xcb_window_t id_ = 0;
};

bool black(const QImage& image, QPoint p) {
    return qRed(image.pixel(p)) < 16 && qGreen(image.pixel(p)) < 16 && qBlue(image.pixel(p)) < 16;
}

} // namespace

class TestX11RewindStream : public QObject {
    Q_OBJECT
private slots:
    void onlyIncludedProgramsKeepTheirPixels() {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        QVERIFY(c && !xcb_connection_has_error(c));
        {
            const quint32 white = 0xffffff;
            TestWindow editor(c, QRect(20, 20, 200, 150), white, 424242, "Editor", "notes.txt");
            TestWindow vault(c, QRect(260, 20, 200, 150), white, 434343, "Vault", "secrets");
            TestWindow privateTab(c, QRect(20, 220, 200, 150), white, 424242, "Editor",
                                  "Bank (Incognito)");
            TestWindow unknown(c, QRect(260, 220, 200, 150), white, std::nullopt, "Mystery", "who");
            QTRY_VERIFY(editor.managed() && vault.managed() && privateTab.managed() &&
                        unknown.managed());

            auto lookups = std::shared_ptr<ScreenLookups>(X11ScreenLookups::create());
            X11RewindStream stream(lookups);
            RewindSettings settings = RewindSettings::defaults();
            settings.capture.enabled = true;
            settings.capture.exclusions.apps = {QStringLiteral("Vault")};
            const QList<DisplayInfo> displays = lookups->displays();
            QVERIFY(!displays.isEmpty());
            std::atomic<int> frames{0};
            stream.onFrame = [&](const QImage&, quint64) { ++frames; };
            const auto outcome = stream.start(displays.first().id, settings);
            QVERIFY2(std::holds_alternative<RewindExclusions::FilterPlan>(outcome),
                     qPrintable(std::get_if<QString>(&outcome) ? *std::get_if<QString>(&outcome)
                                                               : QString()));
            QTRY_VERIFY(frames > 0);
            const QImage image = stream.grabNow();
            QVERIFY(!image.isNull());
            QVERIFY(image.width() % 2 == 0 && image.height() % 2 == 0);
            QVERIFY(std::max(image.width(), image.height()) <= 1600);
            const double sx = double(image.width()) / displays.first().bounds.width();
            const double sy = double(image.height()) / displays.first().bounds.height();
            const auto at = [&](QPoint p) {
                return QPoint(int((p.x() - displays.first().bounds.x()) * sx),
                              int((p.y() - displays.first().bounds.y()) * sy));
            };
            QVERIFY(!black(image, at(editor.centre())));
            QVERIFY(black(image, at(vault.centre())));
            QVERIFY(black(image, at(privateTab.centre())));
            QVERIFY(black(image, at(unknown.centre())));
            stream.stop();
            const int after = frames;
            QTest::qWait(50);
            QCOMPARE(frames.load(), after);
        }
        xcb_disconnect(c);
    }
};

QTEST_MAIN(TestX11RewindStream)
#include "TestX11RewindStream.moc"
