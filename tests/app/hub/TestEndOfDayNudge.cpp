// The end-of-day nudge through the notifier's daily schedule, on virtual time.

#include "app/shell/Notifier.h"
#include "app/shell/NudgeScheduler.h"
#include "core/base/Defaults.h"
#include "support/RecordingNotifications.h"
#include "support/VirtualTime.h"

#include <QTemporaryDir>
#include <QTest>

using namespace razu;
using namespace razu::test;

namespace {

// 13:00 on the clock of a zone an hour east of UTC.
const QDateTime start(QDate(2026, 5, 28), QTime(12, 0), Qt::UTC);

struct Nudge {
    Nudge()
        : defaults(dir.filePath("defaults.conf"))
        , notifier(std::make_shared<Notifier>(
              Notifier::Dependencies{notes, &time, &time, QTimeZone(3600)}))
        , scheduler([this] { return entries; }, defaults,
                    {[this](const QString& identifier, const QString& title, const QString& body,
                            int hour, int minute, const QMap<QString, QString>& userInfo) {
                         ++scheduled;
                         notifier->scheduleDaily(identifier, title, body, hour, minute, userInfo);
                     },
                     [this](const QString& identifier) {
                         ++cancelled;
                         notifier->cancelDaily(identifier);
                     }}) {}

    // Moves the clock to the instant and answers how many nudges it showed on the way.
    qsizetype runUntil(const QDateTime& when) {
        const qsizetype before = notes->posted.size();
        time.advance(time.now().msecsTo(when) / 1000.0);
        return notes->posted.size() - before;
    }

    QTemporaryDir dir;
    Defaults defaults;
    VirtualTime time{start};
    std::shared_ptr<RecordingNotifications> notes = std::make_shared<RecordingNotifications>();
    std::shared_ptr<Notifier> notifier;
    qint64 entries = 0;
    int scheduled = 0;
    int cancelled = 0;
    NudgeScheduler scheduler;
};

QDateTime utc(int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, 5, day), QTime(hour, minute, second), Qt::UTC);
}

} // namespace

class TestEndOfDayNudge : public QObject {
    Q_OBJECT
private slots:
    void oneNudgeADayAtTheChosenTime() {
        Nudge n;
        n.scheduler.start();
        QCOMPARE(n.scheduled, 1);
        QCOMPARE(n.runUntil(utc(28, 16, 59, 59)), 0);
        QCOMPARE(n.runUntil(utc(28, 17, 1)), 1); // 18:00 on the zone's clock
        const platform::Notification& shown = n.notes->posted.last();
        QCOMPARE(shown.title, QStringLiteral("Brisquel"));
        QCOMPARE(shown.body, QStringLiteral("nothing captured today \u00b7 write a line?"));
        QCOMPARE(shown.userInfo, (QMap<QString, QString>{{"action", "hud"}}));
        QCOMPARE(n.runUntil(utc(29, 16, 59)), 0);
        QCOMPARE(n.runUntil(utc(29, 17, 1)), 1);

        // Refreshes that change nothing hand nothing over; a new count replaces the nudge.
        n.scheduler.refresh();
        n.scheduler.refresh();
        QCOMPARE(n.scheduled, 1);
        n.entries = 3;
        n.scheduler.refresh();
        QCOMPARE(n.scheduled, 2);
        QCOMPARE(n.runUntil(utc(30, 17, 1)), 1);
        QCOMPARE(n.notes->posted.last().body,
                 QStringLiteral("3 entries today \u00b7 write a closing note?"));
    }

    void aNewTimeMovesIt() {
        Nudge n;
        n.scheduler.start();
        n.defaults.set("nudgeHour", 19);
        n.defaults.set("nudgeMinute", 30);
        // Each change reaches the scheduler; both read the new time, handed over once.
        QTRY_COMPARE(n.scheduled, 2);
        QTest::qWait(50);
        QCOMPARE(n.scheduled, 2);
        QCOMPARE(n.runUntil(utc(28, 18, 29)), 0);
        QCOMPARE(n.runUntil(utc(28, 18, 31)), 1);
        // A change elsewhere in the defaults hands nothing over.
        n.defaults.set("toastSeconds", 4);
        QTest::qWait(50);
        QCOMPARE(n.scheduled, 2);
    }

    void switchedOffIsWithdrawn() {
        Nudge n;
        n.scheduler.start();
        n.defaults.set("nudgeEnabled", false);
        QTRY_COMPARE(n.cancelled, 1);
        QCOMPARE(n.runUntil(utc(30, 18, 0)), 0);

        n.defaults.set("nudgeEnabled", true);
        QTRY_COMPARE(n.scheduled, 2); // anew, with the same time and count
        QCOMPARE(n.runUntil(utc(31, 17, 1)), 1);
    }
};

QTEST_MAIN(TestEndOfDayNudge)
#include "TestEndOfDayNudge.moc"
