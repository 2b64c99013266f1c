// The running program with Rewind on at 1 s on a working desktop, for five minutes (run it
// under scripts/with-session; RAZU_BENCH_MINUTES changes the length): a busy 80 × 24 xterm in
// front that prints the date and 20 random lines of a long listing every second, so that its
// text is new in each frame and has to be read, beside an xterm showing a page of text that
// never changes. Measured: the program's CPU time from
// /proc (every thread), the frames that reach the fake service, and the `tesseract` tool
// reading each of those frames' JPEGs on one core (its start taken off), for the ratio of
// the program's CPU per frame to the tool's (on at most 30 of the frames, spread over the
// run). The machine's load weighs on both; say it.
//
// The program is the one beside the benchmarks in the build folder (../src/brisquel-razu).

#include "RewindDesk.h"
#include "support/AppProcess.h"
#include "support/FakeService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace razu;
using namespace razu::bench;
using namespace razu::test;

namespace {

double childrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The tool on one core, its start (a 1 × 1 image) taken off.
double toolSeconds(const QString& tool, const QString& image, const QString& dot) {
    const auto run = [&](const QString& file) {
        const double before = childrenSeconds();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.start(tool, {file, QStringLiteral("-")});
        process.waitForFinished(-1);
        return childrenSeconds() - before;
    };
    return std::max(run(image) - run(dot), 1e-6);
}

// The JPEGs of the frames the service received, in order.
QList<QByteArray> uploadedJpegs(const FakeService& service) {
    QList<QByteArray> jpegs;
    for (const RecordedRequest& request : service.requests("POST", uploadPath))
        if (const auto parts = splitMultipart(request))
            for (const MultipartPart& part : *parts)
                if (part.contentType() == "image/jpeg") jpegs.append(part.body);
    return jpegs;
}

struct Figures {
    double seconds = 0, cpu = 0;
    int frames = 0;
    double tool = 0;
    int toolFrames = 0;
    std::vector<double> halfMinutes;   // the program's share of one core in each
    std::vector<qsizetype> halfFrames; // the frames received in each
};
Figures figures;

void BM_Soak(benchmark::State& state) {
    if (qgetenv("DISPLAY").isEmpty()) {
        state.SkipWithError("no X display (run under scripts/with-session)");
        return;
    }
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    if (tool.isEmpty() || xterm.isEmpty()) {
        state.SkipWithError("xterm and the tesseract tool are needed");
        return;
    }
    bool ok = false;
    const int minutes = qEnvironmentVariableIntValue("RAZU_BENCH_MINUTES", &ok);
    const double seconds = 60.0 * (ok && minutes > 0 ? minutes : 5);
    const int retitle = qEnvironmentVariableIsSet("RAZU_BENCH_RETITLE")
                            ? std::max(0, qEnvironmentVariableIntValue("RAZU_BENCH_RETITLE"))
                            : 3;
    for (auto _ : state) {
        std::optional<WorkingDesk> desk;
        desk.emplace(retitle);
        FakeService service;
        serveRewind(service, 1);
        AppProcess app;
        if (!startRecording(app, service)) {
            state.SkipWithError("the program did not start");
            return;
        }
        const qint64 pid = app.process().processId();
        const qsizetype firstFrames = framesReceived(service);
        if (!qEnvironmentVariable("RAZU_BENCH_FRAMES").isEmpty())
            AppProcess::screenshot(QStringLiteral("soak.png"));
        const std::optional<Stretch> stretch = measure(pid, service, seconds);
        if (!stretch) {
            state.SkipWithError("the program's CPU cannot be read");
            return;
        }
        Figures f;
        f.seconds = stretch->seconds;
        f.cpu = stretch->cpu;
        f.halfMinutes = stretch->halfMinutes;
        f.halfFrames = stretch->halfFrames;
        const QList<QByteArray> jpegs = uploadedJpegs(service);
        f.frames = int(jpegs.size() - firstFrames);
        app.process().kill();
        app.process().waitForFinished();
        desk.reset();
        QTemporaryDir dir;
        // The tool on the frames of the measured minutes.
        const QString dot = dir.filePath(QStringLiteral("dot.png"));
        QImage one(1, 1, QImage::Format_RGB32);
        one.fill(Qt::white);
        one.save(dot);
        // At most 30 of them, spread over the run.
        const qsizetype step = std::max<qsizetype>(1, (jpegs.size() - firstFrames) / 30);
        for (qsizetype i = firstFrames; i < jpegs.size(); i += step) {
            const QString file = dir.filePath(QStringLiteral("frame.jpg"));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly)) continue;
            out.write(jpegs[i]);
            out.close();
            f.tool += toolSeconds(tool, file, dot);
            ++f.toolFrames;
        }
        if (const QString keep = qEnvironmentVariable("RAZU_BENCH_FRAMES");
            !keep.isEmpty() && jpegs.size() > firstFrames) {
            QFile out(keep + QStringLiteral("/soak-last.jpg"));
            if (out.open(QIODevice::WriteOnly)) out.write(jpegs.constLast());
            QFile texts(keep + QStringLiteral("/soak-texts.txt"));
            if (texts.open(QIODevice::WriteOnly))
                for (const RecordedRequest& request : service.requests("POST", uploadPath))
                    if (const auto parts = splitMultipart(request))
                        for (const MultipartPart& part : *parts)
                            if (part.name() == "frame") texts.write(part.body + "\n");
        }
        figures = f;
        state.counters["frames"] = f.frames;
        state.counters["cpu_share"] = f.cpu / f.seconds;
    }
}
BENCHMARK(BM_Soak)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Figures& f = figures;
    if (f.seconds > 0) {
        std::printf("\n%.0f s: %d frames sent (%.1f a minute); the program's CPU %.1f %% of one "
                    "core, %.3f s per frame\n",
                    f.seconds, f.frames, 60.0 * f.frames / f.seconds, 100 * f.cpu / f.seconds,
                    f.cpu / std::max(f.frames, 1));
        std::printf("each half minute:");
        for (size_t i = 0; i < f.halfMinutes.size(); ++i)
            std::printf(" %.1f %% (%d frames)", 100 * f.halfMinutes[i], int(f.halfFrames[i]));
        std::printf("\n");
        if (f.toolFrames) {
            const double tool = f.tool / f.toolFrames;
            std::printf("the tesseract tool on the same frames: %.3f s per frame; the program "
                        "%.2fx the tool per frame\n",
                        tool, (f.cpu / std::max(f.frames, 1)) / tool);
        }
    }
    return 0;
}
