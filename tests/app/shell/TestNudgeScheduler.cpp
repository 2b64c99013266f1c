#include "app/shell/NudgeScheduler.h"
#include "core/base/Defaults.h"

#include <QTemporaryDir>
#include <QTest>

using namespace razu;

namespace {

struct Scheduled {
    QString identifier, title, body;
    int hour, minute;
    QMap<QString, QString> userInfo;
};

struct Fixture {
    Fixture()
        : defaults(dir.filePath("defaults.conf"))
        , scheduler([this] { return entries; }, defaults,
                    {[this](const QString& identifier, const QString& title, const QString& body,
                            int hour, int minute, const QMap<QString, QString>& userInfo) {
                         scheduled.push_back({identifier, title, body, hour, minute, userInfo});
                     },
                     [this](const QString& identifier) { cancelled.push_back(identifier); }}) {}

    QTemporaryDir dir;
    Defaults defaults;
    qint64 entries = 0;
    std::vector<Scheduled> scheduled;
    QStringList cancelled;
    NudgeScheduler scheduler;
};

} // namespace

class TestNudgeScheduler : public QObject {
    Q_OBJECT
private slots:
    void readsTheSettings_data() {
        QTest::addColumn<QVariant>("hour");
        QTest::addColumn<QVariant>("minute");
        QTest::addColumn<int>("wantHour");
        QTest::addColumn<int>("wantMinute");
        QTest::newRow("absent") << QVariant() << QVariant() << 18 << 0;
        QTest::newRow("set") << QVariant(7) << QVariant(45) << 7 << 45;
        QTest::newRow("too late") << QVariant(25) << QVariant(75) << 23 << 59;
        QTest::newRow("negative") << QVariant(-3) << QVariant(-1) << 0 << 0;
        QTest::newRow("fraction") << QVariant(9.9) << QVariant(30.5) << 9 << 30;
        QTest::newRow("not a number") << QVariant("soon") << QVariant() << 0 << 0;
    }
    void readsTheSettings() {
        QFETCH(QVariant, hour);
        QFETCH(QVariant, minute);
        QFETCH(int, wantHour);
        QFETCH(int, wantMinute);
        Fixture f;
        if (hour.isValid()) f.defaults.set("nudgeHour", hour);
        if (minute.isValid()) f.defaults.set("nudgeMinute", minute);
        QCOMPARE(NudgeScheduler::schedule(f.defaults), (NudgeSchedule{wantHour, wantMinute}));
    }

    void schedulesOnlyWhatChanged() {
        Fixture f;
        f.scheduler.start();
        QCOMPARE(f.scheduled.size(), size_t(1));
        const Scheduled& first = f.scheduled.front();
        QCOMPARE(first.identifier, QStringLiteral("brisquel.razu.nudge"));
        QCOMPARE(first.title, QStringLiteral("Brisquel"));
        QCOMPARE(first.body, QStringLiteral("nothing captured today \u00b7 write a line?"));
        QCOMPARE(first.hour, 18);
        QCOMPARE(first.minute, 0);
        QCOMPARE(first.userInfo, (QMap<QString, QString>{{"action", "hud"}}));

        f.scheduler.refresh();
        QCOMPARE(f.scheduled.size(), size_t(1));

        f.entries = 1;
        f.scheduler.refresh();
        QCOMPARE(f.scheduled.size(), size_t(2));
        QCOMPARE(f.scheduled.back().body,
                 QStringLiteral("1 entry today \u00b7 write a closing note?"));

        // A settings change reaches the scheduler by itself.
        f.defaults.set("nudgeHour", 20);
        QTRY_COMPARE(f.scheduled.size(), size_t(3));
        QCOMPARE(f.scheduled.back().hour, 20);
    }

    void switchingOffCancelsAndForgets() {
        Fixture f;
        f.scheduler.start();
        f.defaults.set("nudgeEnabled", false);
        QTRY_COMPARE(f.cancelled, QStringList{"brisquel.razu.nudge"});
        f.scheduler.refresh();
        QCOMPARE(f.cancelled.size(), 2); // every refresh while off
        f.defaults.set("nudgeEnabled", true);
        // Same time and count as before, yet scheduled anew.
        QTRY_COMPARE(f.scheduled.size(), size_t(2));
    }
};

QTEST_MAIN(TestNudgeScheduler)
#include "TestNudgeScheduler.moc"
