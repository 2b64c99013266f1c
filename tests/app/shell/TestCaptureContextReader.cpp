// The capture context reader over fake screen look-ups and a fake calendar store on virtual
// time: the application and window in front, and the calendar event in progress with its
// one-minute cache, its bounded wait, the look-up that outlives a caller who stopped
// waiting, and the opted-in context.

#include "app/shell/CaptureContextReader.h"
#include "core/base/Defaults.h"
#include "support/FakeCaptureFacilities.h"
#include "support/TempHome.h"
#include "support/VirtualTime.h"

#include <QTest>

#include <future>

using namespace razu;
using test::FakeCalendarStore;
using test::FakeScreenLookups;
using Title = std::optional<QString>;
using OptContext = std::optional<CaptureContext>;

Q_DECLARE_METATYPE(OptContext)

class TestCaptureContextReader : public QObject {
    Q_OBJECT
private slots:
    void init() {
        time_ = std::make_unique<test::VirtualTime>();
        store_ = std::make_shared<FakeCalendarStore>();
        lookups_ = std::make_shared<FakeScreenLookups>();
        lookups_->set({QStringLiteral("Xmessage"), QStringLiteral("Quarterly plan"), std::nullopt});
        standup(QStringLiteral("Standup"));
        reader_ = std::make_unique<CaptureContextReader>(
            CaptureContextReader::Dependencies{lookups_, store_, time_.get()});
    }
    void cleanup() {
        store_->setOpen(true);
        reader_.reset();
    }

    void installsOnceAndReadsTheFront() {
        reader_->install();
        reader_->install();
        QCOMPARE(lookups_->installs.load(), 1);
        QCOMPARE(reader_->appWindow(),
                 (CaptureContext{QStringLiteral("Xmessage"), QStringLiteral("Quarterly plan"),
                                 std::nullopt}));
        CaptureContextReader blind({nullptr, nullptr, time_.get()});
        blind.install();
        QCOMPARE(blind.appWindow(), CaptureContext{});
        QCOMPARE(blind.currentEventTitle(1), Title());
    }

    void aLookupNotWaitedForServesTheNextCapture() {
        const QDateTime asked = time_->now();
        QCOMPARE(reader_->currentEventTitle(0), Title());
        QVERIFY(store_->waitForCalls(1));
        time_->advance(5);
        QTRY_COMPARE(reader_->currentEventTitle(0), Title(QStringLiteral("Standup")));
        QCOMPARE(store_->callCount(), 1);
        // One second of the calendar, from the moment of the look-up.
        QCOMPARE(store_->asked.first().first, asked);
        QCOMPARE(store_->asked.first().second, asked.addSecs(1));
    }

    void theCacheLastsAMinuteEmptyAnswersIncluded() {
        QCOMPARE(reader_->currentEventTitle(2), Title(QStringLiteral("Standup")));
        time_->advance(59);
        QCOMPARE(reader_->currentEventTitle(2), Title(QStringLiteral("Standup")));
        QCOMPARE(store_->callCount(), 1);

        store_->setEvents({});
        time_->advance(2);
        QCOMPARE(reader_->currentEventTitle(2), Title());
        QCOMPARE(store_->callCount(), 2);
        time_->advance(30);
        QCOMPARE(reader_->currentEventTitle(2), Title());
        QCOMPARE(store_->callCount(), 2);

        // A clock set back makes the answer look younger, not older.
        time_->setNow(time_->now().addSecs(-3600));
        QCOMPARE(reader_->currentEventTitle(2), Title());
        QCOMPARE(store_->callCount(), 2);
    }

    void aCallerWhoStopsWaitingLeavesTheLookupToFinish() {
        store_->setOpen(false);
        {
            // Gives up while the store still thinks; its answer holder goes out of scope here.
            QCOMPARE(reader_->currentEventTitle(0.05), Title());
        }
        QVERIFY(store_->waitForCalls(1));
        store_->setOpen(true);
        QTRY_COMPARE(reader_->currentEventTitle(0), Title(QStringLiteral("Standup")));
        QCOMPARE(store_->callCount(), 1);
    }

    void aSecondCallerDuringALookupGetsTheLastAnswerAtOnce() {
        QCOMPARE(reader_->currentEventTitle(2), Title(QStringLiteral("Standup")));
        time_->advance(61);
        standup(QStringLiteral("Retro"));
        store_->setOpen(false);
        QCOMPARE(reader_->currentEventTitle(0), Title());
        QVERIFY(store_->waitForCalls(2));
        // Not a second look-up, and no waiting for the first: the previous answer.
        QCOMPARE(reader_->currentEventTitle(30), Title(QStringLiteral("Standup")));
        QCOMPARE(store_->callCount(), 2);
        store_->setOpen(true);
        QTRY_COMPARE(reader_->currentEventTitle(0), Title(QStringLiteral("Retro")));
    }

    void theEndStopsALookupInProgress() {
        store_->setOpen(false);
        QCOMPARE(reader_->currentEventTitle(0), Title());
        QVERIFY(store_->waitForCalls(1));
        reader_.reset();
        QVERIFY(store_->wasShutDown());
    }

    void optedIn_data() {
        QTest::addColumn<bool>("optedIn");
        QTest::addColumn<bool>("onMainThread");
        QTest::addColumn<std::optional<CaptureContext>>("expected");
        const CaptureContext front{QStringLiteral("Xmessage"), QStringLiteral("Quarterly plan"),
                                   std::nullopt};
        CaptureContext withEvent = front;
        withEvent.event = QStringLiteral("Standup");
        QTest::newRow("off, main thread") << false << true << std::optional<CaptureContext>();
        QTest::newRow("off, elsewhere") << false << false << std::optional<CaptureContext>();
        // The main thread takes only what the cache holds, and starts a look-up.
        QTest::newRow("on, main thread") << true << true << std::optional(front);
        QTest::newRow("on, elsewhere: waits for the look-up")
            << true << false << std::optional(withEvent);
    }
    void optedIn() {
        QFETCH(bool, optedIn);
        QFETCH(bool, onMainThread);
        QFETCH(std::optional<CaptureContext>, expected);
        test::TempHome home;
        Defaults defaults(home.filePath(QStringLiteral("defaults.conf")));
        if (optedIn) defaults.set(QStringLiteral("captureCalendarEvent"), true);
        // On the main thread the look-up must not be over before the second question.
        if (onMainThread) store_->setOpen(false);

        const auto ask = [&] {
            return std::pair(reader_->optInContext(defaults), reader_->optedInEvent(defaults));
        };
        const auto [context, event] =
            onMainThread ? ask() : std::async(std::launch::async, ask).get();
        QCOMPARE(context, expected);
        QCOMPARE(event, expected ? expected->event : std::nullopt);
        if (!optedIn)
            QCOMPARE(store_->callCount(), 0);
        else
            QVERIFY(store_->waitForCalls(1));
    }

private:
    void standup(const QString& title) {
        const QDateTime now = time_->now();
        store_->setEvents(
            {CalendarEvent{title, now.addSecs(-600), now.addSecs(3600)},
             CalendarEvent{QStringLiteral("Ended"), now.addSecs(-7200), now.addSecs(-3600)}});
    }

    std::unique_ptr<test::VirtualTime> time_;
    std::shared_ptr<FakeCalendarStore> store_;
    std::shared_ptr<FakeScreenLookups> lookups_;
    std::unique_ptr<CaptureContextReader> reader_;
};

QTEST_GUILESS_MAIN(TestCaptureContextReader)
#include "TestCaptureContextReader.moc"
