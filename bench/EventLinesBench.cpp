// The board's event stream as it reaches the hub: a long line arriving in small chunks (each
// byte should be looked at once, so the cost grows with the bytes, not with their square),
// and a busy stream of short event lines. bytes_per_second is the figure to watch.

#include "core/hub/HubRequests.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

using namespace razu;

namespace {

// A line of `lineBytes` without an end, in chunks of 16 KiB, then its line feed.
void BM_LongLineInChunks(benchmark::State& state) {
    const qsizetype lineBytes = state.range(0);
    const QByteArray chunk(16 * 1024, 'x');
    for (auto _ : state) {
        EventLines lines;
        for (qsizetype sent = 0; sent + chunk.size() <= lineBytes; sent += chunk.size())
            benchmark::DoNotOptimize(lines.append(chunk));
        auto done = lines.append("\n");
        if (done.size() != 1) state.SkipWithError("the line did not come out whole");
        benchmark::DoNotOptimize(done);
    }
    state.SetBytesProcessed(state.iterations() * lineBytes);
}
BENCHMARK(BM_LongLineInChunks)->Arg(64 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

// Event lines of about 80 bytes with CRLF, fed 4 KiB at a time.
void BM_ShortEventLines(benchmark::State& state) {
    QByteArray stream;
    while (stream.size() < 1024 * 1024)
        stream += "data: {\"card\":12345,\"board\":\"diary-2026-05-28\",\"kind\":\"note\"}\r\n\r\n";
    for (auto _ : state) {
        EventLines lines;
        qsizetype count = 0;
        for (qsizetype at = 0; at < stream.size(); at += 4096)
            count += lines.append(stream.mid(at, 4096)).size();
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_ShortEventLines)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
