// The hub store's logic on virtual time against a transport the test answers by hand.

#include "core/base/Defaults.h"
#include "core/hub/HubRequests.h"
#include "core/hub/HubStoreCore.h"
#include "core/rewind/RewindGate.h"
#include "support/VirtualTime.h"

#include "HubTestData.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;
using namespace razu::test;
using namespace razu::test::hub;

Q_DECLARE_METATYPE(HubResponse)
Q_DECLARE_METATYPE(std::optional<HubAction>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QDateTime noon(QDate(2026, 5, 28), QTime(12, 0), Qt::UTC);
const QString kBase = QStringLiteral("https://svc.example");

struct FakeAccount {
    std::optional<QString> token = QStringLiteral("tok-1");
    QUrl base{kBase};
    int invalidations = 0;
};

// The service's day as the default router answers it; tests change parts of it.
struct Day {
    QJsonObject status = diaryJSON();
    QJsonArray entries;
    QString board = QStringLiteral("diary-2026-05-28");
    bool exists = true;
    QString tavi = QStringLiteral("idle");
    QJsonObject days = daysJSON({"2026-05-27", "2026-05-26"});
    int questions = 0;

    HubResponse route(const HubRequest& request) const {
        const QString path = request.url.path();
        if (path.endsWith("/diary/status")) return reply(200, status);
        if (path.endsWith("/diary/today"))
            return reply(200, todayJSON(entries, board, exists, tavi));
        if (path.endsWith("/diary/days")) return reply(200, days);
        if (path.endsWith("/tray")) return reply(200, trayJSON(questions));
        return reply(404);
    }
};

struct Hub {
    explicit Hub(OutboxSnapshot snap = {}, QTimeZone calendar = QTimeZone::utc(),
                 QDateTime start = noon)
        : time(start)
        , defaults(std::make_unique<Defaults>(dir.filePath("defaults.conf"))) {
        HubStoreCore::AccountAccess access;
        access.token = [a = account] { return a->token; };
        access.statusLine = [] { return QStringLiteral("Not signed in"); };
        access.baseURL = [a = account] { return a->base; };
        access.origin = [] { return kBase; };
        access.invalidateToken = [a = account] { ++a->invalidations; };
        HubStoreCore::Environment env;
        env.clock = &time;
        env.scheduler = &time;
        env.calendar = calendar;
        env.hostName = QStringLiteral("mac1");
        env.defaults = defaults.get();
        store = std::make_unique<HubStoreCore>(access, std::make_unique<FakeHubTransport>(wire),
                                               std::move(snap), hints(), env);
        store->onChange = [this] { ++changes; };
        store->onAction = [this](const HubAction& action) { actions << action; };
        store->onMyTurn = [this](const MyTurnIncrease& increase) { turns << increase; };
    }

    // Answers every request waiting now with the day.
    void answerDay() {
        wire->answerAll([this](const HubRequest& r) { return day.route(r); });
    }
    // A whole round: started, answered, ended.
    void round() {
        store->refresh();
        answerDay();
    }
    int rounds() const { return wire->sentTo("/diary/status").size(); }
    // Types a line and presses Return.
    void submit(const QString& line) {
        store->setPaletteText(line);
        store->submit();
    }

    VirtualTime time;
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>();
    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
    Day day;
    std::unique_ptr<HubStoreCore> store;
    int changes = 0;
    QList<HubAction> actions;
    QList<MyTurnIncrease> turns;
};

QJsonObject meetingEntry(const QString& id, const QString& task = QString()) {
    QJsonObject e = entryJSON(id, "meeting", "2026-05-28T09:00:00Z", "standup");
    if (!task.isEmpty()) e.insert("promotedTask", QJsonObject{{"url", task}});
    return e;
}

} // namespace

class TestHubStoreCore : public QObject {
    Q_OBJECT
private slots:
    // Refresh rounds ------------------------------------------------------------------------

    void roundVerdicts_data() {
        QTest::addColumn<HubResponse>("status");
        QTest::addColumn<HubResponse>("today");
        QTest::addColumn<HubResponse>("days");
        QTest::addColumn<HubResponse>("tray");
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("expired");

        const HubResponse good = reply(200, diaryJSON());
        QTest::newRow("one good answer among failures")
            << good << noAnswer() << reply(503) << reply(401) << 0 << false;
        QTest::newRow("every leg refused")
            << reply(401) << reply(403) << reply(401) << reply(401) << 0 << true;
        QTest::newRow("a refusal with a leg unanswered")
            << reply(401) << noAnswer() << reply(403) << reply(404) << 1 << false;
        QTest::newRow("a refusal with a 500")
            << reply(403) << reply(500) << reply(403) << reply(403) << 1 << false;
        QTest::newRow("every leg 404")
            << reply(404) << reply(404) << reply(404) << reply(404) << 1 << false;
        QTest::newRow("200 with nothing readable")
            << reply(200, QByteArray("{}")) << reply(200, QByteArray("<html>"))
            << reply(200, QByteArray()) << reply(200, QByteArray("[]")) << 1 << false;
        QTest::newRow("redirects and other statuses")
            << reply(302) << reply(204) << reply(400) << reply(429) << 1 << false;
    }
    void roundVerdicts() {
        QFETCH(HubResponse, status);
        QFETCH(HubResponse, today);
        QFETCH(HubResponse, days);
        QFETCH(HubResponse, tray);
        QFETCH(int, failures);
        QFETCH(bool, expired);
        Hub h;
        h.store->refresh();
        QCOMPARE(h.wire->pending.size(), 4);
        QVERIFY(h.store->isRefreshing());
        QVERIFY(h.wire->answer("/diary/status", status));
        QVERIFY(h.wire->answer("/diary/today", today));
        QVERIFY(h.wire->answer("/diary/days", days));
        QVERIFY(h.store->isRefreshing()); // the round ends with its last leg
        QVERIFY(h.wire->answer("/tray", tray));
        QVERIFY(!h.store->isRefreshing());
        QCOMPARE(h.store->breaker().consecutiveFailures(), failures);
        QCOMPARE(h.store->expiry().isExpired(h.account->token), expired);
        QCOMPARE(h.account->invalidations, expired ? 1 : 0);
        for (const HubRequest& r : h.wire->sent) {
            QCOMPARE(r.bearer, std::optional<QString>("tok-1"));
            QCOMPARE(r.timeoutSeconds, 15.0);
            QCOMPARE(r.url.host(), QStringLiteral("svc.example"));
        }
    }

    void aFailedDecodeKeepsTheLastValue() {
        Hub h;
        h.round();
        QVERIFY(h.store->diary());
        h.store->refresh();
        h.wire->answerAll([](const HubRequest&) { return reply(200, QByteArray("{")); });
        QCOMPARE(h.store->diary()->title, QStringLiteral("Thursday"));
        QVERIFY(h.store->today() && h.store->days() && h.store->tray());
    }

    void theBreakerAndThePace() {
        Hub h;
        h.store->panelVisible = true;
        QCOMPARE(h.store->interval(), 30.0);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!findRow(h.store->sections(), "unreachable"));
            h.store->refresh();
            h.wire->answerAll([](const HubRequest&) { return noAnswer(); });
        }
        QVERIFY(h.store->breaker().isOpen());
        QCOMPARE(h.store->interval(), 90.0);
        QCOMPARE(rowIds(h.store->sections(), "dnes"), QStringList{"unreachable"});

        h.round(); // one good round closes it
        QCOMPARE(h.store->breaker().consecutiveFailures(), 0);
        QCOMPARE(h.store->interval(), 30.0);
        QCOMPARE(rowIds(h.store->sections(), "dnes"), QStringList{"board"});
    }

    void intervals_data() {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<int>("snaps");
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("interval");
        QTest::newRow("panel shut, nothing waits") << false << 0 << 0 << 90.0;
        QTest::newRow("panel shut, only frames wait") << false << 0 << 40 << 90.0;
        QTest::newRow("panel shut, a snap waits") << false << 1 << 40 << 30.0;
        QTest::newRow("panel open") << true << 0 << 0 << 30.0;
    }
    void intervals() {
        QFETCH(bool, panel);
        QFETCH(int, snaps);
        QFETCH(int, frames);
        QFETCH(double, interval);
        Hub h(snapshot(snaps, frames));
        h.store->panelVisible = panel;
        QCOMPARE(h.store->interval(), interval);
    }

    void aRejectedTokenExpiresTheSessionOnce() {
        Hub h;
        h.store->panelVisible = true;
        const auto refused = [](const HubRequest&) { return reply(401); };
        h.store->refresh();
        h.wire->answerAll(refused);
        QCOMPARE(h.account->invalidations, 1);
        QCOMPARE(h.store->interval(), 90.0);
        QCOMPARE(rowIds(h.store->sections(), "dnes"), QStringList{"session-expired"});
        h.store->refresh();
        h.wire->answerAll(refused);
        QCOMPARE(h.account->invalidations, 1); // the same token: not again

        // Another token is a new session; a good round forgets the rejection.
        h.account->token = QStringLiteral("tok-2");
        QCOMPARE(h.store->interval(), 30.0);
        h.account->token = QStringLiteral("tok-1");
        h.round();
        QVERIFY(!h.store->expiry().isExpired(h.account->token));
    }

    void pollsAndThePanelGuard() {
        Hub h;
        h.store->startPolling();
        QCOMPARE(h.rounds(), 1);
        h.answerDay();
        QVERIFY(h.store->pollPending());
        h.store->startPolling(); // a poll waits: no round
        QCOMPARE(h.rounds(), 1);

        h.time.advance(10);
        h.store->panelOpened(); // 10 s after the last round
        h.store->panelOpened();
        QCOMPARE(h.rounds(), 1);
        h.time.advance(10);
        h.store->panelOpened(); // 20 s after
        QCOMPARE(h.rounds(), 2);
        h.answerDay();

        // Open: every 30 s.
        h.time.advance(29.9);
        QCOMPARE(h.rounds(), 2);
        h.time.advance(0.1);
        QCOMPARE(h.rounds(), 3);
        h.answerDay();

        // Shut and nothing waiting: 90 s.
        h.store->panelVisible = false;
        h.store->scheduleNext();
        h.time.advance(89.9);
        QCOMPARE(h.rounds(), 3);
        h.time.advance(0.1);
        QCOMPARE(h.rounds(), 4);
    }

    void oneRoundInFlightAndOneFollowUp() {
        Hub h(snapshot(2, 0));
        h.store->refresh();
        h.store->refresh();
        h.store->refresh();
        QCOMPARE(h.rounds(), 1);
        // Two snaps land while the round runs: one round more, after it.
        h.store->outboxChanged(snapshot(1, 0));
        h.store->outboxChanged(snapshot(0, 0));
        QCOMPARE(h.rounds(), 1);
        h.answerDay();
        QCOMPARE(h.rounds(), 2);
        h.answerDay();
        QCOMPARE(h.rounds(), 2);
        QVERIFY(!h.store->isRefreshing());
    }

    void outboxChangesPaceThePolls() {
        Hub h;
        h.store->outboxChanged(snapshot(0, 5)); // frames only: nothing to do
        QCOMPARE(h.rounds(), 0);
        QVERIFY(!h.store->pollPending());
        h.store->outboxChanged(snapshot(1, 5));
        QCOMPARE(h.rounds(), 1); // polling starts, at the quick pace
        QCOMPARE(h.store->interval(), 30.0);
        h.answerDay();
        QCOMPARE(rowIds(h.store->sections(), "activity"), (QStringList{"summary", "item-s0"}));
    }

    void myTurnRisesAreReportedOnce() {
        Hub h;
        h.day.questions = 1;
        h.round();
        QVERIFY(h.turns.isEmpty()); // the first tray sets the baseline
        h.day.questions = 3;
        h.round();
        QCOMPARE(h.turns.size(), 1);
        QCOMPARE(h.turns[0].questions, 2);
        QCOMPARE(h.turns[0].title, QStringLiteral("Core"));
        h.round();
        QCOMPARE(h.turns.size(), 1);
    }

    void daysWindow_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<QString>("query");
        QTest::newRow("1 March, leap year") << QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC)
                                            << QTimeZone::utc() << "from=2024-02-27&to=2024-02-29";
        QTest::newRow("1 March, common year")
            << QDateTime(QDate(2023, 3, 1), QTime(10, 0), Qt::UTC) << QTimeZone::utc()
            << "from=2023-02-26&to=2023-02-28";
        QTest::newRow("still 28 February in the calendar's zone")
            << QDateTime(QDate(2023, 3, 1), QTime(1, 0), Qt::UTC) << QTimeZone(-5 * 3600)
            << "from=2023-02-25&to=2023-02-27";
        QTest::newRow("the first days of a year")
            << QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC) << QTimeZone::utc()
            << "from=2025-12-30&to=2026-01-01";
    }
    void daysWindow() {
        QFETCH(QDateTime, now);
        QFETCH(QTimeZone, zone);
        QFETCH(QString, query);
        Hub h({}, zone, now);
        h.store->refresh();
        const QList<HubRequest> days = h.wire->sentTo("/api/v1/diary/days");
        QCOMPARE(days.size(), 1);
        QCOMPARE(days[0].url.query(QUrl::FullyEncoded), query);
    }

    void theDayFillsTheSections() {
        Hub h;
        h.day.entries = {entryJSON("1", "note", "2026-05-28T08:00:00Z", "call back"),
                         meetingEntry("2")};
        h.store->startPolling();
        h.answerDay();
        QCOMPARE(ids(h.store->sections()),
                 (QStringList{"dnes", "timeline", "days", "listening", "recent", "capture"}));
        QCOMPARE(rowIds(h.store->sections(), "timeline"), (QStringList{"entry-2", "entry-1"}));
        QCOMPARE(rowIds(h.store->sections(), "days"),
                 (QStringList{"day-2026-05-27", "day-2026-05-26"}));
        // The day's pictures and link sit under the workspace of today's board.
        const auto yesterday = findRow(h.store->sections(), "day-2026-05-27");
        QCOMPARE(yesterday->action, HubAction::openBoard("/w/acme/boards/diary-2026-05-27"));
        QCOMPARE(yesterday->face, QUrl("/w/acme/faces/2026-05-27.png"));
        QCOMPARE(findRow(h.store->sections(), "entry-2")->action, HubAction::promote("2"));
    }

    void signingOutAndIn() {
        Hub h;
        h.store->panelOpened();
        h.answerDay();
        QVERIFY(h.store->liveRunning());
        QVERIFY(h.store->pollPending());

        h.account->token.reset();
        h.store->accountChanged();
        QVERIFY(!h.store->diary() && !h.store->today() && !h.store->days() && !h.store->tray());
        QVERIFY(!h.store->pollPending());
        QVERIFY(!h.store->liveRunning());
        QCOMPARE(h.wire->openStreams(), 0);
        QCOMPARE(ids(h.store->sections()), (QStringList{"dnes", "capture"}));
        QCOMPARE(rowIds(h.store->sections(), "dnes"), QStringList{"signed-out"});
        const int sent = h.wire->sent.size();
        h.time.advance(300);
        h.store->refresh();
        QCOMPARE(h.wire->sent.size(), sent);

        h.account->token = QStringLiteral("tok-2");
        h.store->accountChanged();
        QCOMPARE(h.rounds(), 2); // at once
        QCOMPARE(h.wire->sent.last().bearer, std::optional<QString>("tok-2"));
    }

    void meetingAndRewindChanges() {
        Hub h;
        QStringList titles;
        h.store->onMeetingTitle = [&](const QString& title) { titles << title; };
        h.store->meetingChanged(std::nullopt); // no title: nothing to tell
        QVERIFY(titles.isEmpty());
        h.store->meetingChanged(MeetingStripState{12, false, {}, std::nullopt});
        h.store->setMeetingTitle("standup");
        h.store->setMeetingTitle("standup");
        h.store->meetingChanged(std::nullopt);
        QCOMPARE(titles, (QStringList{"standup", ""}));
        QVERIFY(!h.store->meeting());

        const int before = h.changes;
        const RewindRowInput input(true, RewindGate::Verdict::sample(), false, 3, 0, 0);
        h.store->rewindChanged(input);
        h.store->rewindChanged(input);
        QCOMPARE(h.changes, before + 1);
        h.store->outboxChanged(snapshot(0, 12));
        QCOMPARE(findRow(h.store->sections(), "rewind-buffered")->text,
                 QStringLiteral("12 frames waiting \u00b7 1.2 KB"));
    }

    void theAssistantNote() {
        Hub h;
        h.store->setTaviNote(QStringLiteral("tavi is summarizing\u2026"));
        h.time.advance(89);
        QVERIFY(h.store->taviNote());
        h.time.advance(1);
        QVERIFY(!h.store->taviNote());

        // A Today reply with the assistant at work clears it early; "idle" leaves it.
        h.store->setTaviNote(QStringLiteral("note"));
        h.round();
        QVERIFY(h.store->taviNote());
        h.day.tavi = QStringLiteral("summarizing");
        h.round();
        QVERIFY(!h.store->taviNote());
        h.time.advance(200);
        QVERIFY(!h.store->taviNote());
    }

    void headerDate() {
        QLocale::setDefault(QLocale(QLocale::English));
        Hub h({}, QTimeZone(-13 * 3600));
        QCOMPARE(h.store->headerDate(), QStringLiteral("Wednesday 27. 5."));
    }

    // The live stream -----------------------------------------------------------------------

    void theStreamNeedsAnExistingBoard() {
        Hub h;
        h.store->panelOpened(); // no Today payload yet
        QCOMPARE(h.wire->streams.size(), 0);
        h.day.exists = false;
        h.answerDay();
        QCOMPARE(h.wire->streams.size(), 0);

        h.day.exists = true;
        h.round();
        QCOMPARE(h.wire->streams.size(), 1);
        const HubRequest& r = h.wire->lastStream()->request;
        QCOMPARE(r.url.toString(),
                 QStringLiteral("https://svc.example/api/v1/boards/diary-2026-05-28/events"));
        QCOMPARE(r.bearer, std::optional<QString>("tok-1"));
        QCOMPARE(r.timeoutSeconds, 60.0);
        QCOMPARE(h.store->liveBoard(), std::optional<QString>("diary-2026-05-28"));

        // The same board again changes nothing; a new board moves the stream.
        h.round();
        QCOMPARE(h.wire->streams.size(), 1);
        h.day.board = QStringLiteral("diary 2026/05/29");
        h.round();
        QCOMPARE(h.wire->streams.size(), 2);
        QVERIFY(h.wire->streams[0]->dropped);
        QCOMPARE(h.wire->lastStream()->request.url.path(QUrl::FullyEncoded),
                 QStringLiteral("/api/v1/boards/diary%202026%2F05%2F29/events"));

        // Shut panel: no stream, even for a new board.
        h.store->panelVisible = false;
        h.store->stopLive();
        h.day.board = QStringLiteral("diary-2026-05-30");
        h.round();
        QCOMPARE(h.wire->openStreams(), 0);
    }

    void aBurstOfEventsIsOneRefresh() {
        Hub h;
        h.store->panelOpened();
        h.answerDay();
        auto stream = h.wire->lastStream();
        stream->status(200);
        const int rounds = h.rounds();
        for (int i = 0; i < 10; ++i) {
            stream->data(QByteArray("data: {\"n\":") + QByteArray::number(i) + "}\n\n");
            h.time.advance(0.01);
        }
        // Field lines, comments and blank lines are not events.
        stream->data("event: card\n: keep-alive\nid: 7\n\n");
        h.time.advance(0.249 - 0.01);
        QCOMPARE(h.rounds(), rounds);
        h.time.advance(0.011);
        QCOMPARE(h.rounds(), rounds + 1);
        h.answerDay();
        h.time.advance(5);
        QCOMPARE(h.rounds(), rounds + 1);

        // A line cut over two chunks, with CRLF, is one event; an event during a round
        // makes exactly one round after it.
        h.store->refresh();
        stream->data("da");
        stream->data("ta: x\r");
        stream->data("\n");
        h.time.advance(0.25);
        QCOMPARE(h.rounds(), rounds + 2);
        h.answerDay();
        QCOMPARE(h.rounds(), rounds + 3);
        h.answerDay();
    }

    // Lines ended by a bare CR are events too, one refresh each when a quiet time lies
    // between them.
    void bareCarriageReturnsEndEventLines() {
        Hub h;
        h.store->panelOpened();
        h.answerDay();
        auto stream = h.wire->lastStream();
        stream->status(200);
        const int rounds = h.rounds();
        for (int i = 1; i <= 3; ++i) {
            stream->data("data: " + QByteArray::number(i) + "\r");
            h.time.advance(0.25);
            QCOMPARE(h.rounds(), rounds + i);
            h.answerDay();
        }
    }

    // A line over the cap drops the connection (events before it still count), and the
    // stream comes back after the back-off, which grows while the service keeps at it.
    void anOverlongLineDropsTheStream() {
        Hub h;
        h.store->panelOpened();
        h.answerDay();
        const int rounds = h.rounds();
        for (const double wait : {1.0, 2.0, 4.0}) {
            const qsizetype streams = h.wire->streams.size();
            auto stream = h.wire->lastStream();
            stream->status(200);
            stream->data("data: before\n" + QByteArray(EventLines::maxLineBytes / 2, 'x'));
            QVERIFY(!stream->dropped);
            stream->data(QByteArray(EventLines::maxLineBytes / 2 + 1, 'x'));
            QVERIFY(stream->dropped);
            QCOMPARE(h.wire->openStreams(), 0);
            h.time.advance(wait - 0.01);
            QCOMPARE(h.wire->streams.size(), streams);
            h.time.advance(0.01);
            QCOMPARE(h.wire->streams.size(), streams + 1);
            QVERIFY(h.store->liveRunning());
        }
        // The event line before each overlong one was heard.
        QVERIFY(h.rounds() > rounds);
    }

    void aFailingEndpointBacksOff() {
        Hub h;
        h.store->panelOpened();
        h.answerDay();
        const QList<double> waits{1, 2, 4, 8, 16, 30, 30};
        for (const double wait : waits) {
            const qsizetype streams = h.wire->streams.size();
            h.wire->lastStream()->status(500);
            QCOMPARE(h.wire->openStreams(), 0);
            h.time.advance(wait - 0.01);
            QCOMPARE(h.wire->streams.size(), streams);
            h.time.advance(0.01);
            QCOMPARE(h.wire->streams.size(), streams + 1);
        }
    }

    void aHealthyStreamReopensAfterASecond() {
        Hub h;
        h.store->panelOpened();
        h.answerDay();
        h.wire->lastStream()->status(200);
        h.wire->lastStream()->data("data: last"); // no line break before the end
        h.wire->lastStream()->end(false);
        h.time.advance(0.25);
        QCOMPARE(h.rounds(), 2); // that last line was an event
        h.answerDay();
        QCOMPARE(h.wire->streams.size(), 1);
        h.time.advance(0.75);
        QCOMPARE(h.wire->streams.size(), 2);
        // No answer at all right after: a 2 s wait.
        h.wire->lastStream()->end(true);
        h.time.advance(1.99);
        QCOMPARE(h.wire->streams.size(), 2);
        h.time.advance(0.01);
        QCOMPARE(h.wire->streams.size(), 3);
        // A break while reading: 1 s again.
        h.wire->lastStream()->status(200);
        h.wire->lastStream()->end(true);
        h.time.advance(1);
        QCOMPARE(h.wire->streams.size(), 4);
    }

    void aRefusedStreamEnds() {
        Hub h;
        h.store->panelOpened();
        h.answerDay();
        h.wire->lastStream()->status(401);
        QVERIFY(!h.store->liveRunning());
        QVERIFY(!h.store->liveBoard());
        QCOMPARE(h.account->invalidations, 1);
        h.time.advance(120);
        QCOMPARE(h.wire->streams.size(), 1);

        // Opening the panel again: no stream while the session counts as expired.
        h.store->panelVisible = false;
        h.time.advance(20);
        h.store->panelOpened();
        h.wire->answerAll([](const HubRequest&) { return reply(401); });
        QCOMPARE(h.wire->streams.size(), 1);
        QCOMPARE(h.account->invalidations, 1);
    }

    void closingThePanelDuringAPause() {
        Hub h;
        h.store->panelOpened();
        h.answerDay();
        h.wire->lastStream()->status(503);
        h.store->panelVisible = false;
        h.store->stopLive();
        h.time.advance(120);
        QCOMPARE(h.wire->streams.size(), 1);
        QVERIFY(!h.store->liveRunning());
    }

    // The palette ---------------------------------------------------------------------------

    void commands_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<HubAction>>("action");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<double>("ttl"); // 0: the hint lasts
        QTest::addColumn<QString>("palette");

        using A = std::optional<HubAction>;
        const QString today = QStringLiteral("/w/acme/boards/diary-2026-05-28");
        const auto rewind = [](RewindVerb verb) { return A(HubAction::rewind(std::move(verb))); };
        const QString rewindOff =
            QStringLiteral("rewind is off \u2014 turn it on in Settings \u2192 Rewind");

        QTest::newRow("area") << ""
                              << "/razu-area" << A(HubAction::captureArea()) << "" << 0.0 << "";
        QTest::newRow("screen") << ""
                                << "/razu-screen" << A(HubAction::captureScreen()) << "" << 0.0
                                << "";
        QTest::newRow("clipboard")
            << ""
            << "/clipboard" << A(HubAction::captureClipboard()) << "" << 0.0 << "";
        QTest::newRow("settings, the only match")
            << ""
            << "/sett" << A(HubAction::openSettings()) << "" << 0.0 << "";
        QTest::newRow("open board: today's")
            << "today"
            << "/open-board" << A(HubAction::openBoard(today)) << "" << 0.0 << "";
        QTest::newRow("open board: the diary's")
            << "diary"
            << "/open-board" << A(HubAction::openBoard("/w/acme/boards/diary-2026-05-28")) << ""
            << 0.0 << "";
        QTest::newRow("open board: none")
            << ""
            << "/open-board" << A() << "no board yet \u2014 snap something first" << 0.0
            << "/open-board";
        QTest::newRow("voice") << ""
                               << "/voice" << A() << "hold \u2325\u21e7M to talk" << 4.0
                               << "/voice";
        QTest::newRow("record") << ""
                                << "/record" << A(HubAction::meeting(MeetingVerb::record)) << ""
                                << 0.0 << "";
        QTest::newRow("record during a meeting")
            << "meeting"
            << "/record" << A() << "already recording \u2014 /stop ends it" << 4.0 << "/record";
        QTest::newRow("stop") << "meeting"
                              << "/stop" << A(HubAction::meeting(MeetingVerb::stop)) << "" << 0.0
                              << "";
        QTest::newRow("stop without a meeting")
            << ""
            << "/stop" << A() << "no meeting is recording \u2014 /record starts one" << 4.0
            << "/stop";
        QTest::newRow("pause a meeting")
            << "meeting"
            << "/pause" << A(HubAction::meeting(MeetingVerb::pause)) << "" << 0.0 << "";
        QTest::newRow("pause a paused meeting")
            << "pausedMeeting"
            << "/pause" << A() << "the meeting is already paused" << 4.0 << "/pause";
        QTest::newRow("resume a paused meeting")
            << "pausedMeeting"
            << "/resume" << A(HubAction::meeting(MeetingVerb::pause)) << "" << 0.0 << "";
        QTest::newRow("resume a running meeting")
            << "meeting"
            << "/resume" << A() << "the meeting is recording" << 4.0 << "/resume";
        QTest::newRow("pause Rewind") << "rewind"
                                      << "/pause" << rewind(RewindVerb::pause()) << "" << 0.0 << "";
        QTest::newRow("pause Rewind, on only on the service")
            << "serverRewind"
            << "/pause" << rewind(RewindVerb::pause()) << "" << 0.0 << "";
        QTest::newRow("pause a paused Rewind")
            << "pausedRewind"
            << "/pause" << A() << "rewind is already paused" << 4.0 << "/pause";
        QTest::newRow("pause Rewind that is off")
            << ""
            << "/pause" << A() << rewindOff << 4.0 << "/pause";
        QTest::newRow("resume Rewind")
            << "pausedRewind"
            << "/resume" << rewind(RewindVerb::resume()) << "" << 0.0 << "";
        QTest::newRow("resume Rewind that runs")
            << "rewind"
            << "/resume" << A() << "rewind is not paused" << 4.0 << "/resume";
        QTest::newRow("rewind opens") << ""
                                      << "/rewind" << rewind(RewindVerb::open()) << "" << 0.0 << "";
        QTest::newRow("rewind open")
            << ""
            << "/rewind OPEN" << rewind(RewindVerb::open()) << "" << 0.0 << "";
        QTest::newRow("rewind Pause")
            << "rewind"
            << "/rewind Pause" << rewind(RewindVerb::pause()) << "" << 0.0 << "";
        QTest::newRow("rewind resume, off")
            << ""
            << "/rewind resume" << A() << rewindOff << 4.0 << "/rewind resume";
        QTest::newRow("rewind later")
            << "rewind"
            << "/rewind later" << A() << "/rewind, /rewind pause or /rewind resume" << 4.0
            << "/rewind later";
        QTest::newRow("forget, off")
            << ""
            << "/forget" << A() << "rewind is off \u2014 nothing to forget" << 4.0 << "/forget";
        QTest::newRow("forget 10")
            << "rewind"
            << "/forget 10" << A() << "/forget 5, 15 or 60 (minutes)" << 4.0 << "/forget 10";
        QTest::newRow("forget") << "rewind"
                                << "/forget" << rewind(RewindVerb::forget(5)) << "" << 0.0 << "";
        QTest::newRow("forget an hour")
            << "rewind"
            << "/forget 1 hour" << rewind(RewindVerb::forget(60)) << "" << 0.0 << "";
        QTest::newRow("promote without a target")
            << ""
            << "/promote" << A() << PromoteVerb::needsTargetHint.toString() << 0.0 << "/promote ";
        QTest::newRow("promote into no target")
            << ""
            << "/promote a/b/c" << A() << PromoteVerb::invalidHint.toString() << 0.0
            << "/promote a/b/c";
        QTest::newRow("promote with no meeting, target named")
            << ""
            << "/promote acme/ops" << A()
            << "target remembered: acme/ops \u2014 no meeting today yet" << 5.0
            << "/promote acme/ops";
        QTest::newRow("promote with no meeting, target remembered")
            << "target"
            << "/promote" << A() << "no meeting today yet \u2014 /record starts one" << 5.0
            << "/promote";
        QTest::newRow("promote a meeting already filed")
            << "target filedMeeting"
            << "/promote" << A(HubAction::openBoard("/boards/tasks/1")) << "" << 0.0 << "";
        QTest::newRow("yesterday")
            << "today days"
            << "/yesterday" << A(HubAction::openBoard("/w/acme/boards/diary-2026-05-27")) << ""
            << 0.0 << "";
        QTest::newRow("yesterday not loaded")
            << ""
            << "/yesterday" << A() << "yesterday is not loaded yet" << 0.0 << "/yesterday";
        QTest::newRow("summarize asks first")
            << "today"
            << "/summarize" << A() << "summarize today \u2014 Return to confirm" << 0.0
            << "/summarize";
        QTest::newRow("remember nothing")
            << ""
            << "/remember  " << A() << "/remember <text> \u2014 what should tavi keep?" << 0.0
            << "/remember ";
        QTest::newRow("no such command") << ""
                                         << "/zzz" << A() << "no such command" << 0.0 << "/zzz";
        QTest::newRow("two candidates")
            << ""
            << "/razu" << A() << "\u2193 pick one, Tab completes" << 0.0 << "/razu";
    }
    void commands() {
        QFETCH(QString, setup);
        QFETCH(QString, line);
        QFETCH(std::optional<HubAction>, action);
        QFETCH(QString, hint);
        QFETCH(double, ttl);
        QFETCH(QString, palette);

        Hub h;
        const QStringList flags = setup.split(' ', Qt::SkipEmptyParts);
        if (flags.contains("today") || flags.contains("diary") || flags.contains("filedMeeting") ||
            flags.contains("serverRewind")) {
            if (flags.contains("filedMeeting"))
                h.day.entries = {meetingEntry("m", "/boards/tasks/1")};
            if (flags.contains("serverRewind"))
                h.day.status.insert("rewind", QJsonObject{{"enabled", true}});
            h.store->refresh();
            h.wire->answerAll([&](const HubRequest& r) {
                if (flags.contains("diary") && r.url.path().endsWith("/today")) return reply(500);
                return h.day.route(r);
            });
        }
        if (flags.contains("meeting"))
            h.store->meetingChanged(MeetingStripState{5, false, {}, std::nullopt});
        if (flags.contains("pausedMeeting"))
            h.store->meetingChanged(MeetingStripState{5, true, {}, std::nullopt});
        if (flags.contains("rewind"))
            h.store->rewindChanged(
                RewindRowInput(true, RewindGate::Verdict::sample(), false, 0, 0, 0));
        if (flags.contains("pausedRewind"))
            h.store->rewindChanged(RewindRowInput(
                true, RewindGate::Verdict::paused(noon.addSecs(600)), false, 0, 0, 0));
        if (flags.contains("target")) h.defaults->set("promoteTarget", "acme/ops");

        h.submit(line);
        QCOMPARE(h.actions.isEmpty() ? std::nullopt : std::optional(h.actions.last()), action);
        QCOMPARE(h.actions.size(), action ? 1 : 0);
        QCOMPARE(h.store->paletteHint().value_or(QString()), hint);
        QCOMPARE(h.store->paletteText(), palette);
        if (hint.isEmpty()) return;
        if (ttl > 0) {
            h.time.advance(ttl - 0.01);
            QVERIFY(h.store->paletteHint());
            h.time.advance(0.01);
            QVERIFY(!h.store->paletteHint());
        } else {
            h.time.advance(600);
            QCOMPARE(h.store->paletteHint(), std::optional<QString>(hint));
        }
    }

    void aNamedPromoteTargetIsRemembered() {
        Hub h;
        h.submit("/promote acme/ops");
        QCOMPARE(h.defaults->string("promoteTarget"), std::optional<QString>("acme/ops"));
        QCOMPARE(h.store->promoteTarget(), PromoteTarget::parse("acme/ops"));
    }

    void selectionTabAndReturn() {
        Hub h;
        h.store->setPaletteText("/razu");
        QCOMPARE(h.store->selectable().size(), 2);
        h.store->moveSelection(1);
        QCOMPARE(h.store->selectedIndex(), std::optional<int>(0));
        h.store->moveSelection(1);
        h.store->moveSelection(1); // stays on the last
        QCOMPARE(h.store->selectedIndex(), std::optional<int>(1));
        h.store->completeCommand();
        QCOMPARE(h.store->paletteText(), QStringLiteral("/razu-screen "));
        QVERIFY(!h.store->selectedIndex());

        h.store->setPaletteText("/razu");
        h.store->completeCommand(); // no selection: the first
        QCOMPARE(h.store->paletteText(), QStringLiteral("/razu-area "));

        h.store->setPaletteText("/razu");
        h.store->moveSelection(-1); // from nothing, up: the last
        QCOMPARE(h.store->selectedIndex(), std::optional<int>(1));
        h.store->moveSelection(-1);
        h.store->moveSelection(-1); // up from the first: none
        QVERIFY(!h.store->selectedIndex());
        h.store->moveSelection(1);
        h.store->submit();
        QCOMPARE(h.actions, QList<HubAction>{HubAction::captureArea()});
        QVERIFY(h.store->paletteText().isEmpty());

        // Nothing to select: the keys do nothing.
        h.store->setPaletteText("a note");
        h.store->moveSelection(1);
        QVERIFY(!h.store->selectedIndex());
        h.store->completeCommand();
        QCOMPARE(h.store->paletteText(), QStringLiteral("a note"));

        // A rebuild that shrinks the list clears a selection past its end.
        h.store->setPaletteText("/r");
        h.store->moveSelection(-1);
        QVERIFY(h.store->selectedIndex());
        h.store->setPaletteText("/re");
        QVERIFY(!h.store->selectedIndex());
    }

    void aCommandRowTakesThePaletteArguments() {
        Hub h;
        h.store->rewindChanged(RewindRowInput(true, RewindGate::Verdict::sample(), false, 0, 0, 0));
        h.store->setPaletteText("/forget 15");
        const auto row = findRow(h.store->sections(), "cmd-forget");
        QVERIFY(row && !row->action);
        h.store->activate(*row);
        QCOMPARE(h.actions, QList<HubAction>{HubAction::rewind(RewindVerb::forget(15))});
        // A row with an action of its own runs it and clears the palette.
        h.store->setPaletteText("/sett");
        h.store->activate(*findRow(h.store->sections(), "cmd-settings"));
        QCOMPARE(h.actions.last(), HubAction::openSettings());
        QVERIFY(h.store->paletteText().isEmpty());
        // Other rows without an action do nothing.
        HubRow plain;
        plain.id = QStringLiteral("item-1");
        h.store->activate(plain);
        QCOMPARE(h.actions.size(), 2);
    }

    void returnOnACaptureAndEscape() {
        Hub h;
        h.submit("  buy milk ");
        QCOMPARE(h.actions, QList<HubAction>{HubAction::capture(PaletteCapture::note("buy milk"))});
        QVERIFY(h.store->paletteText().isEmpty());
        h.submit("- eggs\n- bread");
        QCOMPARE(h.actions.last(),
                 HubAction::capture(PaletteCapture::todo(QStringList{"- eggs", "- bread"})));
        h.store->onAction = nullptr;
        h.submit("no one listens");
        QVERIFY(h.store->paletteText().isEmpty());

        QVERIFY(!h.store->escape());
        h.store->setPaletteText("draft");
        h.store->setHint("kept");
        QVERIFY(h.store->escape());
        QVERIFY(h.store->paletteText().isEmpty());
        QVERIFY(!h.store->paletteHint()); // the edit took the hint
        h.store->setHint("kept", 5);
        h.store->clearPalette(); // already empty: the hint goes
        QVERIFY(!h.store->paletteHint());
        h.time.advance(10);
        QVERIFY(!h.store->paletteHint());
    }

    // Search --------------------------------------------------------------------------------

    void searchWaitsForTheTypingToStop() {
        Hub h;
        h.round();
        for (const char* text : {"?s", "?st", "?sta"}) {
            h.store->setPaletteText(text);
            QVERIFY(h.store->searchPending());
            QCOMPARE(h.store->searchRows(), std::optional<QList<HubRow>>(QList<HubRow>{}));
            h.time.advance(0.2);
        }
        QCOMPARE(h.wire->sentTo("/api/v1/search").size(), 0);
        h.time.advance(0.1);
        const QList<HubRequest> sent = h.wire->sentTo("/api/v1/search");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(
            sent[0].url.toString(QUrl::FullyEncoded),
            QStringLiteral(
                "https://svc.example/w/acme/api/v1/search?q=sta&groups=cards%2Cboards&limit=8"));
        QCOMPARE(sent[0].bearer, std::optional<QString>("tok-1"));

        const QJsonObject found{
            {"boards", QJsonArray{}},
            {"cards", QJsonArray{QJsonObject{
                          {"group", "cards"}, {"title", "Standup"}, {"path", "/boards/x"}}}}};
        QVERIFY(h.wire->answer("/api/v1/search", reply(200, found)));
        QVERIFY(!h.store->searchPending());
        QCOMPARE(h.store->searchRows()->size(), 1);
        QCOMPARE(h.store->selectable().size(), 1);

        // A newer query supersedes one in flight; its answer is dropped.
        h.store->setPaletteText("?x");
        QCOMPARE(h.store->searchRows()->size(), 1); // shown until replaced
        h.time.advance(0.3);
        h.store->setPaletteText("?xy");
        h.time.advance(0.3);
        QCOMPARE(h.wire->pending.size(), 2);
        QVERIFY(h.wire->answer("/api/v1/search", reply(500)));
        QVERIFY(h.store->searchPending());
        QCOMPARE(h.store->searchRows()->first().id, QStringLiteral("hit-0-/boards/x"));
        QVERIFY(h.wire->answer("/api/v1/search", reply(200, QJsonObject{{"boards", QJsonArray{}},
                                                                        {"cards", QJsonArray{}}})));
        QCOMPARE(h.store->searchRows(), std::optional<QList<HubRow>>(QList<HubRow>{}));

        // Return on a search opens the first result.
        h.store->setPaletteText("?standup");
        h.time.advance(0.3);
        h.wire->answer("/api/v1/search", reply(200, found));
        h.store->submit();
        QCOMPARE(h.actions.last(), HubAction::openBoard("/boards/x"));

        // Leaving the search drops the answer still out.
        h.store->setPaletteText("?late");
        h.time.advance(0.3);
        h.store->setPaletteText("");
        QVERIFY(!h.store->searchRows() && !h.store->searchPending());
        h.wire->answer("/api/v1/search", reply(200, found));
        QVERIFY(!h.store->searchRows());
    }

    void searchFailures_data() {
        QTest::addColumn<HubResponse>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expired");
        QTest::newRow("refused") << reply(401) << "HTTP 401" << true;
        QTest::newRow("forbidden") << reply(403) << "HTTP 403" << true;
        QTest::newRow("server error") << reply(500, QJsonObject{{"error", "index rebuilding"}})
                                      << "HTTP 500 \u2014 index rebuilding" << false;
        QTest::newRow("unreadable")
            << reply(200, QByteArray("{}")) << "the search answer could not be read" << false;
        QTest::newRow("not JSON") << reply(200, QByteArray("<html>"))
                                  << "the search answer could not be read" << false;
        QTest::newRow("no answer") << noAnswer() << "brisquel unreachable" << false;
    }
    void searchFailures() {
        QFETCH(HubResponse, answer);
        QFETCH(QString, text);
        QFETCH(bool, expired);
        Hub h;
        h.store->setPaletteText("?x");
        h.time.advance(0.3);
        QVERIFY(h.wire->answer("/api/v1/search", answer));
        QCOMPARE(*h.store->searchRows(),
                 (QList<HubRow>{{"search-error", text, std::nullopt, std::nullopt, true,
                                 std::nullopt, std::nullopt}}));
        QVERIFY(h.store->selectable().isEmpty());
        QCOMPARE(h.store->expiry().isExpired(h.account->token), expired);
        QCOMPARE(h.account->invalidations, expired ? 1 : 0);
    }

    void searchSignedOut() {
        Hub h;
        h.account->token.reset();
        h.store->setPaletteText("?x");
        h.time.advance(0.3);
        QVERIFY(h.wire->sent.isEmpty());
        QCOMPARE(h.store->searchRows(), std::optional<QList<HubRow>>(QList<HubRow>{}));
        QVERIFY(!h.store->searchPending());
    }

    void aHostileSearchPrefixStaysOnTheOrigin() {
        Hub h;
        h.store->refresh();
        h.wire->answerAll([&](const HubRequest& r) {
            if (r.url.path().endsWith("/today")) {
                QJsonObject today = todayJSON();
                today.insert("url", "///evil.example/boards/x");
                return reply(200, today);
            }
            return h.day.route(r);
        });
        h.store->setPaletteText("?secret");
        h.time.advance(0.3);
        for (const HubRequest& r : h.wire->sent) {
            QCOMPARE(r.url.host(), QStringLiteral("svc.example"));
            QVERIFY(!r.url.toString().contains("//evil.example/api") ||
                    r.url.toString().startsWith("https://svc.example/"));
        }
        QCOMPARE(h.wire->sentTo("/api/v1/search").size(), 1);
    }

    // Summarize, remember, promote ---------------------------------------------------------

    void summarize_data() {
        QTest::addColumn<HubResponse>("answer");
        QTest::addColumn<QString>("hint"); // empty: none, the palette cleared
        QTest::addColumn<bool>("expired");
        QTest::newRow("200") << reply(200) << "" << false;
        QTest::newRow("202") << reply(202) << "" << false;
        QTest::newRow("401") << reply(401) << "session expired \u2014 sign in" << true;
        QTest::newRow("403") << reply(403) << "session expired \u2014 sign in" << true;
        QTest::newRow("422") << reply(422) << "nothing to summarize yet" << false;
        QTest::newRow("501") << reply(501) << "tavi is not configured on this server" << false;
        QTest::newRow("500") << reply(500, QJsonObject{{"error", "busy"}}) << "HTTP 500 \u2014 busy"
                             << false;
        QTest::newRow("no answer") << noAnswer() << "brisquel unreachable" << false;
    }
    void summarize() {
        QFETCH(HubResponse, answer);
        QFETCH(QString, hint);
        QFETCH(bool, expired);
        Hub h;
        h.round();
        const qsizetype sent = h.wire->sent.size();
        h.submit("/summarize");
        QCOMPARE(h.wire->sent.size(), sent); // asks first
        h.store->submit();
        QCOMPARE(h.wire->sent.size(), sent + 1);
        const HubRequest r = h.wire->sent.last();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.url.path(), QStringLiteral("/api/v1/personal/2026-05-28/summarize"));
        QVERIFY(r.body.isEmpty());
        QVERIFY(h.wire->answer("/summarize", answer));
        QCOMPARE(h.store->paletteHint().value_or(QString()), hint);
        QCOMPARE(h.store->expiry().isExpired(h.account->token), expired);
        if (!hint.isEmpty()) {
            QCOMPARE(h.store->paletteText(), QStringLiteral("/summarize"));
            return;
        }
        QVERIFY(h.store->paletteText().isEmpty());
        QCOMPARE(h.store->taviNote(), std::optional<QString>("tavi is summarizing\u2026"));
        h.time.advance(90);
        QVERIFY(!h.store->taviNote());
    }

    void summarizeStagesAreDroppedByEdits() {
        Hub h;
        h.submit("/summarize");
        h.store->submit(); // nothing loaded: nothing to name the day by
        QCOMPARE(h.store->paletteHint(), std::optional<QString>("not signed in"));
        QVERIFY(h.wire->sent.isEmpty());

        h.round();
        const qsizetype sent = h.wire->sent.size();
        h.submit("/summarize");
        h.store->setPaletteText("/summarizex");
        h.store->setPaletteText("/summarize");
        h.store->submit(); // the edit dropped the stage: asks again
        QCOMPARE(h.wire->sent.size(), sent);
        QCOMPARE(h.store->paletteHint(),
                 std::optional<QString>("summarize today \u2014 Return to confirm"));
    }

    void remember_data() {
        QTest::addColumn<HubResponse>("answer");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<double>("ttl");
        QTest::addColumn<QString>("palette");
        QTest::newRow("200") << reply(200) << "remembered \u2192 Inbox" << 3.0 << "";
        QTest::newRow("201") << reply(201) << "remembered \u2192 Inbox" << 3.0 << "";
        QTest::newRow("401") << reply(401) << "session expired \u2014 sign in" << 0.0
                             << "/remember  call Ada\n";
        QTest::newRow("422") << reply(422, QJsonObject{{"error", "page is full"}})
                             << "HTTP 422 \u2014 page is full" << 0.0 << "/remember  call Ada\n";
        QTest::newRow("no answer")
            << noAnswer() << "brisquel unreachable" << 0.0 << "/remember  call Ada\n";
    }
    void remember() {
        QFETCH(HubResponse, answer);
        QFETCH(QString, hint);
        QFETCH(double, ttl);
        QFETCH(QString, palette);
        Hub h;
        h.submit("/remember  call Ada\n");
        const HubRequest r = h.wire->sent.last();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.url.path(), QStringLiteral("/api/v1/personal/memory/append"));
        QCOMPARE(r.contentType, QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(r.body).object(),
                 (QJsonObject{{"page", "Inbox"}, {"text", "call Ada"}}));
        QVERIFY(h.wire->answer("/append", answer));
        QCOMPARE(h.store->paletteHint().value_or(QString()), hint);
        QCOMPARE(h.store->paletteText(), palette);
        if (ttl > 0) {
            h.time.advance(ttl);
            QVERIFY(!h.store->paletteHint());
        }
    }

    void rememberSignedOut() {
        Hub h;
        h.account->token.reset();
        h.submit("/remember x");
        QCOMPARE(h.store->paletteHint(), std::optional<QString>("not signed in"));
        QVERIFY(h.wire->sent.isEmpty());
    }

    void promote_data() {
        QTest::addColumn<HubResponse>("answer");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("filed");
        QTest::addColumn<bool>("refreshes");
        QTest::addColumn<bool>("expired");
        QTest::newRow("filed") << reply(200, QJsonObject{{"url", "/boards/tasks/9"}})
                               << "\u2192 task filed in acme/ops" << true << true << false;
        QTest::newRow("201 without a task")
            << reply(201, QJsonObject{{"url", ""}}) << "promoted, but the reply carried no task url"
            << false << true << false;
        QTest::newRow("401") << reply(401) << "session expired \u2014 sign in" << false << false
                             << true;
        QTest::newRow("403 is an error, not an expiry")
            << reply(403) << "HTTP 403" << false << false << false;
        QTest::newRow("no answer")
            << noAnswer() << "brisquel unreachable" << false << false << false;
    }
    void promote() {
        QFETCH(HubResponse, answer);
        QFETCH(QString, hint);
        QFETCH(bool, filed);
        QFETCH(bool, refreshes);
        QFETCH(bool, expired);
        Hub h;
        h.day.entries = {meetingEntry("m 1/2")};
        h.round();
        h.submit("/promote acme/ops");
        QVERIFY(h.store->paletteText().isEmpty());
        QCOMPARE(h.store->paletteHint(), std::optional<QString>("promoting into acme/ops\u2026"));
        const HubRequest r = h.wire->sent.last();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.url.path(QUrl::FullyEncoded),
                 QStringLiteral("/api/v1/diary/cards/m%201%2F2/promote"));
        QCOMPARE(QJsonDocument::fromJson(r.body).object(),
                 (QJsonObject{{"project", "ops"}, {"workspace", "acme"}}));
        QCOMPARE(r.contentType, QByteArray("application/json"));

        const int rounds = h.rounds();
        QVERIFY(h.wire->answer("/promote", answer));
        QCOMPARE(h.store->paletteHint().value_or(QString()), hint);
        QCOMPARE(h.rounds(), rounds + (refreshes ? 1 : 0));
        QCOMPARE(h.store->expiry().isExpired(h.account->token), expired);
        QCOMPARE(h.store->promoted().contains("m 1/2"), filed);
        if (!filed) return;
        QCOMPARE(findRow(h.store->sections(), "entry-m 1/2")->action,
                 HubAction::openBoard("/boards/tasks/9"));
        h.time.advance(5);
        QVERIFY(!h.store->paletteHint());
        // Promoting again opens the task instead.
        const qsizetype sent = h.wire->sent.size();
        h.submit("/promote");
        QCOMPARE(h.wire->sent.size(), sent);
        QCOMPARE(h.actions.last(), HubAction::openBoard("/boards/tasks/9"));
    }

    void promoteFromARow() {
        Hub h;
        h.store->promote(QStringLiteral("7"));
        QCOMPARE(h.store->paletteText(), QStringLiteral("/promote "));
        QCOMPARE(h.store->paletteHint(),
                 std::optional<QString>(PromoteVerb::needsTargetHint.toString()));
        QVERIFY(h.wire->sent.isEmpty());

        h.defaults->set("promoteTarget", "ops");
        h.store->promote(QStringLiteral("7"));
        QCOMPARE(h.wire->sent.last().url.path(), QStringLiteral("/api/v1/diary/cards/7/promote"));
        QCOMPARE(QJsonDocument::fromJson(h.wire->sent.last().body).object(),
                 (QJsonObject{{"project", "ops"}}));

        h.account->token.reset();
        h.store->promote(QStringLiteral("7"));
        QCOMPARE(h.store->paletteHint(), std::optional<QString>("not signed in"));
    }

    void thumbnailRequests() {
        Hub h;
        auto r = h.store->thumbnailRequest(QUrl("/faces/a.png"));
        QCOMPARE(r->url, QUrl("https://svc.example/faces/a.png"));
        QCOMPARE(r->bearer, std::optional<QString>("tok-1"));
        QVERIFY(r->maxBodyBytes > 0);
        r = h.store->thumbnailRequest(QUrl("https://cdn.example/a.png"));
        QVERIFY(r && !r->bearer);
        QVERIFY(!h.store->thumbnailRequest(QUrl("file:///etc/hosts")));
        h.account->token.reset();
        QVERIFY(!h.store->thumbnailRequest(QUrl("/faces/a.png")));
    }

    void nothingArrivesAfterTheStoreIsGone() {
        Hub h;
        h.store->panelOpened();
        h.answerDay();
        h.store->setHint("x", 3);
        h.store->refresh();
        auto stream = h.wire->lastStream();
        h.store.reset();
        h.answerDay();
        stream->status(200);
        h.time.advance(600);
        QVERIFY(h.wire->pending.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHubStoreCore)
#include "TestHubStoreCore.moc"
