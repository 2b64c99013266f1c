// Spooling and the start-up rescan of the outbox, reported per item. Only the operation
// itself is timed: making and deleting the temporary folders is not. CPU time is the
// whole process's, since the work runs on the outbox's own thread.

#include "core/service/OutboxStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace razu;

namespace {

OutboxStore::SpoolItem smallItem(int i) {
    OutboxStore::SpoolItem item;
    item.kind = QStringLiteral("clipboard");
    item.actor = QStringLiteral("Bench");
    item.parts = {OutboxStore::SpoolPart::text(QStringLiteral("note %1").arg(i)),
                  OutboxStore::SpoolPart::image(QByteArray(2048, 'x'), QStringLiteral("image/png"),
                                                QStringLiteral("png"))};
    return item;
}

// Spools count items and returns once every completion has run; the main thread sleeps
// in its event loop meanwhile instead of polling.
void spoolAndWait(OutboxStore& store, int count) {
    QEventLoop loop;
    int done = 0;
    for (int i = 0; i < count; ++i)
        store.spool(smallItem(i), [&](const QString&, std::optional<QString>) {
            if (++done == count) loop.quit();
        });
    loop.exec();
}

// Lets the main queue deliver what the store posted (and release the store with it).
void release(std::shared_ptr<OutboxStore>& store) {
    (void)store->snapshot();
    QCoreApplication::sendPostedEvents();
    store.reset();
}

void BM_Spool1000SmallItems(benchmark::State& state) {
    constexpr int count = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        auto store = OutboxStore::create(dir->filePath(QStringLiteral("outbox")));
        store->resume(false);
        (void)store->snapshot(); // the folder exists before timing starts
        state.ResumeTiming();

        spoolAndWait(*store, count);

        state.PauseTiming();
        release(store);
        dir.reset();
        state.ResumeTiming();
    }
    state.counters["per_item"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Spool1000SmallItems)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

void BM_Rescan10000Items(benchmark::State& state) {
    constexpr int count = 10000;
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("outbox"));
    {
        auto store = OutboxStore::create(root);
        store->resume(false);
        spoolAndWait(*store, count);
        release(store);
    }
    for (auto _ : state) {
        auto store = OutboxStore::create(root);
        store->resume(false);
        const auto snapshot = store->snapshot(); // waits for the scan
        if (snapshot.pendingCount != count) state.SkipWithError("rescan lost items");
        benchmark::DoNotOptimize(snapshot.pendingBytes);
        state.PauseTiming();
        release(store);
        state.ResumeTiming();
    }
    state.counters["per_item"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Rescan10000Items)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
