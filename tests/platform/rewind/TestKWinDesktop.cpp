// KWin's window list as the program reads it, against a KWin of the test's own on a private
// bus (the process's session bus: set before the program's first reading): it reads the
// script it is handed at the path given, the way KWin does when asked to run it, and reports
// as the script says, then answers. Alongside, it plays another program of the user that
// reads the script or watches the bus and answers with a list of its own, without KeePassXC,
// or that rewrites the script through /proc. The program's list is taken only when it is the
// one report for the reading's word, which travels in no call on the bus; whatever else comes,
// no forged list is ever taken, and KWin never reads a script another program changed.

#include "platform/linux/KWinDesktop.h"
#include "platform/linux/ProcessFacts.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

using namespace razu;

namespace {

// What happens besides KWin's own report.
enum class Play {
    honest,      // only KWin's report
    silent,      // the script never reports
    twice,       // a script of another program, run beside it, reports the word first
    early,       // another program reads the script as it is loaded and reports at once
    otherWord,   // a report with another word comes first
    intruder,    // another program calls Report itself with the word, first
    errorReport, // the script fails and says why
    rewrite,     // another program opens the script through /proc as it is loaded and
                 // tries to write to it, map it writable or cut it short
    stallUnload, // KWin answers unloadScript only once `stalled` is cleared
};

// A change of the script's first bytes, of the same length.
const QByteArray patch = QByteArrayLiteral("/*patched*/");

// Tries every way of changing the memory behind an open descriptor; whether any did.
bool tryToChange(int fd) {
    bool changed = ::pwrite(fd, patch.constData(), std::size_t(patch.size()), 0) == patch.size();
    if (void* map =
            ::mmap(nullptr, std::size_t(patch.size()), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        map != MAP_FAILED) {
        std::memcpy(map, patch.constData(), std::size_t(patch.size()));
        ::munmap(map, std::size_t(patch.size()));
        changed = true;
    }
    return ::ftruncate(fd, 1) == 0 || changed;
}

QString listWith(const QString& title) {
    const QJsonObject window{{"id", "{00000000-0000-0000-0000-000000000001}"},
                             {"stacking", 1},
                             {"pid", 4242},
                             {"desktopFile", "notes"},
                             {"title", title},
                             {"frame", QJsonArray{0, 0, 800, 600}},
                             {"buffer", QJsonArray{0, 0, 800, 600}},
                             {"x11", 0},
                             {"active", true}};
    const QJsonObject screen{{"name", "Virtual-1"}, {"rect", QJsonArray{0, 0, 1920, 1080}}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"windows", QJsonArray{window}},
                                                       {"screens", QJsonArray{screen}},
                                                       {"focusedScreen", 0}})
                                 .toJson(QJsonDocument::Compact));
}

const QString genuine = QStringLiteral("notes of the day");
const QString forged = QStringLiteral("forged list");

// The service and the word a script reports with; empty when it does not say.
std::pair<QString, QString> addressOf(const QByteArray& script) {
    static const QRegularExpression pattern(
        QString::fromLatin1(R"re(var service = "([^"]*)", word = "([^"]*)")re"));
    const QRegularExpressionMatch m = pattern.match(QString::fromUtf8(script));
    return {m.captured(1), m.captured(2)};
}

// KWin's scripting interface (org.kde.kwin.Scripting at /Scripting, org.kde.kwin.Script at
// /Scripting/Script<n>), on a thread of its own.
class FakeKWin : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    std::mutex lock;
    Play play = Play::honest;
    QString intruder; // the other program's connection
    // Every call (member, object and arguments) and the text of the scripts read.
    QList<QStringList> calls;
    QList<QByteArray> texts;
    QList<QString> paths;
    bool rewritten = false; // another program changed a script through /proc
    std::atomic<bool> stalled = false;
    // Plugins unloaded meanwhile by someone else: unloadScript finds none of that name.
    QStringList gone;

public slots:
    Q_SCRIPTABLE int loadScript(const QString& path, const QString& plugin) {
        note();
        std::lock_guard guard(lock);
        paths << path;
        const int id = int(paths.size()) - 1;
        connection().registerObject(QStringLiteral("/Scripting/Script%1").arg(id),
                                    QStringLiteral("org.kde.kwin.Script"), this,
                                    QDBusConnection::ExportScriptableSlots);
        if (play == Play::early) {
            // Read as soon as its path is seen, answered before KWin has run it.
            const auto [service, word] = addressOf(read(path));
            report(connection(), service, word, forged);
        }
        if (play == Play::rewrite) {
            const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                rewritten = tryToChange(fd) || rewritten;
                ::close(fd);
            }
        }
        Q_UNUSED(plugin);
        return id;
    }

    Q_SCRIPTABLE bool unloadScript(const QString& plugin) {
        note();
        for (int i = 0; i < 2000 && stalled; ++i)
            QThread::msleep(5);
        std::lock_guard guard(lock);
        return !gone.contains(plugin);
    }

    Q_SCRIPTABLE bool isScriptLoaded(const QString& plugin) {
        note();
        std::lock_guard guard(lock);
        return !gone.contains(plugin);
    }

    Q_SCRIPTABLE void run() {
        note();
        std::lock_guard guard(lock);
        const int id = message().path().section(QStringLiteral("/Script"), -1).toInt();
        const QByteArray text = read(paths.value(id));
        texts << text;
        const auto [service, word] = addressOf(text);
        switch (play) {
        case Play::silent:
            return;
        case Play::twice:
            report(connection(), service, word, forged);
            break;
        case Play::otherWord:
            report(connection(), service, QStringLiteral("00000000000000000000000000000000"),
                   forged);
            break;
        case Play::intruder: {
            // Waits for the program's answer, so it is there before KWin's report.
            QDBusMessage call = reportCall(service, word, forged);
            QDBusConnection(intruder).call(call, QDBus::Block, 5000);
            break;
        }
        case Play::errorReport:
            report(connection(), service, word,
                   QStringLiteral(R"({"error":"TypeError: workspace.windowList is undefined"})"));
            return;
        case Play::honest:
        case Play::early:
        case Play::rewrite:
        case Play::stallUnload:
            break;
        }
        // The script's own report; KWin answers `run` once the script has run.
        report(connection(), service, word, listWith(genuine));
    }

private:
    void note() {
        QStringList call{message().member(), message().path()};
        for (const QVariant& argument : message().arguments())
            call << argument.toString();
        std::lock_guard guard(lock);
        calls << call;
    }

    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

public:
    static QDBusMessage reportCall(const QString& service, const QString& word, const QString& json,
                                   const QString& member = QStringLiteral("Report")) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, QStringLiteral("/KWinWindows"),
                                           QStringLiteral("org.brisquel.razu.KWinWindows"), member);
        call << word << json;
        return call;
    }

private:
    static void report(QDBusConnection bus, const QString& service, const QString& word,
                       const QString& json) {
        bus.send(reportCall(service, word, json));
    }
};

} // namespace

class TestKWinDesktop : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PrivateBus> bus;
    QThread thread;
    FakeKWin* kwin = nullptr;
    std::optional<QDBusConnection> served;

private slots:
    void initTestCase() {
        bus = std::make_unique<test::PrivateBus>();
        QVERIFY2(bus->isRunning(), qPrintable(bus->error()));
        // The program's connection for KWin's reports is made on its first reading.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        kwin = new FakeKWin;
        kwin->moveToThread(&thread);
        connect(&thread, &QThread::finished, kwin, &QObject::deleteLater);
        thread.start();
        served = bus->connect(QStringLiteral("kwin"));
        QVERIFY(served->registerObject(QStringLiteral("/Scripting"),
                                       QStringLiteral("org.kde.kwin.Scripting"), kwin,
                                       QDBusConnection::ExportScriptableSlots));
        QVERIFY(served->registerService(QStringLiteral("org.kde.KWin")));
        kwin->intruder = bus->connect(QStringLiteral("intruder")).name();
    }

    void cleanupTestCase() {
        thread.quit();
        thread.wait();
    }

    void theListIsTakenOnlyFromTheScriptThisProgramRan_data() {
        QTest::addColumn<int>("play");
        // Empty: the program's list is taken; else part of the reason it is not.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("KWin's report") << int(Play::honest) << QString();
        QTest::newRow("a report with another word first") << int(Play::otherWord) << QString();
        QTest::newRow("another program calling Report itself first")
            << int(Play::intruder) << QString();
        QTest::newRow("a second report for the word")
            << int(Play::twice) << QStringLiteral("more than once");
        QTest::newRow("a report before the script ran")
            << int(Play::early) << QStringLiteral("before the script ran");
        QTest::newRow("no report") << int(Play::silent) << QStringLiteral("did not report");
        QTest::newRow("the script failed")
            << int(Play::errorReport) << QStringLiteral("windowList is undefined");
        QTest::newRow("another program rewriting the script through /proc")
            << int(Play::rewrite) << QString();
    }

    void theListIsTakenOnlyFromTheScriptThisProgramRan() {
        QFETCH(int, play);
        QFETCH(QString, refusal);
        {
            std::lock_guard guard(kwin->lock);
            kwin->play = Play(play);
            kwin->calls.clear();
            kwin->texts.clear();
            kwin->rewritten = false;
        }
        platform::KWinDesktop desktop(std::make_shared<platform::ProcessFacts>());
        const std::optional<platform::WaylandWindows::Windows> windows = desktop.read();
        if (refusal.isEmpty()) {
            QVERIFY2(windows, qPrintable(desktop.why()));
            QCOMPARE(windows->scene.windows.size(), 1);
            QCOMPARE(windows->scene.windows.first().title, std::optional(genuine));
        } else {
            QVERIFY(!windows);
            QVERIFY2(desktop.why().contains(refusal), qPrintable(desktop.why()));
        }

        std::lock_guard guard(kwin->lock);
        QCOMPARE(kwin->texts.size(), 1);
        const QByteArray text = kwin->texts.first();
        const auto [service, word] = addressOf(text);
        QVERIFY2(word.size() >= 32, text.constData());
        // Sealed before KWin had its path: nobody could change it.
        QVERIFY(!kwin->rewritten);
        QVERIFY(!text.startsWith(patch));
        // The word was in the script KWin read and in none of the calls to KWin: not in the
        // path or the plugin's name given to loadScript, nor later.
        QStringList members;
        for (const QStringList& call : std::as_const(kwin->calls)) {
            members << call.first();
            for (const QString& part : call)
                QVERIFY2(!part.contains(word), qPrintable(call.join(QLatin1Char(' '))));
        }
        QCOMPARE(members, (QStringList{"loadScript", "run", "unloadScript"}));
        // The script cannot be read any more once KWin has run it.
        QFile gone(kwin->paths.last());
        QVERIFY(!gone.open(QIODevice::ReadOnly) || gone.readAll() != text);
    }

    // Another program of the user opens the script's memory through /proc as soon as it is
    // made and changes it before the seals are put on (the test's step runs in that window).
    void aScriptChangedBeforeItIsSealedIsNeverHandedToKWin_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("written to") << QStringLiteral("write");
        QTest::newRow("cut short") << QStringLiteral("truncate");
        QTest::newRow("mapped writable and kept") << QStringLiteral("map");
    }

    void aScriptChangedBeforeItIsSealedIsNeverHandedToKWin() {
        QFETCH(QString, change);
        {
            std::lock_guard guard(kwin->lock);
            kwin->play = Play::honest;
            kwin->calls.clear();
            kwin->texts.clear();
        }
        void* map = MAP_FAILED;
        platform::KWinDesktop::setBeforeSealing([&](int fd) {
            const QByteArray path =
                "/proc/" + QByteArray::number(::getpid()) + "/fd/" + QByteArray::number(fd);
            const int other = ::open(path.constData(), O_RDWR | O_CLOEXEC);
            QVERIFY(other >= 0);
            if (change == QLatin1String("write")) {
                QCOMPARE(::pwrite(other, patch.constData(), std::size_t(patch.size()), 0),
                         patch.size());
            } else if (change == QLatin1String("truncate")) {
                QCOMPARE(::ftruncate(other, 1), 0);
            } else {
                map = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, other, 0);
                QVERIFY(map != MAP_FAILED);
            }
            ::close(other);
        });
        platform::KWinDesktop desktop(std::make_shared<platform::ProcessFacts>());
        const std::optional<platform::WaylandWindows::Windows> windows = desktop.read();
        platform::KWinDesktop::setBeforeSealing({});
        if (map != MAP_FAILED) ::munmap(map, 4096);

        QVERIFY2(!windows, "a list was taken from a changed script");
        QVERIFY2(desktop.why().contains(QLatin1String("another process")),
                 qPrintable(desktop.why()));
        std::lock_guard guard(kwin->lock);
        QVERIFY(kwin->texts.isEmpty());
        QVERIFY(kwin->calls.isEmpty());
    }

    // KWin that has not answered unloadScript in time may still read the script at its path:
    // the path keeps naming that script, and no new one is made, until KWin answers.
    void aScriptStaysWhileKWinHasNotAnsweredItsUnloading() {
        {
            std::lock_guard guard(kwin->lock);
            kwin->play = Play::honest;
            kwin->calls.clear();
            kwin->texts.clear();
        }
        kwin->stalled = true;
        platform::KWinDesktop desktop(std::make_shared<platform::ProcessFacts>());
        QVERIFY2(desktop.read(), qPrintable(desktop.why()));
        QString path;
        QByteArray text;
        {
            std::lock_guard guard(kwin->lock);
            QCOMPARE(kwin->texts.size(), 1);
            path = kwin->paths.last();
            text = kwin->texts.first();
        }
        const auto named = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QCOMPARE(named(), text);

        // Still unanswered: no reading.
        QVERIFY(!desktop.read());
        QVERIFY2(desktop.why().contains(QLatin1String("not answered")), qPrintable(desktop.why()));
        QCOMPARE(named(), text);

        kwin->stalled = false;
        QVERIFY2(desktop.read(), qPrintable(desktop.why()));
        QVERIFY(named() != text);
        std::lock_guard guard(kwin->lock);
        QCOMPARE(kwin->texts.size(), 2);
    }

    // Once the changes are asked for, a watcher script, handed over and checked as a
    // reading's, stays loaded, and what it tells of between two readings (KeePassXC brought
    // onto the shown desktop and sent away again, seen by neither reading) is the next answer.
    // A watcher KWin no longer has loaded, or a reading that failed, leaves the changes not
    // followed until a new watcher has watched all along.
    void changesBetweenReadingsAreToldByAWatcherKeptLoaded() {
        {
            std::lock_guard guard(kwin->lock);
            kwin->play = Play::honest;
            kwin->calls.clear();
            kwin->texts.clear();
            kwin->gone.clear();
        }
        const auto members = [this](qsizetype from) {
            std::lock_guard guard(kwin->lock);
            QStringList list;
            for (const QStringList& call : kwin->calls.mid(from))
                list << call.first();
            return list;
        };
        const auto calls = [this] {
            std::lock_guard guard(kwin->lock);
            return kwin->calls.size();
        };
        // The watcher last handed over: its service and word, and its plugin.
        const auto watcher = [this] {
            std::lock_guard guard(kwin->lock);
            qsizetype text = -1;
            QString plugin;
            for (const QStringList& call : std::as_const(kwin->calls)) {
                if (call.first() == QLatin1String("run")) ++text;
                if (call.first() == QLatin1String("loadScript") &&
                    kwin->texts.value(text + 1).contains("\"Changed\""))
                    plugin = call.value(3);
            }
            QByteArray last;
            for (const QByteArray& each : std::as_const(kwin->texts))
                if (each.contains("\"Changed\"")) last = each;
            return std::make_pair(addressOf(last), plugin);
        };
        const auto tell = [](QDBusConnection from, const std::pair<QString, QString>& to,
                             const QJsonObject& window) {
            from.call(FakeKWin::reportCall(
                          to.first, to.second,
                          QString::fromUtf8(QJsonDocument(window).toJson(QJsonDocument::Compact)),
                          QStringLiteral("Changed")),
                      QDBus::Block, 5000);
        };
        const QJsonObject vault{{"id", "{0000000a-0000-0000-0000-000000000002}"},
                                {"pid", 4343},
                                {"desktopFile", "org.keepassxc.KeePassXC"},
                                {"title", "Passwords"},
                                {"x11", 0}};
        const QStringList reading{"loadScript", "run", "unloadScript"};
        const QStringList checked{"loadScript", "run", "unloadScript", "isScriptLoaded"};

        platform::KWinDesktop desktop(std::make_shared<platform::ProcessFacts>());
        QVERIFY2(desktop.read(), qPrintable(desktop.why()));
        QCOMPARE(members(0), reading);
        QVERIFY(!desktop.changedWindows()); // the first call: not followed before
        qsizetype from = calls();
        QVERIFY(desktop.read());
        // The watcher is handed over and left loaded, then the reading's script.
        QCOMPARE(members(from), (QStringList{"loadScript", "run"} + checked));
        QVERIFY(!desktop.changedWindows()); // not watched between the last call and it
        const auto [address, plugin] = watcher();
        QVERIFY(!address.second.isEmpty() && !plugin.isEmpty());
        tell(*served, address, vault);
        tell(*served, address, vault); // told again: once is enough
        // Told by another program with the word: not listened to.
        tell(QDBusConnection(kwin->intruder), address,
             QJsonObject{{"id", "{0000000b-0000-0000-0000-000000000003}"}, {"pid", 1}});
        from = calls();
        QVERIFY(desktop.read());
        QCOMPARE(members(from), checked);
        std::optional<QList<WaylandScene::Window>> changed = desktop.changedWindows();
        QVERIFY2(changed, qPrintable(desktop.why()));
        QCOMPARE(changed->size(), 1);
        QCOMPARE(changed->first().id, quint64(0x0000000a00000000));
        QCOMPARE(changed->first().pid, std::optional<qint32>(4343));
        QCOMPARE(changed->first().appId, std::optional<QString>("org.keepassxc.KeePassXC"));
        // Nothing told since.
        QVERIFY(desktop.read());
        changed = desktop.changedWindows();
        QVERIFY(changed && changed->isEmpty());

        // Unloaded by someone else meanwhile: whatever it would have told is lost, until a new
        // watcher has watched from one call to the next.
        {
            std::lock_guard guard(kwin->lock);
            kwin->gone << plugin;
        }
        QVERIFY(desktop.read());
        QVERIFY(!desktop.changedWindows());
        QVERIFY(desktop.read());
        QVERIFY(watcher().second != plugin);
        QVERIFY(!desktop.changedWindows());
        QVERIFY(desktop.read());
        QVERIFY(desktop.changedWindows());

        // A reading that failed: the watcher goes, a new one comes with the next reading.
        {
            std::lock_guard guard(kwin->lock);
            kwin->play = Play::silent;
        }
        QVERIFY(!desktop.read());
        {
            std::lock_guard guard(kwin->lock);
            kwin->play = Play::honest;
        }
        QVERIFY(desktop.read());
        QVERIFY(!desktop.changedWindows());
        QVERIFY(desktop.read());
        QVERIFY(desktop.changedWindows());
    }
};

QTEST_GUILESS_MAIN(TestKWinDesktop)
#include "TestKWinDesktop.moc"
