// What the X11 Rewind stream's model of the screen costs at its largest: the reader thread's
// ledger taking in a program that makes 32,000 windows inside its window and destroys them
// (as the server reports it: each window made, then each destroyed, the innermost first, told
// on the window and on its parent), the scene's two passes over 4,000 windows a frame, and
// the memory the marks of an 8K screen take, before and after Rewind stops.
//
// Goals (optimised build): the ledger's work for the 32,000 windows under 100 ms; the scene
// under 20 ms a frame; resident memory back within 10 MB of its value before the 8K screen.

#include "core/rewind/Afterimages.h"
#include "core/rewind/PaintingLedger.h"
#include "core/rewind/RewindScene.h"

#include <QImage>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

using namespace razu;
using Event = PaintingLedger::Event;
using Kind = PaintingLedger::Event::Kind;
using Id = PaintingLedger::Id;

namespace {

constexpr Id root = 1;

Event structure(Kind kind, Id window, Id reportedOn, quint32 sequence, QRect rect = {},
                Id parent = 0) {
    Event e;
    e.kind = kind;
    e.window = window;
    e.reportedOn = reportedOn;
    e.parent = parent;
    e.rect = rect;
    e.sequence = sequence;
    return e;
}

// `count` windows made inside `programs` program windows (1000 × 800, painted whole), in
// trees eight wide (the first 64 of each program on its window), each a 40 × 20 cell of a
// grid, then all of them destroyed, the innermost first. The ledger's own work only.
void makeAndDestroy(benchmark::State& state, int programs, int count) {
    for (auto _ : state) {
        state.PauseTiming();
        PaintingLedger ledger(root);
        quint32 sequence = 1;
        const QSize size(1000, 800);
        std::vector<std::vector<Id>> windows(static_cast<std::size_t>(programs));
        std::vector<std::vector<Id>> parents(static_cast<std::size_t>(programs));
        for (int p = 0; p < programs; ++p) {
            const Id client = 0x200000 * Id(p + 1);
            ledger.follow(client, client, sequence++, size, 0);
            ledger.listed({{client, client, size}});
            ledger.take(structure(Kind::Other, 0, 0, sequence++), 0);
            Event drew;
            drew.kind = Kind::Drew;
            drew.window = drew.reportedOn = client;
            drew.rect = QRect(QPoint(0, 0), size);
            drew.sequence = sequence++;
            ledger.take(drew, 0);
        }
        state.ResumeTiming();
        for (int p = 0; p < programs; ++p) {
            const Id client = 0x200000 * Id(p + 1);
            for (int i = 0; i < count / programs; ++i) {
                const Id window = client + Id(i) + 1;
                const Id parent = i < 64 ? client : windows[std::size_t(p)][std::size_t(i / 8)];
                const QRect cell((i % 25) * 40, (i / 25 % 40) * 20, 40, 20);
                const auto reaction = ledger.take(
                    structure(Kind::Created, window, parent, sequence++, cell, parent), 0);
                windows[std::size_t(p)].push_back(window);
                parents[std::size_t(p)].push_back(parent);
                benchmark::DoNotOptimize(reaction);
            }
        }
        for (int p = 0; p < programs; ++p) {
            const std::vector<Id>& made = windows[std::size_t(p)];
            for (std::size_t i = made.size(); i-- > 0;) {
                ledger.take(structure(Kind::Destroyed, made[i], made[i], sequence), 0);
                ledger.take(
                    structure(Kind::Destroyed, made[i], parents[std::size_t(p)][i], sequence++), 0);
            }
        }
        benchmark::DoNotOptimize(ledger.clients());
    }
}

// In one program's window: past 4,096 windows inside, the rest are not followed.
void BM_LedgerOneWindowOf32000(benchmark::State& state) {
    makeAndDestroy(state, 1, 32000);
}
BENCHMARK(BM_LedgerOneWindowOf32000)->Unit(benchmark::kMillisecond);

// In eight programs' windows, 4,000 each: all of them followed.
void BM_LedgerEightWindowsOf4000(benchmark::State& state) {
    makeAndDestroy(state, 8, 32000);
}
BENCHMARK(BM_LedgerEightWindowsOf4000)->Unit(benchmark::kMillisecond);

// 4,000 windows on a 3840 × 2160 display, 200 to 1,000 pixels wide and 150 to 700 high
// (frames of 2 px and a 20 px title), every other one included and painted in part, one in
// ten of those with three windows of other programs inside, one of them left out.
std::vector<RewindScene::Window> desk(int count) {
    QRandomGenerator random(7);
    std::vector<RewindScene::Window> windows;
    for (int i = 0; i < count; ++i) {
        const QRect content(random.bounded(3600), random.bounded(2000), 200 + random.bounded(800),
                            150 + random.bounded(550));
        RewindScene::Window w;
        w.id = quint64(i + 1);
        w.area = QRegion(content.adjusted(-2, -20, 2, 2));
        w.content = QRegion(content);
        w.included = i % 2 == 0;
        w.painted = QRegion(content.adjusted(0, 0, 0, -content.height() / 3));
        if (w.included && i % 20 == 0)
            for (int k = 0; k < 3; ++k)
                w.inner.push_back(
                    {quint64(100000 + i * 3 + k),
                     QRect(content.topLeft() + QPoint(20 + 40 * k, 30), QSize(80, 60)), k != 1});
        windows.push_back(std::move(w));
    }
    return windows;
}

void BM_SceneOf4000Windows(benchmark::State& state) {
    const std::vector<RewindScene::Window> windows = desk(4000);
    const QRect display(0, 0, 3840, 2160);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RewindScene::keptParts(windows, display));
        benchmark::DoNotOptimize(RewindScene::leftOutParts(windows, display));
    }
}
BENCHMARK(BM_SceneOf4000Windows)->Unit(benchmark::kMillisecond);

// The same windows where none covers the display whole beneath the top: small ones, the
// bottom ones shown in part.
void BM_SceneOf4000SmallWindows(benchmark::State& state) {
    std::vector<RewindScene::Window> windows = desk(4000);
    for (RewindScene::Window& w : windows) {
        const QRect content = w.content.boundingRect();
        const QRect small(content.topLeft(),
                          QSize(60 + content.width() / 10, 40 + content.height() / 10));
        w.area = QRegion(small.adjusted(-2, -20, 2, 2));
        w.content = QRegion(small);
        w.painted = QRegion(small.adjusted(0, 0, 0, -small.height() / 3));
        for (RewindScene::Inner& inner : w.inner)
            inner.rect = QRect(small.topLeft() + QPoint(5, 5), QSize(20, 15));
    }
    const QRect display(0, 0, 3840, 2160);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RewindScene::keptParts(windows, display));
        benchmark::DoNotOptimize(RewindScene::leftOutParts(windows, display));
    }
}
BENCHMARK(BM_SceneOf4000SmallWindows)->Unit(benchmark::kMillisecond);

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// On a thread of its own, as the stream's reader: an 8K screen's marks made and laid over all
// of it, made again (the display moved) and laid again, then Rewind stopped (the marks reset
// to no screen). Resident memory before and after, with the thread gone.
void BM_AfterimagesMemoryBack(benchmark::State& state) {
    const QSize eightK(7680, 4320);
    QImage screen(eightK, QImage::Format_RGB32);
    screen.fill(0xff336699);
    const std::vector<RewindScene::Part> shown{{7, QRegion(QRect(QPoint(0, 0), eightK))}};
    double before = 0, during = 0, after = 0;
    for (auto _ : state) {
        before = residentMb();
        std::thread reader([&] {
            Afterimages afterimages;
            for (int round = 0; round < 3; ++round) {
                afterimages.reset(eightK);
                afterimages.record(screen, QPoint(), shown);
            }
            during = residentMb();
            afterimages.reset(QSize());
            after = residentMb();
        });
        reader.join();
    }
    state.counters["before_mb"] = before;
    state.counters["during_mb"] = during;
    state.counters["kept_after_mb"] = after - before;
}
BENCHMARK(BM_AfterimagesMemoryBack)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Goals: the ledger under 100 ms for 32,000 windows, the scene under 20 ms a "
                "frame, kept_after_mb under 10.\n");
    return 0;
}
