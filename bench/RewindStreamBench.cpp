// A tick on the stream's side, on the first display: on a static screen the damage check
// and the grey thumbnail and hash that the sampler compares; on a changed one a masked grab
// before them. Needs an X display (run it under scripts/with-session); CPU time is what
// counts.

#include "core/rewind/FrameHash.h"
#include "platform/linux/X11RewindStream.h"
#include "platform/linux/X11ScreenLookups.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace razu;
using namespace razu::platform;

namespace {

std::optional<FrameHash> thumbnailHash(const QImage& image) {
    QImage thumb(FrameHash::side + 1, FrameHash::side, QImage::Format_Grayscale8);
    thumb.fill(0);
    {
        QPainter painter(&thumb);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(0, 0, thumb.width(), thumb.height()), image);
    }
    QByteArray gray;
    for (int y = 0; y < thumb.height(); ++y)
        gray.append(reinterpret_cast<const char*>(thumb.constScanLine(y)), thumb.width());
    return FrameHash::compute(gray, thumb.width(), thumb.height());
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
        auto hash = thumbnailHash(latest);
        benchmark::DoNotOptimize(hash);
    }
    state.counters["width"] = display.bounds.width();
    state.counters["height"] = display.bounds.height();
    stream->stop();
}
BENCHMARK(BM_StaticTick)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A tick that has to grab: the window stack and pixels, the mask, the scaling, the hash.
void BM_GrabTick(benchmark::State& state) {
    DisplayInfo display;
    const auto stream = startedStream(state, display);
    if (!stream) return;
    for (auto _ : state) {
        const QImage image = stream->grabNow();
        auto hash = thumbnailHash(image);
        benchmark::DoNotOptimize(hash);
    }
    state.counters["width"] = display.bounds.width();
    state.counters["height"] = display.bounds.height();
    stream->stop();
}
BENCHMARK(BM_GrabTick)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
