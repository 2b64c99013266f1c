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

#include "support/AppProcess.h"
#include "support/FakeService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace razu;
using namespace razu::test;

namespace {

const QByteArray uploadPath = "/api/v1/diary/razu";
const QByteArray settingsPath = "/api/v1/diary/rewind/settings";

// The CPU seconds of a process so far, every thread; absent once it is gone.
std::optional<double> cpuOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return std::nullopt;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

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
        QTemporaryDir dir;
        QFile page(dir.filePath(QStringLiteral("page.txt")));
        if (page.open(QIODevice::WriteOnly)) {
            for (int i = 0; i < 60; ++i)
                page.write(QByteArray(i % 7 == 0 ? "\n" : "") +
                           "The release train leaves every Tuesday and Thursday at noon once "
                           "the build is green; a rollback takes the last good tag.\n");
            page.close();
        }
        QProcess listing, reading;
        // Both in an outline font, as terminals show text today.
        const QStringList font{QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"),
                               QStringLiteral("-fs"), QStringLiteral("10")};
        reading.start(
            xterm, font + QStringList{
                              QStringLiteral("-geometry"), QStringLiteral("110x62+960+24"),
                              QStringLiteral("-title"), QStringLiteral("page"),
                              QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                              QStringLiteral("cat '%1'; sleep 100000").arg(page.fileName())});
        // Lines a busy terminal shows: a long listing's, twenty of them picked anew each
        // second under the date. New text alone hardly moves the screen's hash, so the
        // terminal's title changes every few seconds (RAZU_BENCH_RETITLE, 3 by default; 0
        // never), as a shell's that names the running command or the time does: each change
        // is a new window key, and the frame after it is kept and read.
        listing.start(xterm,
                      font + QStringList{QStringLiteral("-geometry"), QStringLiteral("80x24+0+24"),
                                         QStringLiteral("-title"), QStringLiteral("listing"),
                                         QStringLiteral("-e"), QStringLiteral("/bin/sh"),
                                         QStringLiteral("-c"),
                                         QStringLiteral("n=0; while :; do n=$((n + 1)); "
                                                        "[ %1 -gt 0 ] && [ $((n % %1)) = 0 ] "
                                                        "&& printf '\\033]0;listing %s\\007' "
                                                        "\"$(date +%T)\"; clear; date; ls -la "
                                                        "/usr/bin | shuf -n 20; sleep 1; "
                                                        "done")
                                             .arg(retitle)});
        QTest::qWait(2000);
        AppProcess::xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                             QStringLiteral("^listing"), QStringLiteral("windowactivate")});

        FakeService service;
        service.reply("GET", "/api/v1/whoami",
                      FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        service.reply(
            "GET", settingsPath,
            FakeReply::json(200, QJsonObject{{"version", 3},
                                             {"allowed", true},
                                             {"capture", QJsonObject{{"enabled", true},
                                                                     {"sampleSec", 1},
                                                                     {"scrubSecrets", true}}}}));
        service.reply("POST", uploadPath, FakeReply::json(200, QJsonObject{{"ok", true}}));
        AppProcess app;
        if (!app.start(service.origin())) {
            state.SkipWithError("the program did not start");
            return;
        }
        QElapsedTimer waited;
        waited.start();
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("shift")});
        while (service.requests("POST", uploadPath).isEmpty() && waited.elapsed() < 120000)
            QTest::qWait(200);
        AppProcess::xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                             QStringLiteral("^listing"), QStringLiteral("windowactivate")});
        const qint64 pid = app.process().processId();
        const qsizetype firstFrames = service.requests("POST", uploadPath).size();
        const std::optional<double> start = cpuOf(pid);
        if (!start) {
            state.SkipWithError("the program's CPU cannot be read");
            return;
        }
        if (!qEnvironmentVariable("RAZU_BENCH_FRAMES").isEmpty())
            AppProcess::screenshot(QStringLiteral("soak.png"));
        QElapsedTimer clock;
        clock.start();
        double last = *start;
        std::vector<double> halves;
        std::vector<qsizetype> halfFrames;
        qsizetype received = firstFrames;
        while (clock.elapsed() < qint64(seconds * 1000)) {
            // The user works on: a Shift press every 10 s, which draws nothing, keeps the
            // program from counting them idle (after two minutes by default it takes no frames).
            for (int i = 0; i < 3; ++i) {
                AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("shift")});
                QTest::qWait(10000);
            }
            const std::optional<double> now = cpuOf(pid);
            if (!now) break;
            halves.push_back((*now - last) / 30.0);
            last = *now;
            const qsizetype frames = service.requests("POST", uploadPath).size();
            halfFrames.push_back(frames - received);
            received = frames;
        }
        Figures f;
        f.seconds = double(clock.elapsed()) / 1000.0;
        f.cpu = last - *start;
        f.halfMinutes = halves;
        f.halfFrames = halfFrames;
        const QList<QByteArray> jpegs = uploadedJpegs(service);
        f.frames = int(jpegs.size() - firstFrames);
        app.process().kill();
        app.process().waitForFinished();
        for (QProcess* p : {&listing, &reading}) {
            p->kill();
            p->waitForFinished();
        }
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
