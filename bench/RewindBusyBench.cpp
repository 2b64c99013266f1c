// The running program with Rewind on at 1 s on the soak's working desk (RewindDesk.h: a
// listing in front that prints new lines every second and changes its title every 3 s,
// beside a page), first on its own and then with every core it may use kept busy by other
// processes: busy loops this benchmark starts and kills itself, RAZU_BENCH_BUSY_PER_CORE of
// them on each core (2 by default: four on two cores, as a build or a test run keeps them).
// Measured in each: the frames that reach the fake service a minute and the program's share
// of one core. Run it under scripts/with-session; RAZU_BENCH_MINUTES sets each stretch's
// length (2 by default) and RAZU_BENCH_CORES how many cores the program and the busy loops
// are held to (2 by default, so that the rest of the machine stays free; 0: every core this
// benchmark may use).
//
// The program is the one beside the benchmarks in the build folder (../src/brisquel-razu).

#include "RewindDesk.h"
#include "support/AppProcess.h"
#include "support/FakeService.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace razu;
using namespace razu::bench;
using namespace razu::test;

namespace {

int setting(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value >= 0 ? value : fallback;
}

// The first `count` cores of those this process may use (every one for 0).
std::vector<int> chooseCores(int count) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof mine, &mine) != 0) return cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mine) && (count == 0 || int(cores.size()) < count))
            cores.push_back(cpu);
    return cores;
}

// Holds this thread (and what it starts from now on) to the cores until it goes; the
// earlier set is put back then.
class HeldTo {
public:
    explicit HeldTo(const std::vector<int>& cores) {
        held_ = sched_getaffinity(0, sizeof before_, &before_) == 0;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : cores)
            CPU_SET(cpu, &set);
        if (held_) sched_setaffinity(0, sizeof set, &set);
    }
    ~HeldTo() {
        if (held_) sched_setaffinity(0, sizeof before_, &before_);
    }
    HeldTo(const HeldTo&) = delete;
    HeldTo& operator=(const HeldTo&) = delete;

private:
    cpu_set_t before_{};
    bool held_ = false;
};

// Busy loops on the cores, each held to its core; they end when this object goes, when this
// benchmark ends, and at the latest after `seconds` whatever happens.
class BusyLoops {
public:
    BusyLoops(const std::vector<int>& cores, int perCore, unsigned seconds) {
        for (const int cpu : cores)
            for (int i = 0; i < perCore; ++i) {
                const pid_t pid = fork();
                if (pid == 0) {
                    // Only calls that are safe in the child of a threaded process.
                    prctl(PR_SET_PDEATHSIG, SIGKILL);
                    alarm(seconds);
                    cpu_set_t set;
                    CPU_ZERO(&set);
                    CPU_SET(cpu, &set);
                    sched_setaffinity(0, sizeof set, &set);
                    volatile unsigned long spin = 0;
                    for (;;)
                        spin = spin + 1;
                }
                if (pid > 0) pids_.push_back(pid);
            }
    }
    ~BusyLoops() {
        for (const pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (const pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

    size_t count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

struct Figures {
    std::optional<Stretch> idle, busy;
    size_t cores = 0, loops = 0;
};
Figures figures;

void BM_BusyMachine(benchmark::State& state) {
    if (qgetenv("DISPLAY").isEmpty()) {
        state.SkipWithError("no X display (run under scripts/with-session)");
        return;
    }
    if (WorkingDesk::xterm().isEmpty()) {
        state.SkipWithError("xterm is needed");
        return;
    }
    const double seconds = 60.0 * std::max(1, setting("RAZU_BENCH_MINUTES", 2));
    const int perCore = std::max(1, setting("RAZU_BENCH_BUSY_PER_CORE", 2));
    const std::vector<int> cores = chooseCores(setting("RAZU_BENCH_CORES", 2));
    if (cores.empty()) {
        state.SkipWithError("the cores this process may use cannot be read");
        return;
    }
    for (auto _ : state) {
        const WorkingDesk desk(3);
        FakeService service;
        serveRewind(service, 1);
        AppProcess app;
        {
            // The program inherits the cores of the thread that starts it.
            const HeldTo held(cores);
            if (!startRecording(app, service)) {
                state.SkipWithError("the program did not start");
                return;
            }
        }
        const qint64 pid = app.process().processId();
        Figures f;
        f.cores = cores.size();
        f.idle = measure(pid, service, seconds);
        {
            const BusyLoops loops(cores, perCore, unsigned(seconds) + 120);
            f.loops = loops.count();
            f.busy = measure(pid, service, seconds);
        }
        app.process().kill();
        app.process().waitForFinished();
        if (!f.idle || !f.busy) {
            state.SkipWithError("the program's CPU cannot be read");
            return;
        }
        figures = f;
        state.counters["idle_frames_a_minute"] = 60.0 * double(f.idle->frames) / f.idle->seconds;
        state.counters["busy_frames_a_minute"] = 60.0 * double(f.busy->frames) / f.busy->seconds;
        state.counters["idle_cpu_share"] = f.idle->cpu / f.idle->seconds;
        state.counters["busy_cpu_share"] = f.busy->cpu / f.busy->seconds;
    }
}
BENCHMARK(BM_BusyMachine)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void report(const char* name, const Stretch& s) {
    std::printf("%s: %.0f s, %d frames sent (%.1f a minute); the program's CPU %.1f %% of one "
                "core\n  each half minute:",
                name, s.seconds, int(s.frames), 60.0 * double(s.frames) / s.seconds,
                100 * s.cpu / s.seconds);
    for (size_t i = 0; i < s.halfMinutes.size(); ++i)
        std::printf(" %.1f %% (%d frames)", 100 * s.halfMinutes[i], int(s.halfFrames[i]));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Figures& f = figures;
    if (f.idle && f.busy) {
        std::printf("\nthe program held to %d core(s)\n", int(f.cores));
        report("idle machine", *f.idle);
        char busy[64];
        std::snprintf(busy, sizeof busy, "%d busy loop(s) on them", int(f.loops));
        report(busy, *f.busy);
    }
    return 0;
}
