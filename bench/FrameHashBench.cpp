// The change test that runs on every captured frame before anything expensive: the hash of
// the 17 × 16 grey thumbnail and the sampler's keep-or-drop decision. Both should take
// microseconds at most, so a frame the sampler drops costs next to nothing.

#include "core/rewind/FrameHash.h"
#include "core/rewind/RewindSampler.h"

#include <QByteArray>
#include <QDateTime>

#include <benchmark/benchmark.h>

using namespace razu;

namespace {

constexpr int width = FrameHash::side + 1;
constexpr int height = FrameHash::side;

QByteArray thumbnail(int seed) {
    QByteArray gray(width * height, Qt::Uninitialized);
    for (int i = 0; i < gray.size(); ++i)
        gray[i] = char((i * 53 + seed * 29) % 256);
    return gray;
}

void BM_FrameHashCompute(benchmark::State& state) {
    const QByteArray gray = thumbnail(1);
    for (auto _ : state) {
        auto hash = FrameHash::compute(gray, width, height);
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(BM_FrameHashCompute)->Unit(benchmark::kNanosecond);

void BM_FrameHashDistance(benchmark::State& state) {
    const FrameHash a = *FrameHash::compute(thumbnail(1), width, height);
    const FrameHash b = *FrameHash::compute(thumbnail(2), width, height);
    for (auto _ : state) {
        int distance = a.distance(b);
        benchmark::DoNotOptimize(distance);
    }
}
BENCHMARK(BM_FrameHashDistance)->Unit(benchmark::kNanosecond);

// One frame judged end to end: hash, then the sampler's decision on an unchanged screen,
// which drops it (the common case while the user reads).
void BM_JudgeUnchangedFrame(benchmark::State& state) {
    const QByteArray gray = thumbnail(1);
    const QString key = QStringLiteral("com.example.editor|notes.txt");
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC);
    RewindSampler sampler(RewindSampler::Config{});
    (void)sampler.consider(*FrameHash::compute(gray, width, height), key, start);
    const QDateTime later = start.addSecs(10);
    for (auto _ : state) {
        const auto hash = FrameHash::compute(gray, width, height);
        auto reason = sampler.consider(*hash, key, later);
        if (reason) state.SkipWithError("an unchanged frame was kept");
        benchmark::DoNotOptimize(reason);
    }
}
BENCHMARK(BM_JudgeUnchangedFrame)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
