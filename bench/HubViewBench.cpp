// One keystroke in the hub's palette on a busy day (100 timeline rows): the store's
// rebuild of its sections plus the view's update and layout, as the panel does it on
// every key. Runs on the offscreen platform; painting is not included.

#include "app/hub/HubStore.h"
#include "app/hub/HubView.h"
#include "support/ClientFixture.h"

#include "../tests/core/hub/HubTestData.h"

#include <QApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

using namespace razu;
using namespace razu::test;

namespace {

QJsonArray busyDay(int count) {
    static const char* const kinds[] = {"note", "media", "todo", "voice", "file", "meeting"};
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(hub::entryJSON(QString::number(i + 1), kinds[i % 6],
                                   QStringLiteral("2026-05-28T%1:%2:00Z")
                                       .arg(6 + i / 60, 2, 10, QLatin1Char('0'))
                                       .arg(i % 60, 2, 10, QLatin1Char('0')),
                                   QStringLiteral("entry %1 of a long and busy day").arg(i + 1)));
    return list;
}

void keystroke(benchmark::State& state) {
    ClientFixture f;
    f.service.reply("GET", "/api/v1/diary/status", FakeReply::json(200, hub::diaryJSON()));
    f.service.reply("GET", "/api/v1/diary/today",
                    FakeReply::json(200, hub::todayJSON(busyDay(100))));
    f.service.reply("GET", "/api/v1/diary/days",
                    FakeReply::json(200, hub::daysJSON({"2026-05-27", "2026-05-25"})));
    f.service.reply("GET", "/api/v1/tray", FakeReply::json(200, hub::trayJSON(2)));
    f.start();
    HubStore::Dependencies deps;
    deps.clock = &f.time;
    deps.scheduler = &f.time;
    deps.calendar = QTimeZone::utc();
    deps.defaults = f.defaults.get();
    HubStore store(f.account, f.client->outbox(), hub::hints(), deps);
    HubView view(store, {});
    view.show();
    store.startPolling();
    const QDeadlineTimer deadline(10000);
    while ((!store.today() || store.isRefreshing()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!store.today()) {
        state.SkipWithError("the day did not load");
        return;
    }
    int rows = 0;
    for (const HubSection& section : store.sections())
        rows += int(section.rows.size());
    state.counters["rows"] = rows;

    // A note being typed: every key changes the line, the store rebuilds, the view follows.
    QString line;
    for (auto _ : state) {
        line += QLatin1Char('a' + line.size() % 26);
        if (line.size() > 40) line = QStringLiteral("b");
        store.setPaletteText(line);
    }
}
BENCHMARK(keystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
