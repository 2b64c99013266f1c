#include "core/service/OutboxStore.h"
#include "support/OutboxFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace razu;
using namespace razu::test;
using Event = OutboxStore::Event;

namespace {

template <typename T> int countEvents(const std::vector<Event>& events) {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [](const Event& e) {
        return std::holds_alternative<T>(e.value);
    }));
}

} // namespace

class TestOutboxScheduling : public QObject {
    Q_OBJECT
private slots:
    void retryDelays_data() {
        QTest::addColumn<qint64>("attempts");
        QTest::addColumn<double>("base");
        const QList<QPair<qint64, double>> rows = {{-3, 2},   {0, 2},    {1, 2},     {2, 4},
                                                   {3, 8},    {5, 32},   {8, 256},   {9, 300},
                                                   {10, 300}, {64, 300}, {1000, 300}};
        for (const auto& [attempts, base] : rows)
            QTest::addRow("%lld", static_cast<long long>(attempts)) << attempts << base;
    }
    void retryDelays() {
        QFETCH(qint64, attempts);
        QFETCH(double, base);
        FixedRandom none(0), most(1);
        QCOMPARE(OutboxStore::retryDelay(attempts, none), base);
        QCOMPARE(OutboxStore::retryDelay(attempts, most), base * 1.25);
        for (int i = 0; i < 50; ++i) {
            const double d = OutboxStore::retryDelay(attempts);
            QVERIFY(d >= base && d <= base * 1.25);
        }
    }

    void forgottenAck_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("forgotten");
        QTest::newRow("true") << QByteArray(R"({"forgotten":true})") << true;
        QTest::newRow("false") << QByteArray(R"({"forgotten":false})") << false;
        QTest::newRow("string") << QByteArray(R"({"forgotten":"true"})") << false;
        QTest::newRow("missing") << QByteArray(R"({"id":1})") << false;
        QTest::newRow("array") << QByteArray(R"([true])") << false;
        QTest::newRow("not json") << QByteArray("forgotten") << false;
    }
    void forgottenAck() {
        QFETCH(QByteArray, body);
        QFETCH(bool, forgotten);
        QCOMPARE(OutboxStore::isForgottenAck(body), forgotten);
        QVERIFY(!OutboxStore::isForgottenAck(std::nullopt));
    }

    void oneUploadAtATimeSnapsFirst() {
        OutboxFixture f;
        f.start();
        const QString frame = f.spoolAndWait(OutboxFixture::frame());
        const QString a = f.spoolAndWait(OutboxFixture::snap("a"));
        const QString b = f.spoolAndWait(OutboxFixture::snap("b"));
        f.settle();
        QCOMPARE(f.uploader->pendingCount(), 0); // no uploader yet: everything waits

        f.store->setUploader(f.uploader);
        f.store->kick();
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        QCOMPARE(f.uploader->pending().id, a);
        QCOMPARE(f.uploader->pending().payload.parts[0].text, std::optional<QString>("a"));

        f.uploader->answer(UploadOutcome::success(false, QByteArray("{}")));
        QTRY_COMPARE(f.uploader->started().size(), 2);
        QCOMPARE(f.uploader->pending().id, b);
        f.uploader->answer(UploadOutcome::success(true, std::nullopt));
        QTRY_COMPARE(f.uploader->started().size(), 3);
        QCOMPARE(f.uploader->pending().id, frame);
        f.uploader->answer(UploadOutcome::success(false, QByteArray(R"({"forgotten":true})")));
        QTRY_COMPARE(f.store->snapshot().pendingCount, 0);
        QCOMPARE(f.uploader->maxConcurrent(), 1);

        QTRY_COMPARE(f.events.size(), size_t(3));
        QCOMPARE(f.events[0], (Event{Event::Uploaded{a, false, QByteArray("{}")}}));
        QCOMPARE(f.events[1], (Event{Event::Uploaded{b, true, std::nullopt}}));
        QCOMPARE(f.events[2], (Event{Event::FrameForgotten{frame}}));
        QCOMPARE(QDir(f.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    void permanentFailureQuarantinesSnapsAndDeletesFrames() {
        OutboxFixture f;
        f.start();
        f.store->setUploader(f.uploader);
        const QString snap = f.spoolAndWait(OutboxFixture::snap());
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        f.uploader->answer(UploadOutcome::permanent("HTTP 400: bad"));
        QTRY_COMPARE(f.events.size(), size_t(1));
        QCOMPARE(f.events[0], (Event{Event::Quarantined{snap, "HTTP 400: bad"}}));
        QVERIFY(QFileInfo::exists(f.root() + "/failed/" + snap + "/payload.json"));
        QCOMPARE(f.store->snapshot().lastError, std::optional<QString>("HTTP 400: bad"));

        const QString frame = f.spoolAndWait(OutboxFixture::frame());
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        f.uploader->answer(UploadOutcome::permanent("HTTP 413"));
        QTRY_COMPARE(f.events.size(), size_t(2));
        QCOMPARE(f.events[1], (Event{Event::FrameDropped{frame, "HTTP 413"}}));
        QVERIFY(!QFileInfo::exists(f.root() + "/" + frame));
        QVERIFY(!QFileInfo::exists(f.root() + "/failed/" + frame));
        QCOMPARE(f.store->snapshot().pendingCount, 0);

        // Success clears the last error.
        f.spoolAndWait(OutboxFixture::snap());
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        f.uploader->answer(UploadOutcome::success(false, std::nullopt));
        QTRY_VERIFY(!f.store->snapshot().lastError);
    }

    void transientFailuresRetryOnAGrowingJitteredDelay() {
        OutboxFixture f(3000, 0.5);
        f.start();
        f.store->setUploader(f.uploader);
        const QString a = f.spoolAndWait(OutboxFixture::snap("a"));
        QTRY_COMPARE(f.uploader->pendingCount(), 1);

        const QList<double> delays = {2.25, 4.5, 9, 18};
        for (int attempt = 1; attempt <= delays.size(); ++attempt) {
            const QDateTime before = f.time.now();
            f.uploader->answer(UploadOutcome::transient("timed out"));
            QTRY_COMPARE(f.time.pendingCount(), 1);
            QCOMPARE(f.time.pendingDelays().front(), delays[attempt - 1]);
            const auto item = f.store->snapshot().items.value(0);
            QCOMPARE(item.attempts, attempt);
            QCOMPARE(item.nextRetry,
                     std::optional<QDateTime>(before.addMSecs(delays[attempt - 1] * 1000)));
            QCOMPARE(f.uploader->pendingCount(), 0);

            f.time.advance(delays[attempt - 1] - 0.01);
            f.settle();
            QCOMPARE(f.uploader->pendingCount(), 0); // not before its time
            f.time.advance(0.01);
            QTRY_COMPARE(f.uploader->pendingCount(), 1);
        }
        f.settle();
        QCOMPARE(countEvents<Event::Buffered>(f.events), 1);
        QCOMPARE(f.events[0], (Event{Event::Buffered{a, "timed out"}}));
        QCOMPARE(f.store->snapshot().lastError, std::optional<QString>("timed out"));
    }

    void aWaitingSnapDoesNotHoldBackNewerOnes() {
        OutboxFixture f;
        f.start();
        f.store->setUploader(f.uploader);
        const QString older = f.spoolAndWait(OutboxFixture::snap("old"));
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        const QString newer = f.spoolAndWait(OutboxFixture::snap("new"));
        f.uploader->answer(UploadOutcome::transient("503"));
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        QCOMPARE(f.uploader->pending().id, newer);
        f.uploader->answer(UploadOutcome::success(false, std::nullopt));
        f.settle();
        QCOMPARE(f.uploader->pendingCount(), 0);
        QCOMPARE(f.store->snapshot().items.value(0).id, older);
    }

    void networkReturnEndsEveryWait() {
        OutboxFixture f;
        f.start();
        f.store->setUploader(f.uploader);
        QTRY_VERIFY(f.monitor && f.monitor->started());
        f.spoolAndWait(OutboxFixture::snap());
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        f.uploader->answer(UploadOutcome::transient("offline"));
        QTRY_VERIFY(f.store->snapshot().items.value(0).nextRetry.has_value());

        f.monitor->report(false);
        f.settle();
        QCOMPARE(f.uploader->pendingCount(), 0);
        f.monitor->report(true);
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        QVERIFY(!f.store->snapshot().items.value(0).nextRetry);
        QCOMPARE(f.store->snapshot().items.value(0).attempts, 1); // the backoff goes on from here

        // The old timer still fires later; it only ends whatever wait there is then.
        f.uploader->answer(UploadOutcome::transient("offline"));
        QTRY_COMPARE(f.time.pendingCount(), 2);
        f.time.advance(2);
        f.settle();
        QCOMPARE(f.uploader->pendingCount(), 1);
    }

    void frameCapSparesTheFrameInFlight() {
        OutboxFixture f(3);
        f.start();
        f.store->setUploader(f.uploader);
        const QString first = f.spoolAndWait(OutboxFixture::frame());
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        QStringList ids{first};
        for (int i = 0; i < 3; ++i)
            ids << f.spoolAndWait(OutboxFixture::frame());
        QCOMPARE(f.store->snapshot().frameCount, 3);
        QVERIFY(!QFileInfo::exists(f.root() + "/" + ids[1])); // the second oldest went
        for (const QString& id : {ids[0], ids[2], ids[3]})
            QVERIFY(QFileInfo::exists(f.root() + "/" + id));
        QVERIFY(f.events.empty());
    }

    void framesHeldAfterATransientFailure() {
        OutboxFixture f;
        f.start();
        f.store->setUploader(f.uploader);
        const QString frame = f.spoolAndWait(OutboxFixture::frame());
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        const QString second = f.spoolAndWait(OutboxFixture::frame());
        f.uploader->answer(UploadOutcome::transient("503"));
        f.settle();
        QCOMPARE(f.uploader->pendingCount(), 0); // the other frame is held too

        const QString snap = f.spoolAndWait(OutboxFixture::snap()); // snaps still go
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        QCOMPARE(f.uploader->pending().id, snap);
        f.uploader->answer(UploadOutcome::success(false, std::nullopt));
        f.settle();
        QCOMPARE(f.uploader->pendingCount(), 0);

        // Its timer ends the hold; it is the oldest frame, so it goes again first.
        f.time.advance(2);
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        QCOMPARE(f.uploader->pending().id, frame);
        f.uploader->answer(UploadOutcome::success(false, std::nullopt));
        QTRY_COMPARE(f.uploader->started().size(), 4);
        QCOMPARE(f.uploader->pending().id, second);
        f.settle();
        QCOMPARE(countEvents<Event::Buffered>(f.events), 0);
    }

    void pauseCounterNests() {
        OutboxFixture f;
        f.start();
        f.spoolAndWait(OutboxFixture::frame());
        f.store->setUploader(f.uploader);
        f.store->pauseFrames();
        f.store->pauseFrames();
        f.store->kick();
        f.store->resumeFrames();
        f.settle();
        QCOMPARE(f.uploader->pendingCount(), 0);
        f.store->resumeFrames();
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        f.uploader->answer(UploadOutcome::success(false, std::nullopt));
        f.store->resumeFrames(); // stays at zero
        f.spoolAndWait(OutboxFixture::frame());
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
    }

    void dropFramesByWindow() {
        OutboxFixture f;
        f.start();
        const QDateTime t0 = f.time.now();
        const QString early = f.spoolAndWait(OutboxFixture::frame());
        f.time.advance(60);
        const QString middle = f.spoolAndWait(OutboxFixture::frame());
        f.time.advance(60);
        const QString late = f.spoolAndWait(OutboxFixture::frame());
        f.spoolAndWait(OutboxFixture::snap());

        int count = -1;
        f.store->dropFrames(t0.addSecs(60), t0.addSecs(60), [&](int n) { count = n; });
        QTRY_COMPARE(count, 1);
        QVERIFY(!QFileInfo::exists(f.root() + "/" + middle));
        count = -1;
        const int changes = f.changes;
        f.store->dropFrames(t0.addSecs(1000), t0.addSecs(2000), [&](int n) { count = n; });
        QTRY_COMPARE(count, 0);
        QTRY_VERIFY(f.changes > changes); // published either way
        const auto s = f.store->snapshot();
        QCOMPARE(s.frameCount, 2);
        QCOMPARE(s.items.size(), 1);
        Q_UNUSED(early);
        Q_UNUSED(late);
    }

    void dropFramesByOwnerSparesTheOneInFlight() {
        OutboxFixture f;
        f.start();
        f.store->setUploader(f.uploader);
        const QString inFlight = f.spoolAndWait(OutboxFixture::frame("o#1"));
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        const QString mine = f.spoolAndWait(OutboxFixture::frame("o#1"));
        f.spoolAndWait(OutboxFixture::frame("o#2"));
        f.spoolAndWait(OutboxFixture::frame(std::nullopt));

        int count = -1;
        f.store->dropFrames(QStringLiteral("o#1"), [&](int n) { count = n; });
        QTRY_COMPARE(count, 2);
        QCOMPARE(f.store->snapshot().frameCount, 2);
        f.store->dropFrames(std::nullopt, [&](int n) { count = n; });
        QTRY_COMPARE(count, 1);
        QCOMPARE(f.store->snapshot().frameCount, 1); // the frame in flight stays
        QVERIFY(QFileInfo::exists(f.root() + "/" + inFlight));
        QVERIFY(!QFileInfo::exists(f.root() + "/" + mine));
    }

    void framesOnlyGoUpForTheirOwner() {
        OutboxFixture f;
        f.setIdentity(RewindIdentity::signedOut());
        f.start();
        f.store->setUploader(f.uploader);
        const QString mine = f.spoolAndWait(OutboxFixture::frame("o#1"));
        const QString theirs = f.spoolAndWait(OutboxFixture::frame("o#2"));
        const QString nobody = f.spoolAndWait(OutboxFixture::frame(std::nullopt));
        f.settle();
        QCOMPARE(f.uploader->pendingCount(), 0); // signed out: nothing goes, nothing is deleted
        QCOMPARE(f.store->snapshot().frameCount, 3);

        f.setIdentity(RewindIdentity::unknown());
        f.store->kick();
        f.settle();
        QCOMPARE(f.uploader->pendingCount(), 0);
        QCOMPARE(f.store->snapshot().frameCount, 3);

        f.setIdentity(RewindIdentity::owner("o#2"));
        f.store->kick();
        QTRY_COMPARE(f.uploader->pendingCount(), 1);
        QCOMPARE(f.uploader->pending().id, theirs);
        QCOMPARE(f.store->snapshot().frameCount, 1); // the others went, silently
        QVERIFY(!QFileInfo::exists(f.root() + "/" + mine));
        QVERIFY(!QFileInfo::exists(f.root() + "/" + nobody));
        f.settle();
        QVERIFY(f.events.empty());
    }
};

QTEST_GUILESS_MAIN(TestOutboxScheduling)
#include "TestOutboxScheduling.moc"
