// The calendar store against a real Evolution Data Server on a session bus of the test's own
// (the bus starts the source registry and the calendar factory as the desktop's would, and
// nothing else the machine has installed),
// with calendars written as files before it starts: the occurrences now in progress of
// every enabled calendar, recurring events included, and nothing from a disabled calendar
// or an event that has ended. Without a calendar store on the bus, or without a bus, there
// are no events, quietly. Each case runs in a child process, since a process keeps the
// first session bus it connects to.

#include "core/shell/CalendarEvent.h"
#include "platform/linux/EdsCalendarStore.h"
#include "support/ChildScenario.h"
#include "support/PrivateBus.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <iostream>
#include <memory>

using namespace razu;

namespace {

const char* const registry = "/usr/libexec/evolution-source-registry";

QString icsTime(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc())
        .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

struct Event {
    const char* title;
    qint64 start;
    qint64 end;
    const char* rule = nullptr;
};

void writeCalendar(const QString& dataHome, const QString& uid, qint64 now,
                   const QList<Event>& events) {
    const QString dir = dataHome + QStringLiteral("/evolution/calendar/") + uid;
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/calendar.ics"));
    file.open(QIODevice::WriteOnly);
    QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n");
    int n = 0;
    for (const Event& e : events) {
        text +=
            QStringLiteral("BEGIN:VEVENT\r\nUID:%1-%2@test\r\nDTSTAMP:%3\r\nDTSTART:%4\r\n"
                           "DTEND:%5\r\nSUMMARY:%6\r\n")
                .arg(uid)
                .arg(++n)
                .arg(icsTime(now), icsTime(e.start), icsTime(e.end), QString::fromUtf8(e.title));
        if (e.rule) text += QStringLiteral("RRULE:") + QString::fromUtf8(e.rule) + "\r\n";
        text += QStringLiteral("END:VEVENT\r\n");
    }
    text += QStringLiteral("END:VCALENDAR\r\n");
    file.write(text.toUtf8());
}

void writeSource(const QString& configHome, const QString& uid, bool enabled) {
    const QString dir = configHome + QStringLiteral("/evolution/sources");
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + uid + QStringLiteral(".source"));
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("[Data Source]\nDisplayName=%1\nEnabled=%2\nParent=local-stub\n\n"
                              "[Calendar]\nBackendName=local\n")
                   .arg(uid, enabled ? QStringLiteral("true") : QStringLiteral("false"))
                   .toUtf8());
}

// In the child: the events of [now, now + 1 s] as "title<TAB>start<TAB>end" lines.
int listEvents(const QStringList& arguments) {
    const QDateTime now =
        QDateTime::fromSecsSinceEpoch(arguments.value(0).toLongLong(), QTimeZone::utc());
    platform::EdsCalendarStore store;
    if (arguments.value(1) == u"shut-down") store.shutdown();
    const int rounds = arguments.value(1) == u"repeat" ? 10 : 1;
    for (int i = 1; i < rounds; ++i)
        store.events(now, now.addSecs(1));
    const QList<CalendarEvent> events = store.events(now, now.addSecs(1));
    for (const CalendarEvent& event : events)
        std::cout << event.title.value_or(QStringLiteral("<none>")).toStdString() << '\t'
                  << event.start.toSecsSinceEpoch() << '\t' << event.end.toSecsSinceEpoch() << '\n';
    std::cout << "end\n";
    return 0;
}

struct Listed {
    QStringList titles;
    QList<CalendarEvent> events;
    test::ChildOutcome outcome;
};

// The calendar library leaves a little memory behind for every registry connected; under
// LeakSanitizer that is set aside (and counted, see leftBehind), with full stacks so that
// the library's own frames are seen.
QString suppressions() {
    static const QString path = [] {
        const QString file = QDir::temp().filePath(
            QStringLiteral("eds-calendar-lsan-%1.supp").arg(QCoreApplication::applicationPid()));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write("leak:e_dbus_object_manager_client_new_for_bus_sync\n");
        return file;
    }();
    return path;
}

// Under LeakSanitizer, how many allocations the registry left behind; -1 otherwise.
int leftBehind(const QByteArray& err) {
    for (const QByteArray& line : err.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 3 && words[2] == "e_dbus_object_manager_client_new_for_bus_sync")
            return words[0].toInt();
    }
    return -1;
}

// Runs the child with the session bus address given (empty: none at all).
Listed listIn(const QByteArray& busAddress, qint64 now, const QString& mode = {}) {
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldAsan = qgetenv("ASAN_OPTIONS");
    const QByteArray oldLsan = qgetenv("LSAN_OPTIONS");
    qputenv("ASAN_OPTIONS", oldAsan + (oldAsan.isEmpty() ? "" : ":") + "fast_unwind_on_malloc=0");
    qputenv("LSAN_OPTIONS", oldLsan + (oldLsan.isEmpty() ? "" : ":") + "print_suppressions=1:" +
                                "suppressions=" + suppressions().toUtf8());
    QTemporaryDir emptyRuntime;
    if (busAddress.isEmpty()) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", emptyRuntime.path().toUtf8());
    } else {
        qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress);
    }
    Listed listed;
    listed.outcome =
        test::runChildScenario(QStringLiteral("events"), {QString::number(now), mode}, 60000);
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("ASAN_OPTIONS", oldAsan);
    qputenv("LSAN_OPTIONS", oldLsan);
    for (const QByteArray& line : listed.outcome.out.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3) continue;
        listed.titles.append(QString::fromUtf8(fields[0]));
        listed.events.append(
            CalendarEvent{QString::fromUtf8(fields[0]),
                          QDateTime::fromSecsSinceEpoch(fields[1].toLongLong(), QTimeZone::utc()),
                          QDateTime::fromSecsSinceEpoch(fields[2].toLongLong(), QTimeZone::utc())});
    }
    return listed;
}

} // namespace

class TestEdsCalendarStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(QString::fromLatin1(registry)),
                 "evolution-data-server is installed (scripts/setup)");
        now_ = QDateTime::currentSecsSinceEpoch();
        const QString data = home_.filePath(QStringLiteral(".local/share"));
        const QString config = home_.filePath(QStringLiteral(".config"));
        // The built-in personal calendar; a second enabled one; a disabled one.
        writeCalendar(data, QStringLiteral("system"), now_,
                      {{"Standup", now_ - 1800, now_ + 1800},
                       {"Ended", now_ - 7200, now_ - 3600},
                       {"Daily sync", now_ - 86400 - 600, now_ - 86400 + 600, "FREQ=DAILY"},
                       {"Later", now_ + 3600, now_ + 7200}});
        writeSource(config, QStringLiteral("work"), true);
        writeCalendar(data, QStringLiteral("work"), now_,
                      {{"Design review", now_ - 300, now_ + 300}});
        writeSource(config, QStringLiteral("hidden"), false);
        writeCalendar(data, QStringLiteral("hidden"), now_, {{"Hidden", now_ - 60, now_ + 60}});

        // A bus that starts the store's services (the source registry, the calendar
        // factory) on demand inside this home.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral(".cache")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        bus_ = std::make_unique<test::PrivateBus>(
            QStringList{QStringLiteral("org.gnome.evolution.dataserver.Sources5"),
                        QStringLiteral("org.gnome.evolution.dataserver.Calendar8")},
            env);
        QVERIFY2(bus_->isRunning(), qPrintable(bus_->error()));
        address_ = bus_->address().toUtf8();
    }
    void cleanupTestCase() {
        QFile::remove(suppressions());
        // The store's services leave when their bus goes.
        bus_.reset();
    }

    void everyEnabledCalendarsEventsInProgress() {
        const Listed listed = listIn(address_, now_);
        QVERIFY2(listed.outcome.ended && listed.outcome.exitCode == 0, listed.outcome.err);
        QVERIFY2(listed.outcome.out.endsWith("end\n"), listed.outcome.out);
        QStringList titles = listed.titles;
        titles.sort();
        QCOMPARE(titles, (QStringList{QStringLiteral("Daily sync"), QStringLiteral("Design review"),
                                      QStringLiteral("Standup")}));
        // Today's occurrence of the daily event.
        for (const CalendarEvent& event : listed.events)
            if (event.title == u"Daily sync") QCOMPARE(event.start.toSecsSinceEpoch(), now_ - 600);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(now_, QTimeZone::utc());
        QCOMPARE(CalendarEvents::currentTitle(listed.events, now),
                 std::optional<QString>(QStringLiteral("Design review")));

        // An hour later only the evening's event of the personal calendar is on.
        const Listed later = listIn(address_, now_ + 3700);
        QCOMPARE(later.titles, QStringList{QStringLiteral("Later")});
    }

    void repeatedLookUpsKeepOneRegistry() {
        const Listed once = listIn(address_, now_);
        const Listed repeated = listIn(address_, now_, QStringLiteral("repeat"));
        QVERIFY2(repeated.outcome.ended && repeated.outcome.exitCode == 0, repeated.outcome.err);
        QCOMPARE(repeated.titles.size(), 3);
        // Only under LeakSanitizer: ten look-ups leave no more behind than one.
        QCOMPARE(leftBehind(repeated.outcome.err), leftBehind(once.outcome.err));
    }

    void aShutDownStoreGivesNothing() {
        const Listed listed = listIn(address_, now_, QStringLiteral("shut-down"));
        QVERIFY(listed.outcome.out.endsWith("end\n"));
        QCOMPARE(listed.titles, QStringList());
    }

    void noStoreOnTheBusGivesNothingQuietly() {
        test::PrivateBus empty; // activates nothing
        QVERIFY2(empty.isRunning(), qPrintable(empty.error()));
        const Listed listed = listIn(empty.address().toUtf8(), now_);
        QVERIFY2(listed.outcome.ended && listed.outcome.exitCode == 0, listed.outcome.err);
        QCOMPARE(listed.titles, QStringList());
    }

    void noBusGivesNothing() {
        const Listed listed = listIn({}, now_);
        QVERIFY2(listed.outcome.ended && listed.outcome.exitCode == 0, listed.outcome.err);
        QCOMPARE(listed.titles, QStringList());
    }

private:
    QTemporaryDir home_;
    std::unique_ptr<test::PrivateBus> bus_;
    QByteArray address_;
    qint64 now_ = 0;
};

int main(int argc, char** argv) {
    if (test::isChildScenario(argc, argv)) {
        QStringList arguments;
        for (int i = 3; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        return listEvents(arguments);
    }
    QCoreApplication app(argc, argv);
    TestEdsCalendarStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestEdsCalendarStore.moc"
