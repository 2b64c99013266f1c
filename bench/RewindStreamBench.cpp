// A static screen's tick on the stream's side: one masked grab of the display under the
// pointer's monitor, then the grey thumbnail and hash that the sampler compares. Needs an X
// display (run it under scripts/with-session); CPU time is what counts.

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

void BM_StaticTick(benchmark::State& state) {
    auto lookups = std::shared_ptr<ScreenLookups>(X11ScreenLookups::create());
    const QList<DisplayInfo> displays = lookups->displays();
    if (displays.isEmpty()) {
        state.SkipWithError("no X display");
        return;
    }
    X11RewindStream stream(lookups);
    RewindSettings settings = RewindSettings::defaults();
    settings.capture.sampleSec = 86400; // the stream's own thread grabs once and waits
    if (std::holds_alternative<QString>(stream.start(displays.first().id, settings))) {
        state.SkipWithError("the stream did not start");
        return;
    }
    for (auto _ : state) {
        const QImage image = stream.grabNow();
        auto hash = thumbnailHash(image);
        benchmark::DoNotOptimize(hash);
    }
    state.counters["width"] = displays.first().bounds.width();
    state.counters["height"] = displays.first().bounds.height();
    stream.stop();
}
BENCHMARK(BM_StaticTick)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
