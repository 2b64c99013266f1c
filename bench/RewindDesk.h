#pragma once

// What the benchmarks that run the real program with Rewind on share (under
// scripts/with-session): a working desk of two xterms, the fake service that takes the
// frames, the program's start up to its first frame, and the measuring of a stretch of time
// (the program's CPU from /proc, every thread, and the frames that reach the service in each
// half minute) while a user presses Shift every 10 s, which draws nothing and keeps the
// program from counting them idle (after two minutes by default it takes no frames).

#include "support/AppProcess.h"
#include "support/FakeService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <optional>
#include <vector>

namespace razu::bench {

inline const QByteArray uploadPath = "/api/v1/diary/razu";
inline const QByteArray settingsPath = "/api/v1/diary/rewind/settings";

// The CPU seconds of a process so far, every thread; absent once it is gone.
inline std::optional<double> cpuOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return std::nullopt;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// A busy 80 × 24 xterm in front ("listing") that prints the date and 20 random lines of a
// long listing every second, so that its text is new in each frame, beside an xterm
// ("page") showing a page of text that never changes. New text alone hardly moves the
// screen's hash, so the listing's title changes every `retitle` seconds (0: never), as a
// shell's that names the running command or the time does: each change is a new window
// key, and the frame after it is kept and read. Both are closed with the desk.
class WorkingDesk {
public:
    static QString xterm() { return QStandardPaths::findExecutable(QStringLiteral("xterm")); }

    explicit WorkingDesk(int retitle) {
        QFile page(dir_.filePath(QStringLiteral("page.txt")));
        if (page.open(QIODevice::WriteOnly)) {
            for (int i = 0; i < 60; ++i)
                page.write(QByteArray(i % 7 == 0 ? "\n" : "") +
                           "The release train leaves every Tuesday and Thursday at noon once "
                           "the build is green; a rollback takes the last good tag.\n");
            page.close();
        }
        // Both in an outline font, as terminals show text today.
        const QStringList font{QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"),
                               QStringLiteral("-fs"), QStringLiteral("10")};
        reading_.start(
            xterm(),
            font + QStringList{QStringLiteral("-geometry"), QStringLiteral("110x62+960+24"),
                               QStringLiteral("-title"), QStringLiteral("page"),
                               QStringLiteral("-e"), QStringLiteral("/bin/sh"),
                               QStringLiteral("-c"),
                               QStringLiteral("cat '%1'; sleep 100000").arg(page.fileName())});
        listing_.start(xterm(),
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
        focusListing();
    }
    ~WorkingDesk() {
        for (QProcess* p : {&listing_, &reading_}) {
            p->kill();
            p->waitForFinished();
        }
    }
    WorkingDesk(const WorkingDesk&) = delete;
    WorkingDesk& operator=(const WorkingDesk&) = delete;

    static void focusListing() {
        test::AppProcess::xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                                   QStringLiteral("^listing"), QStringLiteral("windowactivate")});
    }

private:
    QTemporaryDir dir_;
    QProcess listing_, reading_;
};

// The service of a signed-in account with Rewind on at `sampleSec` and secret scrubbing;
// frames are accepted.
inline void serveRewind(test::FakeService& service, int sampleSec) {
    using test::FakeReply;
    service.reply("GET", "/api/v1/whoami",
                  FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
    service.reply(
        "GET", settingsPath,
        FakeReply::json(200, QJsonObject{{"version", 3},
                                         {"allowed", true},
                                         {"capture", QJsonObject{{"enabled", true},
                                                                 {"sampleSec", sampleSec},
                                                                 {"scrubSecrets", true}}}}));
    service.reply("POST", uploadPath, FakeReply::json(200, QJsonObject{{"ok", true}}));
}

inline qsizetype framesReceived(const test::FakeService& service) {
    return service.requests("POST", uploadPath).size();
}

// Starts the program and waits up to two minutes for its first frame, the listing put in
// front again after it. False when the program did not start.
inline bool startRecording(test::AppProcess& app, const test::FakeService& service) {
    if (!app.start(service.origin())) return false;
    QElapsedTimer waited;
    waited.start();
    test::AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("shift")});
    while (framesReceived(service) == 0 && waited.elapsed() < 120000)
        QTest::qWait(200);
    WorkingDesk::focusListing();
    return true;
}

// A stretch of the program's life measured.
struct Stretch {
    double seconds = 0, cpu = 0;
    qsizetype frames = 0;
    std::vector<double> halfMinutes;   // the program's share of one core in each
    std::vector<qsizetype> halfFrames; // the frames received in each
};

// Measures the program for about `seconds` (whole half minutes); absent when its CPU cannot
// be read at the start. Ends early when the program is gone.
inline std::optional<Stretch> measure(qint64 pid, const test::FakeService& service,
                                      double seconds) {
    const std::optional<double> start = cpuOf(pid);
    if (!start) return std::nullopt;
    Stretch s;
    QElapsedTimer clock;
    clock.start();
    double last = *start;
    qsizetype received = framesReceived(service);
    const qsizetype first = received;
    while (clock.elapsed() < qint64(seconds * 1000)) {
        for (int i = 0; i < 3; ++i) {
            test::AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("shift")});
            QTest::qWait(10000);
        }
        const std::optional<double> now = cpuOf(pid);
        if (!now) break;
        s.halfMinutes.push_back((*now - last) / 30.0);
        last = *now;
        const qsizetype frames = framesReceived(service);
        s.halfFrames.push_back(frames - received);
        received = frames;
    }
    s.seconds = double(clock.elapsed()) / 1000.0;
    s.cpu = last - *start;
    s.frames = received - first;
    return s;
}

} // namespace razu::bench
