// Spooling and the start-up rescan of the outbox, reported per item.

#include "core/service/OutboxStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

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

void waitFor(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_Spool1000SmallItems(benchmark::State& state) {
    constexpr int count = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = OutboxStore::create(dir.filePath(QStringLiteral("outbox")));
        store->resume(false);
        (void)store->snapshot();
        int done = 0;
        state.ResumeTiming();

        for (int i = 0; i < count; ++i)
            store->spool(smallItem(i), [&done](const QString&, std::optional<QString>) { ++done; });
        waitFor([&] { return done == count; });

        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["per_item"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Spool1000SmallItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Rescan10000Items(benchmark::State& state) {
    constexpr int count = 10000;
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("outbox"));
    {
        auto store = OutboxStore::create(root);
        store->resume(false);
        int done = 0;
        for (int i = 0; i < count; ++i)
            store->spool(smallItem(i), [&done](const QString&, std::optional<QString>) { ++done; });
        waitFor([&] { return done == count; });
    }
    for (auto _ : state) {
        auto store = OutboxStore::create(root);
        store->resume(false);
        const auto snapshot = store->snapshot(); // waits for the scan
        if (snapshot.pendingCount != count) state.SkipWithError("rescan lost items");
        benchmark::DoNotOptimize(snapshot.pendingBytes);
        state.PauseTiming();
        store.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["per_item"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Rescan10000Items)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
