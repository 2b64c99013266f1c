// A tick on the stream's side, on the first display: on a static screen the damage check
// and the grey thumbnail and hash that the sampler compares; on a changed one a masked grab
// before them. The whole grab again with three 1280 × 800 windows of other programs drawn
// through 32-bit visuals on screen, without a compositor and under picom (started by the
// bench), where the frame is laid together from the windows' own contents. Also the reader's
// conversion of a 1080p grab against a plain copy. Needs an X display (run it under
// scripts/with-session); CPU time is what counts.

#include "core/rewind/FrameHash.h"
#include "core/rewind/ScreenPixels.h"
#include "platform/linux/X11RewindStream.h"
#include "platform/linux/X11ScreenLookups.h"
#include "support/CompositingManager.h"
#include "support/ForeignProcessWindow.h"

#include <QGuiApplication>
#include <QImage>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

using namespace razu;
using namespace razu::platform;

namespace {

// A 1080p grab as the server hands it over: 32-bit pixels whose top byte a window with its
// own alpha left anywhere.
std::vector<std::uint8_t> serverPixels(int width, int height) {
    std::vector<std::uint8_t> data(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i * 2654435761u >> 13);
    return data;
}

// The stream on the first display, its own thread parked after the start's grab.
std::unique_ptr<X11RewindStream> startedStream(benchmark::State& state, DisplayInfo& display) {
    auto lookups = std::shared_ptr<ScreenLookups>(X11ScreenLookups::create());
    const QList<DisplayInfo> displays = lookups->displays();
    if (displays.isEmpty()) {
        state.SkipWithError("no X display");
        return nullptr;
    }
    display = displays.first();
    auto stream = std::make_unique<X11RewindStream>(lookups);
    RewindSettings settings = RewindSettings::defaults();
    settings.capture.sampleSec = 86400; // the stream's own thread grabs once and waits
    if (std::holds_alternative<QString>(
            stream->start(display.id, settings, RewindExclusions::resolve({})))) {
        state.SkipWithError("the stream did not start");
        return nullptr;
    }
    return stream;
}

// A static screen: the damage check finds nothing, so the newest frame is hashed again.
void BM_StaticTick(benchmark::State& state) {
    DisplayInfo display;
    const auto stream = startedStream(state, display);
    if (!stream) return;
    QImage latest = stream->grabNow();
    for (auto _ : state) {
        const QImage image = stream->tickNow();
        if (!image.isNull()) latest = image;
        auto hash = FrameHash::ofFrame(latest);
        benchmark::DoNotOptimize(hash);
    }
    state.counters["width"] = display.bounds.width();
    state.counters["height"] = display.bounds.height();
    stream->stop();
}
BENCHMARK(BM_StaticTick)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Grabs the whole display again and again: the window stack and pixels, the mask, the
// scaling, the hash.
void grabAgainAndAgain(benchmark::State& state) {
    DisplayInfo display;
    const auto stream = startedStream(state, display);
    if (!stream) return;
    for (auto _ : state) {
        const QImage image = stream->grabNow();
        auto hash = FrameHash::ofFrame(image);
        benchmark::DoNotOptimize(hash);
    }
    state.counters["width"] = display.bounds.width();
    state.counters["height"] = display.bounds.height();
    stream->stop();
}

// A tick that has to grab.
void BM_GrabTick(benchmark::State& state) {
    grabAgainAndAgain(state);
}
BENCHMARK(BM_GrabTick)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The window stack as a grab reads it, with and without looking inside each program's window
// for windows of other clients (the windows of the session and twelve of other programs, each
// with a window of its own inside).
void BM_StackRead(benchmark::State& state) {
    std::vector<std::unique_ptr<test::ForeignProcessWindow>> windows;
    for (int i = 0; i < 12; ++i)
        windows.push_back(std::make_unique<test::ForeignProcessWindow>(
            test::ForeignX11Window::drawnForACompositor(QRect(40 + i * 60, 30 + i * 40, 600, 400),
                                                        "Stack" + QByteArray::number(i), 0xf0f0f0,
                                                        12)));
    DisplayInfo display;
    const auto stream = startedStream(state, display);
    if (!stream) return;
    int found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = stream->readStackNow(state.range(0) != 0));
    state.counters["windows"] = found;
    stream->stop();
}
BENCHMARK(BM_StackRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Three large windows of other programs drawn for a compositor: opaque contents inside a
// translucent shadow, no frame.
std::vector<std::unique_ptr<test::ForeignProcessWindow>> ownAlphaWindows() {
    std::vector<std::unique_ptr<test::ForeignProcessWindow>> windows;
    for (int i = 0; i < 3; ++i)
        windows.push_back(std::make_unique<test::ForeignProcessWindow>(
            test::ForeignX11Window::drawnForACompositor(
                QRect(40 + i * 300, 30 + i * 110, 1280, 800), "Bench" + QByteArray::number(i),
                0xf0f0f0 - 0x101010 * std::uint32_t(i), 24)));
    return windows;
}

// A whole grab with those windows on screen, under the compositor when one is named.
void grabWithOwnAlphaWindows(benchmark::State& state, const QString& compositor) {
    std::optional<test::CompositingManager> manager;
    if (!compositor.isEmpty()) {
        manager.emplace(compositor);
        if (!manager->running()) {
            state.SkipWithError("the compositing manager did not start (is picom installed?)");
            return;
        }
    }
    const auto windows = ownAlphaWindows();
    for (const auto& window : windows)
        if (!window->valid()) {
            state.SkipWithError("no window of another program");
            return;
        }
    grabAgainAndAgain(state);
}

void BM_GrabTickOwnAlpha(benchmark::State& state) {
    grabWithOwnAlphaWindows(state, {});
}
BENCHMARK(BM_GrabTickOwnAlpha)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_GrabTickOwnAlphaComposited(benchmark::State& state) {
    grabWithOwnAlphaWindows(state, QStringLiteral("picom"));
}
BENCHMARK(BM_GrabTickOwnAlphaComposited)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// What reading a whole 1080p grab costs beyond copying it: every pixel's top byte set, as
// the image reader does (BM_GrabCopy is the plain copy it replaced).
void BM_GrabConversion(benchmark::State& state) {
    const int width = 1920, height = 1080;
    const std::vector<std::uint8_t> data = serverPixels(width, height);
    ScreenPixels::PixelLayout layout;
    layout.bitsPerPixel = 32;
    layout.red = 0xff0000;
    layout.green = 0xff00;
    layout.blue = 0xff;
    QImage image(width, height, QImage::Format_RGB32);
    for (auto _ : state) {
        ScreenPixels::convertInto(data.data(), data.size(), width, height, layout, image, {});
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_GrabConversion)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_GrabCopy(benchmark::State& state) {
    const int width = 1920, height = 1080;
    const std::vector<std::uint8_t> data = serverPixels(width, height);
    QImage image(width, height, QImage::Format_RGB32);
    for (auto _ : state) {
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), data.data() + std::size_t(y) * width * 4,
                        std::size_t(width) * 4);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_GrabCopy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The check the engine makes of every frame before processing it (1600 × 900, opaque).
void BM_FrameOpaqueCheck(benchmark::State& state) {
    QImage frame(1600, 900, QImage::Format_RGB32);
    frame.fill(qRgb(40, 80, 120));
    for (auto _ : state) {
        QImage checked = ScreenPixels::opaque(frame);
        benchmark::DoNotOptimize(checked.constBits());
    }
}
BENCHMARK(BM_FrameOpaqueCheck)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
