// Rewind's tick as the running program does it, on the real display (run it under
// scripts/with-session, whose Xvfb screen is 1920 × 1080): the engine on the X11 look-ups and
// stream, signed in, sampling every 3 s, with a few windows of other programs on screen and
// one of them in front. Each round is one minute of ticks (20 at 3 s) on the engine's virtual
// clock, so the filter refreshes every 10 s come as often as in a real minute; the stream's
// own check runs once per tick, as its thread does every 3 s.
//
// A static screen: nothing changes between ticks. A grabbing tick: a small window of the
// bench changes colour before every tick, as a clock in a corner would, so every tick grabs.
// A retitled front window: its program puts a new title on it before every tick, as a
// terminal does with the command it runs.
//
// Under a compositing manager: three 1280 × 800 windows of other programs drawn through
// 32-bit visuals (opaque contents inside a translucent shadow, no frame, as GTK4 programs and
// browsers draw), once without a compositor and once under picom (started by the bench), with
// a small part of the front one redrawn before every tick, as a clock in it would be.
//
// Measured per tick: the CPU time of this process (every thread: main thread, stream,
// processing queue) and, where the bench can see it, the X server's (the Xvfb serving
// $DISPLAY, found through its socket, or RAZU_BENCH_X_SERVER_PID). The summary after the table
// gives ours, the goal, the ratio and the spread over the rounds.

#include "app/rewind/RewindCapture.h"
#include "core/rewind/RewindSettingsCache.h"
#include "platform/TextRecognition.h"
#include "platform/linux/ProcessFacts.h"
#include "platform/linux/X11RewindStream.h"
#include "platform/linux/X11ScreenLookups.h"
#include "support/AppProcess.h"
#include "support/ClientFixture.h"
#include "support/CompositingManager.h"
#include "support/ForeignProcessWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace razu;
using namespace razu::test;

namespace {

constexpr int ticksPerMinute = 20;
constexpr double sampleSec = 3;

double processMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The process listening on the display's socket.
std::optional<qint64> xServerPid() {
    if (const QByteArray given = qgetenv("RAZU_BENCH_X_SERVER_PID"); !given.isEmpty())
        return given.toLongLong();
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0) return std::nullopt;
    QByteArray number = display.mid(colon + 1);
    if (const qsizetype dot = number.indexOf('.'); dot >= 0) number.truncate(dot);
    const QByteArray path = "/tmp/.X11-unix/X" + number;
    QFile unix(QStringLiteral("/proc/net/unix"));
    if (!unix.open(QIODevice::ReadOnly)) return std::nullopt;
    std::vector<QByteArray> inodes;
    unix.readLine(); // the header
    while (!unix.atEnd()) {
        const QList<QByteArray> fields = unix.readLine().simplified().split(' ');
        if (fields.size() >= 8 && (fields[7] == path || fields[7] == "@" + path))
            inodes.push_back("socket:[" + fields[6] + "]");
    }
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (!number) continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
            const QByteArray link = QFile::encodeName(fds.filePath(fd));
            char buffer[128] = {};
            const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
            if (n > 0 &&
                std::find(inodes.begin(), inodes.end(), QByteArray(buffer, n)) != inodes.end())
                return id;
        }
    }
    return std::nullopt;
}

// The X server's CPU time so far: its threads' run time from the scheduler's statistics,
// else user and system time from its status (10 ms steps).
std::optional<double> serverMs(qint64 pid) {
    double sum = 0;
    bool any = false;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
        if (fields.isEmpty()) continue;
        sum += fields[0].toDouble() / 1e6;
        any = true;
    }
    if (any) return sum;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return std::nullopt;
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

class NoText final : public platform::TextRecognition {
public:
    Result recognize(const QImage&) override { return Result{QList<RewindScrubber::Line>{}, {}}; }
};

// What changes on screen before every tick.
class Change {
public:
    virtual ~Change() = default;
    virtual void before() = 0;
};

// A small window of the bench's own that changes colour on demand, as a clock would.
class Blinker final : public Change {
public:
    Blinker() {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {0x808080, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 1800, 1040, 40, 20, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window_);
        sync();
    }
    ~Blinker() { xcb_disconnect(c_); }

    void before() override {
        const std::uint32_t colour = (on_ = !on_) ? 0x20c020 : 0x808080;
        xcb_change_window_attributes(c_, window_, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(c_, 0, window_, 0, 0, 0, 0);
        sync();
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    bool on_ = false;
};

// Another program's window whose title changes, as a terminal's does with the command it
// runs (the window manager draws the new title on the window's frame).
class Retitler final : public Change {
public:
    explicit Retitler(xcb_window_t window)
        : window_(window) {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        name_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
    }
    ~Retitler() override { xcb_disconnect(c_); }

    void before() override {
        const QByteArray title = "make -j8: " + QByteArray::number(++step_ % 100) + " %";
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, name_, utf8_, 8,
                            std::uint32_t(title.size()), title.constData());
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    xcb_atom_t atom(const char* name) {
        const auto reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t name_ = XCB_NONE, utf8_ = XCB_NONE;
    int step_ = 0;
};

// A program drawing a small part of its window (inside the window's first child, where its
// contents are), as a clock in it would, in a colour of the window's depth.
class Painter final : public Change {
public:
    explicit Painter(xcb_window_t window) {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        target_ = window;
        if (auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr)) {
            if (xcb_query_tree_children_length(tree) > 0)
                target_ = xcb_query_tree_children(tree)[0];
            std::free(tree);
        }
    }
    ~Painter() override { xcb_disconnect(c_); }

    void before() override {
        const std::uint32_t colour = (on_ = !on_) ? 0xff20c020 : 0xff808080;
        const xcb_gcontext_t gc = xcb_generate_id(c_);
        xcb_create_gc(c_, gc, target_, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t r{40, 40, 40, 20};
        xcb_poly_fill_rectangle(c_, target_, gc, 1, &r);
        xcb_free_gc(c_, gc);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t target_ = 0;
    bool on_ = false;
};

struct Figures {
    std::vector<double> ours, server;
};
std::map<std::string, Figures> figures;

// The windows on the bench's desktop: four small ordinary ones, or three large ones drawn
// through 32-bit visuals.
enum class Windows { plain, ownAlpha };

// The desktop, the signed-in engine on the real look-ups and stream, and its first frame.
struct Desk {
    explicit Desk(Windows kind = Windows::plain) {
        const int count = kind == Windows::plain ? 4 : 3;
        for (int i = 0; i < count; ++i) {
            ForeignX11Window::Options options;
            options.geometry = QRect(80 + i * 420, 120 + i * 60, 400, 300);
            options.instance = "bench" + QByteArray::number(i);
            options.windowClass = "Bench" + QByteArray::number(i);
            options.title = "notes " + QByteArray::number(i) + " - editor";
            options.background = 0xf0f0f0 - 0x101010 * std::uint32_t(i);
            if (kind == Windows::ownAlpha)
                options = ForeignX11Window::drawnForACompositor(
                    QRect(40 + i * 300, 30 + i * 110, 1280, 800), options.windowClass,
                    0xf0f0f0 - 0x101010 * std::uint32_t(i), 24);
            windows.push_back(std::make_unique<ForeignProcessWindow>(options));
        }
        f.service.setFallback(FakeReply::json(200, QJsonObject{{"ok", true}}));
        f.start();
        const QByteArray raw =
            QJsonDocument(
                QJsonObject{{"version", 3},
                            {"allowed", true},
                            {"capture", QJsonObject{{"enabled", true}, {"sampleSec", sampleSec}}}})
                .toJson(QJsonDocument::Compact);
        f.defaults->set(
            "rewindSettingsByOwner",
            *RewindSettingsCache::encode(
                std::get<LoadedRewindSettings>(LoadedRewindSettings::decode(raw)),
                *RewindIdentity::resolve(f.service.origin(), "tok-1", false).ownerKey()));
        const auto processes = std::make_shared<platform::ProcessFacts>();
        lookups =
            std::shared_ptr<platform::ScreenLookups>(platform::X11ScreenLookups::create(processes));
        stream = std::make_shared<platform::X11RewindStream>(lookups, QByteArray(), processes);
        lookups->install();
        RewindCapture::Dependencies deps;
        deps.defaults = f.defaults.get();
        deps.clock = &f.time;
        deps.lookups = lookups;
        deps.stream = stream;
        deps.recognition = std::make_shared<NoText>();
        deps.tickOnTimer = false;
        engine = std::make_unique<RewindCapture>(f.client, std::move(deps));
        engine->started = true;
        engine->installObservers();
        engine->reevaluate();
    }

    bool ready() {
        for (const auto& window : windows)
            if (!window->valid()) return false;
        // The front program's frames are taken.
        AppProcess::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                             QString::number(windows.back()->id())});
        for (int i = 0; i < 100 && engine->state().framesToday == 0; ++i) {
            minute(1, nullptr);
            QThread::msleep(50);
        }
        return engine->state().running && engine->state().framesToday > 0;
    }

    // Ticks as the running program does, n times 3 s: the stream's own check (its thread
    // looks every sample interval), then the engine's tick with the processing it schedules.
    void minute(int ticks, Change* change) {
        for (int i = 0; i < ticks; ++i) {
            if (change) change->before();
            f.time.advance(sampleSec);
            const quint64 shownAt = platform::rewindHostTime();
            QImage source;
            const QImage image = stream->tickNow(&source);
            if (!image.isNull() && stream->onFrame) stream->onFrame(image, source, shownAt);
            engine->tick();
            engine->drainProcessing();
            QCoreApplication::processEvents();
        }
    }

    ~Desk() {
        if (engine) engine->stop();
        engine.reset();
    }

    ClientFixture f;
    std::vector<std::unique_ptr<ForeignProcessWindow>> windows;
    std::shared_ptr<platform::ScreenLookups> lookups;
    std::shared_ptr<platform::X11RewindStream> stream;
    std::unique_ptr<RewindCapture> engine;
};

enum class Kind { still, blinking, retitling, painting };

void runMinutes(benchmark::State& state, const std::string& key, Kind kind,
                Windows windows = Windows::plain, const QString& compositor = {}) {
    if (qgetenv("DISPLAY").isEmpty()) {
        state.SkipWithError("no X display (run under scripts/with-session)");
        return;
    }
    std::optional<CompositingManager> manager;
    if (!compositor.isEmpty()) {
        manager.emplace(compositor);
        if (!manager->running()) {
            state.SkipWithError("the compositing manager did not start (is picom installed?)");
            return;
        }
    }
    Desk desk(windows);
    if (!desk.ready()) {
        state.SkipWithError("the engine took no frame");
        return;
    }
    std::unique_ptr<Change> change;
    if (kind == Kind::blinking) change = std::make_unique<Blinker>();
    // The front window: the one the engine reads the title of.
    if (kind == Kind::retitling) change = std::make_unique<Retitler>(desk.windows.back()->id());
    if (kind == Kind::painting) change = std::make_unique<Painter>(desk.windows.back()->id());
    const std::optional<qint64> server = xServerPid();
    Figures& out = figures[key];
    // A minute before the count: the bench's own window coming up, the stream's first reads
    // of what changes and the buffers it keeps happen once, not every tick.
    desk.minute(ticksPerMinute, change.get());
    QThread::msleep(150);
    for (auto _ : state) {
        const double ours = processMs();
        const std::optional<double> x = server ? serverMs(*server) : std::nullopt;
        desk.minute(ticksPerMinute, change.get());
        // Whatever the stream's thread was asked to do meanwhile finishes before the count.
        QThread::msleep(150);
        const double oursPerTick = (processMs() - ours) / ticksPerMinute;
        out.ours.push_back(oursPerTick);
        if (x) {
            if (const std::optional<double> after = serverMs(*server))
                out.server.push_back((*after - *x) / ticksPerMinute);
        }
    }
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (const double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    state.counters["ours_ms"] = mean(out.ours);
    state.counters["xserver_ms"] = mean(out.server);
    state.counters["frames"] = double(desk.engine->state().framesToday);
}

void BM_StaticScreenMinute(benchmark::State& state) {
    runMinutes(state, "static", Kind::still);
}
BENCHMARK(BM_StaticScreenMinute)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_GrabbingMinute(benchmark::State& state) {
    runMinutes(state, "grab", Kind::blinking);
}
BENCHMARK(BM_GrabbingMinute)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_RetitlingMinute(benchmark::State& state) {
    runMinutes(state, "retitle", Kind::retitling);
}
BENCHMARK(BM_RetitlingMinute)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_OwnAlphaStaticMinute(benchmark::State& state) {
    runMinutes(state, "alpha static", Kind::still, Windows::ownAlpha);
}
BENCHMARK(BM_OwnAlphaStaticMinute)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_OwnAlphaStaticMinuteComposited(benchmark::State& state) {
    runMinutes(state, "alpha static composited", Kind::still, Windows::ownAlpha,
               QStringLiteral("picom"));
}
BENCHMARK(BM_OwnAlphaStaticMinuteComposited)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

void BM_OwnAlphaGrabbingMinute(benchmark::State& state) {
    runMinutes(state, "alpha grab", Kind::painting, Windows::ownAlpha);
}
BENCHMARK(BM_OwnAlphaGrabbingMinute)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_OwnAlphaGrabbingMinuteComposited(benchmark::State& state) {
    runMinutes(state, "alpha grab composited", Kind::painting, Windows::ownAlpha,
               QStringLiteral("picom"));
}
BENCHMARK(BM_OwnAlphaGrabbingMinuteComposited)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

// goal 0: none.
void printFigures(const char* name, const Figures& f, double goal) {
    if (f.ours.empty()) return;
    std::vector<double> total;
    for (std::size_t i = 0; i < f.ours.size(); ++i)
        total.push_back(f.ours[i] + (i < f.server.size() ? f.server[i] : 0.0));
    const auto stats = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (const double x : v)
            sum += x;
        return std::array<double, 3>{v.front(), sum / double(v.size()), v.back()};
    };
    const auto o = stats(f.ours);
    const auto t = stats(total);
    std::printf("%s: ours %.3f ms CPU per tick (min %.3f, max %.3f)", name, o[1], o[0], o[2]);
    if (!f.server.empty()) {
        const auto s = stats(f.server);
        std::printf(", X server %.3f ms (min %.3f, max %.3f)", s[1], s[0], s[2]);
    } else {
        std::printf(", X server not seen");
    }
    std::printf("; together %.3f ms (min %.3f, max %.3f)", t[1], t[0], t[2]);
    if (goal > 0)
        std::printf(", goal %.1f ms, ratio %.2f\n", goal, t[1] / goal);
    else
        std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Each figure is one minute of ticks at %.0f s, averaged per tick; min and max are "
                "over the minutes.\n",
                sampleSec);
    printFigures("static screen", figures["static"], 1.0);
    printFigures("grabbing tick", figures["grab"], 1.5);
    // No goal of its own: the new title is drawn on the window's frame, so these ticks grab
    // what changed there too.
    printFigures("front window retitled before each tick", figures["retitle"], 0);
    // Three 32-bit windows: the goal under a compositor is twice the same tick without one.
    printFigures("three 32-bit windows, static, no compositor", figures["alpha static"], 0);
    printFigures("three 32-bit windows, static, under picom", figures["alpha static composited"],
                 0);
    printFigures("three 32-bit windows, grabbing, no compositor", figures["alpha grab"], 0);
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (std::size_t i = 0; i < v.size(); ++i)
            sum += v[i];
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    const Figures& plain = figures["alpha grab"];
    const double together = mean(plain.ours) + (plain.server.empty() ? 0.0 : mean(plain.server));
    printFigures("three 32-bit windows, grabbing, under picom", figures["alpha grab composited"],
                 plain.ours.empty() ? 0.0 : 2 * together);
    return 0;
}
