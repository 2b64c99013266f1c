// Spooling and the start-up rescan of the outbox, reported per item. Only the operation
// itself is timed: making and deleting the temporary folders is not. CPU time is the
// whole process's, since the work runs on the outbox's own thread.
//
// The rescan is set beside its floor: a plain read of the same folders, every file in them
// read whole with its size, and nothing decoded. The goal is a rescan within 1.5 times the
// floor; the summary after the table gives both, in wall and in CPU time (the steadier
// figure on a shared machine), with the ratios.

#include "core/service/OutboxStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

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

constexpr int rescanCount = 10000;
// Per item, the least of the rounds: wall time, and the CPU time of the whole process.
double rescanSeconds = 0;
double floorSeconds = 0;
double rescanCpu = 0;
double floorCpu = 0;

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The folder both the rescan and its floor read: 10000 items spooled by the store.
const QString& spooledRoot() {
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString path = dir.filePath(QStringLiteral("outbox"));
        auto store = OutboxStore::create(path);
        store->resume(false);
        spoolAndWait(*store, rescanCount);
        release(store);
        return path;
    }();
    return root;
}

void keepLeast(double& figure, double seconds) {
    if (figure <= 0 || seconds < figure) figure = seconds;
}

void BM_Rescan10000Items(benchmark::State& state) {
    const QString root = spooledRoot();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = processSeconds();
        auto store = OutboxStore::create(root);
        store->resume(false);
        const auto snapshot = store->snapshot(); // waits for the scan
        keepLeast(rescanCpu, (processSeconds() - cpu) / rescanCount);
        keepLeast(rescanSeconds,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                      rescanCount);
        if (snapshot.pendingCount != rescanCount) state.SkipWithError("rescan lost items");
        benchmark::DoNotOptimize(snapshot.pendingBytes);
        state.PauseTiming();
        release(store);
        state.ResumeTiming();
    }
    state.counters["per_item"] = benchmark::Counter(
        rescanCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Rescan10000Items)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5);

// Reads every file directly inside a folder whole; returns the bytes read and adds the
// sizes that fstat gave.
qint64 readFolder(int parent, const char* name, qint64& sizes, std::vector<char>& buffer) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) return 0;
    qint64 read = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG) continue;
        const int file = ::openat(fd, entry->d_name, O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (file < 0) continue;
        if (::fstat(file, &st) == 0) {
            sizes += st.st_size;
            if (buffer.size() < size_t(st.st_size) + 1) buffer.resize(size_t(st.st_size) + 1);
            for (ssize_t n; (n = ::read(file, buffer.data(), buffer.size())) > 0;)
                read += n;
        }
        ::close(file);
    }
    ::closedir(dir);
    return read;
}

void BM_ReadFloor10000Items(benchmark::State& state) {
    const QByteArray root = QFile::encodeName(spooledRoot());
    std::vector<char> buffer;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = processSeconds();
        DIR* dir = ::opendir(root.constData());
        if (!dir) {
            state.SkipWithError("cannot list the outbox");
            return;
        }
        int items = 0;
        qint64 sizes = 0;
        qint64 read = 0;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_type != DT_DIR || entry->d_name[0] == '.' ||
                std::strcmp(entry->d_name, "failed") == 0)
                continue;
            read += readFolder(::dirfd(dir), entry->d_name, sizes, buffer);
            ++items;
        }
        ::closedir(dir);
        keepLeast(floorCpu, (processSeconds() - cpu) / rescanCount);
        keepLeast(floorSeconds,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                      rescanCount);
        if (items != rescanCount || read != sizes) state.SkipWithError("the floor lost items");
        benchmark::DoNotOptimize(sizes);
    }
    state.counters["per_item"] = benchmark::Counter(
        rescanCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadFloor10000Items)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5);

void printSummary() {
    if (rescanSeconds <= 0 || floorSeconds <= 0) return;
    std::printf("rescan of %d items, per item: %.2f us, read-everything floor %.2f us, ratio %.2f "
                "(goal <= 1.5); CPU %.2f us, floor %.2f us, ratio %.2f\n",
                rescanCount, rescanSeconds * 1e6, floorSeconds * 1e6, rescanSeconds / floorSeconds,
                rescanCpu * 1e6, floorCpu * 1e6, rescanCpu / floorCpu);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
