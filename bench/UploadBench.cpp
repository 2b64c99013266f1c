// One spooled snap uploaded to a service on this machine (the tests' fake service), side by
// side with `curl -F` sending the same fields and file to the same service. Timed is a
// later upload on a kept-alive connection, from the upload call to its outcome. Two
// counterparts: `curl -F` run as a command, one request, from its start to its exit (how
// the goal was set: a later upload within 1.2 times that); and, stricter, curl's own figure
// (time_total) for the second of two requests in one run, which pays neither for starting a
// process nor for connecting. The three take turns, so all meet the same load. Sizes: a
// small snap, and a screen-sized one whose body Qt sends in many writes. The summary after
// the table gives the medians and the ratios for each size.

#include "app/service/RazuClient.h"
#include "core/service/OutboxPayload.h"
#include "support/ClientFixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace razu;
using namespace razu::test;

namespace {

const QByteArray uploadPath = "/api/v1/diary/razu";

// A snap as the area capture spools it: one image (random bytes, which compress as badly
// as a PNG does), its context and a type.
struct Snap {
    QTemporaryDir dir;
    OutboxItemHandle handle;
    QString imagePath;
};

std::unique_ptr<Snap> makeSnap(qsizetype imageBytes) {
    auto snap = std::make_unique<Snap>();
    QByteArray image(imageBytes, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& c : image)
        c = char(random.bounded(256));
    SpoolItem item;
    item.kind = QStringLiteral("area");
    item.actor = QStringLiteral("Bench");
    item.parts = {SpoolPart::image(image, QStringLiteral("image/png"), QStringLiteral("png"))};
    item.context = CaptureContext{QStringLiteral("Editor"), QStringLiteral("notes.txt"), {}};
    item.type = QStringLiteral("screenshot");
    const QString id = QStringLiteral("razu-00000000-0000-4000-8000-000000000001");
    const OutboxRecord record = OutboxRecord::make(item, id, QDateTime::currentDateTimeUtc());
    for (const auto& file : record.files) {
        QFile out(snap->dir.filePath(file.name));
        if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size())
            return nullptr;
    }
    snap->handle = OutboxItemHandle{id, record.payload, snap->dir.path()};
    snap->imagePath = snap->dir.filePath(record.files.first().name);
    return snap;
}

using Clock = std::chrono::steady_clock;

// Uploads once and returns the seconds from the call to the outcome; negative on failure.
double uploadOnce(RazuClient& client, const OutboxItemHandle& handle) {
    QEventLoop loop;
    bool ok = false;
    bool done = false;
    const auto start = Clock::now();
    Clock::time_point end;
    client.upload(handle, [&](UploadOutcome outcome) {
        end = Clock::now();
        ok = std::holds_alternative<UploadOutcome::Success>(outcome.value);
        done = true;
        loop.quit();
    });
    if (!done) loop.exec();
    return ok ? std::chrono::duration<double>(end - start).count() : -1;
}

QMap<QString, std::vector<double>> samples; // seconds, by "ours" or "curl" and size

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString key(const char* who, qint64 bytes) {
    return QStringLiteral("%1 %2").arg(QLatin1String(who)).arg(bytes);
}

// `curl -F` with the same fields, file and headers: two requests in one run, the second on
// the connection the first left open; its time_total is the figure.
class Curl {
public:
    Curl(const Snap& snap, const QUrl& url) {
        const OutboxPayload& payload = snap.handle.payload;
        const OutboxPayload::Part& part = payload.parts.first();
        request_ = {
            QStringLiteral("-s"),
            QStringLiteral("-o"),
            QStringLiteral("/dev/null"),
            QStringLiteral("-w"),
            QStringLiteral("%{time_total} %{num_connects}\\n"),
            QStringLiteral("-H"),
            QStringLiteral("Authorization: Bearer tok-1"),
            QStringLiteral("-H"),
            QStringLiteral("X-Board-Actor: ") + payload.actor,
            QStringLiteral("-F"),
            QStringLiteral("client_ref=") + payload.clientRef,
            QStringLiteral("-F"),
            QStringLiteral("type=") + *payload.type,
            QStringLiteral("-F"),
            QStringLiteral("context=") + payload.context->json(),
            QStringLiteral("-F"),
            QStringLiteral("file=@%1;type=%2;filename=%3")
                .arg(snap.imagePath, *part.contentType, *part.filename),
            url.toString(),
        };
    }

    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("curl")); }

    // The seconds from starting curl for one request to its exit; negative when it failed.
    double command() const {
        QProcess process;
        const auto start = Clock::now();
        process.start(program(), request_);
        process.waitForFinished(-1);
        const auto end = Clock::now();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return -1;
        return std::chrono::duration<double>(end - start).count();
    }

    // The seconds of the second request; negative when curl failed or connected anew.
    double laterRequest() const {
        QProcess process;
        process.start(program(), request_ + QStringList{QStringLiteral("--next")} + request_);
        // The service answers on its own threads; this thread only waits for curl.
        process.waitForFinished(-1);
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        if (process.exitCode() != 0 || lines.size() != 2 || !lines[1].endsWith(" 0")) return -1;
        return lines[1].split(' ').first().toDouble();
    }

private:
    QStringList request_;
};

// Ours and curl's in turns, so that both meet the same load on a shared machine; the
// iteration time is ours.
void BM_LaterUpload(benchmark::State& state) {
    const auto snap = makeSnap(state.range(0));
    ClientFixture f;
    f.service.reply("POST", uploadPath,
                    FakeReply::json(201, QJsonObject{{"title", "today"}, {"cards", QJsonArray{}}}));
    f.start();
    if (Curl::program().isEmpty()) {
        state.SkipWithError("curl is not installed");
        return;
    }
    if (!snap || uploadOnce(*f.client, snap->handle) < 0) { // opens the connection
        state.SkipWithError("the first upload failed");
        return;
    }
    const Curl curl(*snap, f.service.url(QString::fromLatin1(uploadPath)));
    auto& ours = samples[key("ours", state.range(0))];
    auto& theirs = samples[key("curl", state.range(0))];
    auto& commands = samples[key("command", state.range(0))];
    for (auto _ : state) {
        const double seconds = uploadOnce(*f.client, snap->handle);
        const double commandSeconds = curl.command();
        const double curlSeconds = curl.laterRequest();
        if (seconds < 0 || commandSeconds < 0 || curlSeconds < 0) {
            state.SkipWithError(seconds < 0 ? "an upload failed"
                                            : "curl failed or did not keep its connection");
            return;
        }
        state.SetIterationTime(seconds);
        ours.push_back(seconds);
        theirs.push_back(curlSeconds);
        commands.push_back(commandSeconds);
    }
    state.counters["curl_command_ms"] = median(commands) * 1e3;
    state.counters["curl_ms"] = median(theirs) * 1e3;
}
BENCHMARK(BM_LaterUpload)
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(60);

void printSummary() {
    for (const qint64 bytes : {qint64(4 << 10), qint64(256 << 10)}) {
        const double ours = median(samples.value(key("ours", bytes)));
        const double command = median(samples.value(key("command", bytes)));
        const double curl = median(samples.value(key("curl", bytes)));
        if (ours <= 0 || command <= 0 || curl <= 0) continue;
        std::printf("%lld KiB snap, later upload on a kept-alive connection: ours %.2f ms; "
                    "curl -F as a command %.2f ms, ratio %.2f (goal <= 1.2); curl's own later "
                    "request on a kept-alive connection %.2f ms, ratio %.2f\n",
                    bytes >> 10, ours * 1e3, command * 1e3, ours / command, curl * 1e3,
                    ours / curl);
    }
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
