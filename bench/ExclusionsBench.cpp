// What Rewind's exclusion test costs: at every tick, the resolved list from memory and the
// application in front matched against it (with its process's facts kept from earlier
// ticks); at a launch or a change of the list, the desktop files read again. The desktop
// files are those of the machine's XDG data folders.

#include "core/rewind/ExclusionResolver.h"
#include "platform/linux/ProcessFacts.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace razu;

namespace {

RewindSettings settings() {
    RewindSettings s = RewindSettings::defaults();
    s.capture.exclusions.apps = {"rxvt-unicode", "org.example.Notes", "python3.11", "vim",
                                 "org.example.Chat"};
    return s;
}

// The tick's test: the answer from memory, the front application's identity against it.
void BM_TickTest(benchmark::State& state) {
    ExclusionResolver resolver;
    const RewindSettings s = settings();
    platform::ProcessFacts processes;
    const qint32 pid = qint32(::getpid());
    processes.of(pid);
    for (auto _ : state) {
        const platform::ProcessFacts::Facts facts = processes.of(pid);
        const RewindExclusions::AppIdentity identity{
            {"Editor", "editor"}, {"org.example.Editor"}, facts.executable, facts.flatpakID};
        benchmark::DoNotOptimize(
            RewindExclusions::isExcluded(QStringLiteral("Editor"), identity, resolver.excluded(s)));
    }
}
BENCHMARK(BM_TickTest)->Unit(benchmark::kMicrosecond);

// After a launch: every entry's desktop file looked up and read again.
void BM_ReadDesktopFiles(benchmark::State& state) {
    ExclusionResolver resolver;
    const RewindSettings s = settings();
    for (auto _ : state) {
        resolver.refresh();
        benchmark::DoNotOptimize(resolver.excluded(s));
    }
}
BENCHMARK(BM_ReadDesktopFiles)->Unit(benchmark::kMicrosecond);

// A process seen for the first time: its file and Flatpak id read from /proc.
void BM_ReadProcess(benchmark::State& state) {
    const qint32 pid = qint32(::getpid());
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::ProcessFacts::read(QStringLiteral("/proc"), pid));
}
BENCHMARK(BM_ReadProcess)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
