#include "app/hub/HubStore.h"
#include "app/hub/HubView.h"
#include "support/ClientFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace razu;
using namespace razu::test;

namespace {

const QByteArray statusPath = "/api/v1/diary/status";
const QByteArray trayPath = "/api/v1/tray";

QJsonObject diaryJSON(bool exists, const QString& tavi = "idle") {
    return {{"date", "2026-06-01"},
            {"board", "diary-2026-06-01"},
            {"title", "Monday"},
            {"url", "/boards/diary-2026-06-01"},
            {"exists", exists},
            {"cards", 1},
            {"open", 0},
            {"working", 0},
            {"tavi", tavi}};
}

QJsonObject trayJSON(int questions) {
    const QJsonObject listener{{"scopeKind", "board"}, {"scope", "core"}, {"session", "mac1:7"}};
    const QJsonObject board{{"slug", "core"}, {"title", "Core"}, {"url", "https://x/boards/core"}};
    return {{"listeners", QJsonArray{listener}},
            {"boards", QJsonArray{board}},
            {"work", QJsonObject{}},
            {"questions", QJsonObject{{"core", QJsonObject{{"open", questions}, {"staged", 0}}}}}};
}

QStringList ids(const QList<HubSection>& sections) {
    QStringList out;
    for (const HubSection& section : sections)
        out << section.id;
    return out;
}

QStringList rowIds(const QList<HubSection>& sections, const QString& id) {
    QStringList out;
    for (const HubSection& section : sections)
        if (section.id == id)
            for (const HubRow& row : section.rows)
                out << row.id;
    return out;
}

const HubRow* findRow(const QList<HubSection>& sections, const QString& id) {
    for (const HubSection& section : sections)
        for (const HubRow& row : section.rows)
            if (row.id == id) return &row;
    return nullptr;
}

OutboxStore::Snapshot snapshot(qint64 snaps, qint64 frames,
                               std::optional<QString> lastError = std::nullopt) {
    OutboxStore::Snapshot s;
    for (qint64 i = 0; i < snaps; ++i)
        s.items << OutboxStore::ItemState{QString("s%1").arg(i),
                                          "screenshot",
                                          QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC),
                                          2048,
                                          0,
                                          std::nullopt};
    s.pendingCount = snaps + frames;
    s.pendingBytes = snaps * 2048 + frames * 100;
    s.frameCount = frames;
    s.frameBytes = frames * 100;
    s.lastError = std::move(lastError);
    return s;
}

CaptureHints hints() {
    return {"\u2325\u21e74", "\u2325\u21e73", "\u2325\u21e7C", "\u2325\u21e7M",
            false,           std::nullopt,    std::nullopt};
}

struct Hub {
    explicit Hub(ClientFixture& f) {
        HubStore::Dependencies deps;
        deps.clock = &f.time;
        deps.scheduler = &f.time;
        deps.calendar = QTimeZone::utc();
        deps.hostName = "Mac1.local";
        store = std::make_unique<HubStore>(f.account, f.client->outbox(), hints(), deps);
        store->onChange = [this] { ++changes; };
    }
    std::unique_ptr<HubStore> store;
    int changes = 0;
};

} // namespace

class TestHubStore : public QObject {
    Q_OBJECT
private slots:
    void sectionsFromWhatIsKnown() {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'780'000'100, Qt::UTC);
        DiaryStatus diary = *DiaryStatus::fromJson(diaryJSON(true, "working"));
        diary.lastEntry = "2026-05-28T20:00:00Z";
        const RewindRowInput rewind(true, RewindGate::Verdict::sample(), false, 3, 0, 0);
        auto build = [&](bool signedIn, std::optional<DiaryStatus> d, bool unreachable,
                         bool expired, const OutboxStore::Snapshot& outbox) {
            return HubStore::buildSections(signedIn, "Not signed in", d, unreachable, expired,
                                           outbox, rewind, hints(), now, QTimeZone::utc());
        };

        auto sections = build(false, diary, false, false, snapshot(0, 0));
        QCOMPARE(ids(sections), (QStringList{"dnes", "capture"}));
        QCOMPARE(findRow(sections, "signed-out")->text, QStringLiteral("Not signed in"));
        QCOMPARE(findRow(sections, "signed-out")->action, HubAction::openSettings());

        sections = build(true, diary, false, true, snapshot(0, 0));
        QCOMPARE(ids(sections), (QStringList{"dnes", "capture"}));
        QCOMPARE(rowIds(sections, "dnes"), QStringList{"session-expired"});

        sections = build(true, diary, true, false, snapshot(0, 0));
        QCOMPARE(ids(sections), (QStringList{"dnes", "rewind", "capture"}));
        QCOMPARE(rowIds(sections, "dnes"),
                 (QStringList{"unreachable", "board", "tavi", "last-entry"}));
        QCOMPARE(findRow(sections, "board")->hint, std::optional<QString>("1 card"));
        QCOMPARE(findRow(sections, "board")->action,
                 HubAction::openBoard("/boards/diary-2026-06-01"));
        QCOMPARE(findRow(sections, "tavi")->text, QStringLiteral("tavi working"));
        QVERIFY(findRow(sections, "last-entry")->text.startsWith("last entry "));

        // No diary yet: no first section at all; a board not yet made: the snap row.
        sections = build(true, std::nullopt, false, false, snapshot(0, 0));
        QCOMPARE(ids(sections), (QStringList{"rewind", "capture"}));
        sections =
            build(true, *DiaryStatus::fromJson(diaryJSON(false)), false, false, snapshot(0, 0));
        QCOMPARE(rowIds(sections, "dnes"), QStringList{"no-snaps"});
        QCOMPARE(findRow(sections, "no-snaps")->hint, std::optional<QString>("\u2325\u21e74"));

        // Waiting snaps, but not frames, make the activity section.
        sections = build(true, std::nullopt, false, false, snapshot(0, 40));
        QVERIFY(!ids(sections).contains("activity"));
        sections = build(true, std::nullopt, false, false, snapshot(1, 40));
        QCOMPARE(rowIds(sections, "activity"), (QStringList{"summary", "item-s0"}));
        QCOMPARE(findRow(sections, "summary")->text, QStringLiteral("1 buffered \u00b7 2 KB"));
        QCOMPARE(findRow(sections, "summary")->action, HubAction::retryOutbox());
        sections = build(true, std::nullopt, false, false, snapshot(0, 2, QString(100, 'x')));
        QCOMPARE(rowIds(sections, "activity"), QStringList{"last-error"});
        QCOMPARE(findRow(sections, "last-error")->text, QString(80, 'x'));

        QCOMPARE(rowIds(sections, "capture"),
                 (QStringList{"area", "screen", "clipboard", "voice", "meeting"}));
        QCOMPARE(findRow(sections, "voice")->text,
                 QStringLiteral("voice \u2014 download model in Settings"));
        QCOMPARE(findRow(sections, "meeting")->action, HubAction::meeting(MeetingVerb::record));
    }

    void pollsTheStatusAndTheTray() {
        ClientFixture f;
        f.service.reply("GET", statusPath, FakeReply::json(200, diaryJSON(true)));
        f.service.reply("GET", trayPath, FakeReply::json(200, trayJSON(1)));
        f.start();
        Hub h(f);
        QList<MyTurnIncrease> increases;
        h.store->onMyTurn = [&](const MyTurnIncrease& increase) { increases << increase; };
        QCOMPARE(f.service.requestCount(), 0); // nothing before polling starts

        h.store->startPolling();
        QTRY_VERIFY(h.store->diary().has_value());
        QTRY_VERIFY(h.store->tray().has_value());
        QCOMPARE(f.service.requests("GET", statusPath).size(), 1);
        QCOMPARE(f.service.lastRequest().header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(h.store->tray()->myTurn(), 1);
        QVERIFY(increases.isEmpty()); // the first tray only sets the baseline
        QVERIFY(findRow(h.store->sections(), "board"));
        QVERIFY(h.store->pollPending());
        QCOMPARE(h.store->interval(), 90.0); // panel shut, nothing waiting

        // Opening the panel soon after makes no new round; later it does.
        h.store->panelOpened();
        QCOMPARE(h.store->interval(), 30.0);
        f.time.advance(10);
        QCOMPARE(f.service.requests("GET", statusPath).size(), 1);
        f.service.reset();
        f.service.reply("GET", statusPath, FakeReply::json(200, diaryJSON(true)));
        f.service.reply("GET", trayPath, FakeReply::json(200, trayJSON(3)));
        f.time.advance(20); // the 30 s poll
        QTRY_COMPARE(f.service.requests("GET", statusPath).size(), 1);
        QTRY_COMPARE(increases.size(), 1);
        QCOMPARE(increases.first().questions, 2);
        QCOMPARE(increases.first().title, QStringLiteral("Core"));
    }

    void rejectedTokenExpiresTheSessionOnce() {
        ClientFixture f;
        f.service.setFallback(FakeReply::status(401));
        f.start();
        Hub h(f);
        h.store->refresh();
        QTRY_VERIFY(findRow(h.store->sections(), "session-expired"));
        const int lookups = f.keychain->lookupCount();
        QVERIFY(lookups >= 2); // the token was read again after the rejection
        QCOMPARE(h.store->interval(), 90.0);

        h.store->panelVisible = true;
        QCOMPARE(h.store->interval(), 90.0);
        const int before = h.changes;
        h.store->refresh();
        QTRY_VERIFY(h.changes > before);
        // The same token turned away again is not read again.
        QCOMPARE(f.keychain->lookupCount(), lookups);
    }

    void threeUnreachableRoundsOpenTheBreaker() {
        ClientFixture f;
        f.service.setFallback(FakeReply::text(503, "down"));
        f.start();
        Hub h(f);
        h.store->panelVisible = true;
        for (int round = 1; round <= 3; ++round) {
            QCOMPARE(h.store->interval(), 30.0);
            const int before = h.changes;
            h.store->refresh();
            QTRY_VERIFY(h.changes > before); // the round has ended
        }
        QCOMPARE(f.service.requests("GET", statusPath).size(), 3);
        QVERIFY(findRow(h.store->sections(), "unreachable"));
        QCOMPARE(h.store->interval(), 90.0);

        // One good answer is enough to close it.
        f.service.reply("GET", statusPath, FakeReply::json(200, diaryJSON(true)));
        h.store->refresh();
        QTRY_VERIFY(!findRow(h.store->sections(), "unreachable"));
        QCOMPARE(h.store->interval(), 30.0);
    }

    void signingOutForgetsTheDay() {
        ClientFixture f;
        f.service.reply("GET", statusPath, FakeReply::json(200, diaryJSON(true)));
        f.start();
        Hub h(f);
        h.store->startPolling();
        QTRY_VERIFY(h.store->diary().has_value());
        f.keychain->set("brisquel", f.service.origin(), platform::KeychainLookup::absent());
        f.account->invalidateToken();
        h.store->accountChanged();
        QVERIFY(!h.store->diary());
        QVERIFY(!h.store->pollPending());
        QCOMPARE(rowIds(h.store->sections(), "dnes"), QStringList{"signed-out"});
        const int requests = f.service.requestCount();
        f.time.advance(200);
        QCOMPARE(f.service.requestCount(), requests);
    }

    void outboxChangesPaceThePolls() {
        ClientFixture f;
        f.service.reply("GET", statusPath, FakeReply::json(200, diaryJSON(true)));
        f.start();
        Hub h(f);
        h.store->outboxChanged(snapshot(0, 5)); // frames only: nothing to do
        QCOMPARE(f.service.requestCount(), 0);
        h.store->outboxChanged(snapshot(1, 5));
        QCOMPARE(h.store->interval(), 30.0); // a snap waits, panel shut or not
        QTRY_COMPARE(f.service.requests("GET", statusPath).size(), 1);
        QTRY_VERIFY(h.store->diary().has_value());
        // The snap landed: one more round to show it.
        h.store->outboxChanged(snapshot(0, 5));
        QTRY_COMPARE(f.service.requests("GET", statusPath).size(), 2);
        QCOMPARE(h.store->interval(), 90.0);
    }

    void rewindRowsRebuildOnlyOnChange() {
        ClientFixture f;
        f.start();
        Hub h(f);
        const RewindRowInput input(true, RewindGate::Verdict::off(), false, 0, 0, 0);
        h.store->rewindChanged(input);
        h.store->rewindChanged(input);
        QCOMPARE(h.changes, 1);
        QVERIFY(ids(h.store->sections()).contains("rewind"));
        h.store->outboxChanged(snapshot(0, 12));
        QVERIFY(findRow(h.store->sections(), "rewind-buffered")); // frames from the outbox
    }

    void paletteHintAndEscape() {
        ClientFixture f;
        f.start();
        Hub h(f);
        h.store->setHint("forgot", 5);
        QCOMPARE(h.store->paletteHint(), std::optional<QString>("forgot"));
        f.time.advance(4.9);
        QVERIFY(h.store->paletteHint());
        f.time.advance(0.2);
        QVERIFY(!h.store->paletteHint());

        h.store->setHint("later", 5);
        h.store->setHint("sooner"); // replaces the first and its expiry
        f.time.advance(10);
        QCOMPARE(h.store->paletteHint(), std::optional<QString>("sooner"));

        QVERIFY(!h.store->escape());
        h.store->setPaletteText("draft");
        QVERIFY(h.store->escape());
        QVERIFY(h.store->paletteText().isEmpty());
        QCOMPARE(h.store->paletteHint(), std::optional<QString>("sooner"));
        h.store->clearPalette(); // already empty: the hint goes
        QVERIFY(!h.store->paletteHint());
    }

    void endedMeetingClearsTheTitle() {
        ClientFixture f;
        f.start();
        Hub h(f);
        QStringList titles;
        h.store->onMeetingTitle = [&](const QString& title) { titles << title; };
        h.store->meetingChanged(MeetingStripState{12, false, {}, std::nullopt});
        h.store->setMeetingTitle("standup");
        h.store->meetingChanged(std::nullopt);
        QCOMPARE(titles, (QStringList{"standup", ""}));
        QVERIFY(!h.store->meeting());
        h.store->meetingChanged(std::nullopt);
        QCOMPARE(titles.size(), 2);
    }

    void viewRowsRunTheirActions() {
        ClientFixture f;
        f.start();
        Hub h(f);
        QList<HubAction> actions;
        HubView view(*h.store, [&](const HubAction& action) { actions << action; });
        view.show();
        QCOMPARE(view.width(), 360);
        auto* area = view.findChild<QWidget*>("row-area");
        QVERIFY(area);
        QTest::mouseClick(area, Qt::LeftButton);
        QCOMPARE(actions, QList<HubAction>{HubAction::captureArea()});
        auto* voice = view.findChild<QWidget*>("row-voice");
        QTest::mouseClick(voice, Qt::LeftButton);
        QCOMPARE(actions.last(), HubAction::openSettings());

        // Rows without an action do nothing; the palette only says it is not there yet.
        h.store->outboxChanged(snapshot(1, 0));
        QTest::mouseClick(view.findChild<QWidget*>("row-item-s0"), Qt::LeftButton);
        QCOMPARE(actions.size(), 2);
        auto* palette = view.findChild<QLineEdit*>("palette");
        QTest::keyClicks(palette, "buy milk");
        QCOMPARE(h.store->paletteText(), QStringLiteral("buy milk"));
        QTest::keyClick(palette, Qt::Key_Return);
        QCOMPARE(view.findChild<QLabel*>("paletteHint")->text(),
                 QStringLiteral("the palette is not available yet"));
        QVERIFY(h.store->escape());
        QVERIFY(palette->text().isEmpty());
    }
};

QTEST_MAIN(TestHubStore)
#include "TestHubStore.moc"
