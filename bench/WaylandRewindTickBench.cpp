// Rewind's tick on sway and on KWin as the running program does it, beside RewindTickBench's
// tick on X11 (run this one under scripts/with-wayland, and under scripts/with-wayland
// --kwin; their headless output is 1920 × 1080 as the X11 bench's Xvfb screen is): the
// engine on the look-ups and stream the program picks there, signed in, sampling every 3 s,
// with a native terminal and an XWayland one on screen. On KWin the bench installs a desktop
// entry of its own in the session user's applications folder, as the package installs the
// program's, since KWin gives screenshots only to an installed program. Each round is one minute of
// ticks (20 at 3 s) on the engine's virtual clock; the stream's own picture is taken once per tick,
// as its thread does every 3 s.
//
// A static screen, and a terminal printing a line before every tick (as a build log would).
//
// Measured per tick: the CPU time of this process (every thread) and of the compositor (sway
// through its socket's name, which carries its process id; KWin by its process name). The
// summary gives both per case.

#include "app/rewind/RewindCapture.h"
#include "core/rewind/RewindSettingsCache.h"
#include "platform/TextRecognition.h"
#include "platform/linux/ProcessFacts.h"
#include "platform/linux/WaylandRewind.h"
#include "platform/linux/WaylandRewindStream.h"
#include "support/ClientFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace razu;
using namespace razu::test;

namespace {

constexpr int ticksPerMinute = 20;
constexpr double sampleSec = 3;

double processMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool onKWin() {
    return qgetenv("RAZU_WAYLAND_COMPOSITOR") == "kwin";
}

// The compositor's process: sway's socket is named sway-ipc.<uid>.<pid>.sock; KWin is found
// by its name.
std::optional<qint64> compositorPid() {
    if (onKWin()) {
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "kwin_wayland")
                return pid.toLongLong();
        }
        return std::nullopt;
    }
    static const QRegularExpression name(QStringLiteral("sway-ipc\\.\\d+\\.(\\d+)\\.sock$"));
    const QRegularExpressionMatch match = name.match(qEnvironmentVariable("SWAYSOCK"));
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toLongLong();
}

// This bench as a program KWin gives screenshots to.
void installForKWin() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/applications");
    QDir().mkpath(folder);
    QFile entry(folder + QStringLiteral("/razu-rewind-bench.desktop"));
    if (!entry.open(QIODevice::WriteOnly)) return;
    entry.write("[Desktop Entry]\nType=Application\nName=Rewind bench\nNoDisplay=true\nExec=" +
                QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()) +
                "\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n");
    entry.close();
    QProcess::execute(QStringLiteral("kbuildsycoca5"), {QStringLiteral("--noincremental")});
}

// A process's CPU time so far, from its threads' scheduler statistics.
std::optional<double> cpuMs(qint64 pid) {
    double sum = 0;
    bool any = false;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
        if (fields.isEmpty()) continue;
        sum += fields[0].toDouble() / 1e6;
        any = true;
    }
    return any ? std::optional(sum) : std::nullopt;
}

class NoText final : public platform::TextRecognition {
public:
    Result recognize(const QImage&) override { return Result{QList<RewindScrubber::Line>{}, {}}; }
};

QString swaymsg(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("swaymsg"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A terminal of the desktop's; a printing one writes a line whenever a byte reaches the
// file it follows.
class Terminal {
public:
    Terminal(const QString& program, const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(program, arguments);
        process_.waitForStarted(5000);
    }
    ~Terminal() {
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
};

struct Figures {
    std::vector<double> ours, compositor;
};
std::map<std::string, Figures> figures;

struct Desk {
    Desk() {
        log.setFileName(dir.filePath(QStringLiteral("log")));
        log.open(QIODevice::WriteOnly);
        native = std::make_unique<Terminal>(QStringLiteral("foot"),
                                            QStringList{"-o", "colors.background=ffffff", "-o",
                                                        "colors.foreground=000000", "tail", "-f",
                                                        log.fileName()});
        xwayland = std::make_unique<Terminal>(
            QStringLiteral("xterm"), QStringList{"-bg", "white", "-fg", "black", "-e", "sh", "-c",
                                                 "echo notes; exec sleep 3600"});
        f.service.setFallback(FakeReply::json(200, QJsonObject{{"ok", true}}));
        f.start();
        const QByteArray raw =
            QJsonDocument(
                QJsonObject{{"version", 3},
                            {"allowed", true},
                            {"capture", QJsonObject{{"enabled", true}, {"sampleSec", sampleSec}}}})
                .toJson(QJsonDocument::Compact);
        f.defaults->set(
            "rewindSettingsByOwner",
            *RewindSettingsCache::encode(
                std::get<LoadedRewindSettings>(LoadedRewindSettings::decode(raw)),
                *RewindIdentity::resolve(f.service.origin(), "tok-1", false).ownerKey()));
        facilities = platform::waylandRewind(std::make_shared<platform::ProcessFacts>());
        if (!facilities) return;
        stream = std::dynamic_pointer_cast<platform::WaylandRewindStream>(facilities->stream);
        facilities->lookups->install();
        RewindCapture::Dependencies deps;
        deps.defaults = f.defaults.get();
        deps.clock = &f.time;
        deps.lookups = facilities->lookups;
        deps.stream = facilities->stream;
        deps.access = facilities->access;
        deps.recognition = std::make_shared<NoText>();
        deps.tickOnTimer = false;
        engine = std::make_unique<RewindCapture>(f.client, std::move(deps));
        engine->started = true;
        engine->installObservers();
    }

    bool ready() {
        if (!engine || !stream) return false;
        for (int i = 0; i < 100; ++i) {
            const auto windows = facilities->lookups->onScreenWindows();
            if (windows && windows->size() >= 2) break;
            QThread::msleep(100);
        }
        if (!onKWin()) swaymsg({QStringLiteral("[app_id=\"foot\"] focus")});
        engine->reevaluate();
        for (int i = 0; i < 100 && engine->state().framesToday == 0; ++i) {
            minute(1, false);
            QThread::msleep(50);
        }
        return engine->state().running && engine->state().framesToday > 0;
    }

    void minute(int ticks, bool printing) {
        for (int i = 0; i < ticks; ++i) {
            if (printing) {
                log.write("step " + QByteArray::number(++line) + " of the build\n");
                log.flush();
                QThread::msleep(20); // the terminal draws it
            }
            f.time.advance(sampleSec);
            const quint64 shownAt = platform::rewindHostTime();
            const QImage image = stream->grabNow();
            if (!image.isNull() && stream->onFrame) stream->onFrame(image, QImage(), shownAt);
            engine->tick();
            engine->drainProcessing();
            QCoreApplication::processEvents();
        }
    }

    ~Desk() {
        if (engine) engine->stop();
        engine.reset();
    }

    QTemporaryDir dir;
    QFile log;
    int line = 0;
    std::unique_ptr<Terminal> native, xwayland;
    ClientFixture f;
    std::optional<platform::RewindFacilities> facilities;
    std::shared_ptr<platform::WaylandRewindStream> stream;
    std::unique_ptr<RewindCapture> engine;
};

void runMinutes(benchmark::State& state, const std::string& key, bool printing) {
    if (qgetenv("RAZU_WAYLAND_COMPOSITOR").isEmpty()) {
        state.SkipWithError("no Wayland session (run under scripts/with-wayland [--kwin])");
        return;
    }
    // Before the desk's temporary home replaces the session user's.
    if (onKWin()) installForKWin();
    Desk desk;
    if (!desk.ready()) {
        const std::string why =
            desk.engine ? desk.engine->state().lastError.value_or(QString()).toStdString()
                        : std::string("no Wayland route");
        state.SkipWithError(("the engine took no frame: " + why).c_str());
        return;
    }
    const std::optional<qint64> sway = compositorPid();
    Figures& out = figures[key];
    for (auto _ : state) {
        const double ours = processMs();
        const std::optional<double> before = sway ? cpuMs(*sway) : std::nullopt;
        desk.minute(ticksPerMinute, printing);
        QThread::msleep(150);
        out.ours.push_back((processMs() - ours) / ticksPerMinute);
        if (before) {
            if (const std::optional<double> after = cpuMs(*sway))
                out.compositor.push_back((*after - *before) / ticksPerMinute);
        }
    }
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (const double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    state.counters["ours_ms"] = mean(out.ours);
    state.counters["compositor_ms"] = mean(out.compositor);
    state.counters["frames"] = double(desk.engine->state().framesToday);
}

void BM_WaylandStaticScreenMinute(benchmark::State& state) {
    runMinutes(state, "static", false);
}
BENCHMARK(BM_WaylandStaticScreenMinute)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

void BM_WaylandPrintingMinute(benchmark::State& state) {
    runMinutes(state, "printing", true);
}
BENCHMARK(BM_WaylandPrintingMinute)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nPer tick (ms of CPU), mean over the rounds:\n");
    for (const auto& [key, f] : figures) {
        double ours = 0, sway = 0;
        for (const double x : f.ours)
            ours += x;
        for (const double x : f.compositor)
            sway += x;
        std::printf("  %-10s ours %.2f  compositor %.2f\n", key.c_str(),
                    f.ours.empty() ? 0 : ours / double(f.ours.size()),
                    f.compositor.empty() ? 0 : sway / double(f.compositor.size()));
    }
    benchmark::Shutdown();
    return 0;
}
