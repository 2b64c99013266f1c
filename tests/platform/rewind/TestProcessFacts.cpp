#include "platform/linux/ProcessFacts.h"

#include "support/ForeignProcessWindow.h"
#include "support/HeldReader.h"
#include "support/PtraceCapability.h"
#include "support/StderrCapture.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <atomic>
#include <unistd.h>

using namespace razu;
using namespace razu::platform;
using namespace std::chrono_literals;
using razu::test::ForeignProcessWindow;
using razu::test::HeldReader;
using razu::test::StderrCapture;
using razu::test::writeTestFile;

using Facts = ProcessFacts::Facts;
Q_DECLARE_METATYPE(razu::platform::ProcessFacts::Facts)

namespace {

// An environment: variables each ending in a zero byte, as the literal spells them.
template <std::size_t N> QByteArray variables(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

bool link(const QString& target, const QString& path) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) ==
           0;
}

// A process folder as /proc has it: the link to the executable, the stat line, the
// control groups, the environment and the root the process sees.
struct FakeProcess {
    // What lies at the root's .flatpak-info: a file, a link to one, or a pipe.
    enum class Info { none, file, link, pipe };

    FakeProcess() = default;
    FakeProcess(QString exe, QByteArray environment, Info info = Info::none,
                QByteArray infoText = {}, QByteArray cgroup = "0::/user.slice/session-2.scope\n")
        : exe(std::move(exe))
        , environment(std::move(environment))
        , info(info)
        , infoText(std::move(infoText))
        , cgroup(std::move(cgroup)) {}

    QString exe;
    QByteArray environment;
    Info info = Info::none;
    QByteArray infoText;
    QByteArray cgroup;
    QByteArray comm = "app";
    quint64 started = 4242;
};

bool writeProcess(const QString& root, qint32 pid, const FakeProcess& p) {
    const QString folder = root + "/" + QString::number(pid);
    if (!QDir().mkpath(folder + "/sandbox")) return false;
    if (!p.exe.isEmpty() && !link(p.exe, folder + "/exe")) return false;
    QByteArray stat = QByteArray::number(pid) + " (" + p.comm + ") S 1 1 1 0 -1 4194560";
    for (int field = 10; field < 22; ++field)
        stat += " 0";
    stat += " " + QByteArray::number(p.started) + " 1234 56\n";
    if (!writeTestFile(folder + "/stat", stat)) return false;
    if (!writeTestFile(folder + "/environ", p.environment)) return false;
    if (!writeTestFile(folder + "/cgroup", p.cgroup)) return false;
    if (!link(folder + "/sandbox", folder + "/root")) return false;
    const QString info = folder + "/sandbox/.flatpak-info";
    switch (p.info) {
    case FakeProcess::Info::none:
        return true;
    case FakeProcess::Info::file:
        return writeTestFile(info, p.infoText);
    case FakeProcess::Info::link:
        return writeTestFile(folder + "/elsewhere", p.infoText) &&
               link(folder + "/elsewhere", info);
    case FakeProcess::Info::pipe:
        return ::mkfifo(QFile::encodeName(info).constData(), 0600) == 0;
    }
    return false;
}

// Nothing known yet of a process: both facts unreadable.
Facts unknown() {
    Facts facts;
    facts.executableUnreadable = true;
    facts.flatpakIDUnreadable = true;
    return facts;
}

const QByteArray sandbox = "[Application]\nname=org.example.Sandboxed\nruntime=x\n"
                           "[Instance]\nname=org.example.Other\n";

} // namespace

Q_DECLARE_METATYPE(FakeProcess)

class TestProcessFacts : public QObject {
    Q_OBJECT
private slots:
    void readsWhatTheProcessFolderHolds_data() {
        QTest::addColumn<FakeProcess>("process");
        QTest::addColumn<Facts>("expected");
        const QString exe = QStringLiteral("/usr/bin/scratchpad");
        using Info = FakeProcess::Info;
        QTest::newRow("plain program")
            << FakeProcess{exe, variables("LANG=C\0HOME=/h\0")} << Facts{exe, {}};
        QTest::newRow("replaced on disk while running")
            << FakeProcess{exe + " (deleted)", {}} << Facts{exe, {}};
        QTest::newRow("relative link is no program") << FakeProcess{"bin/x", {}} << Facts{};
        QTest::newRow("no readable link") << FakeProcess{} << Facts{};
        QTest::newRow("sandbox description")
            << FakeProcess{"/app/bin/s", variables("FLATPAK_ID=org.example.Env\0"), Info::file,
                           sandbox}
            << Facts{"/app/bin/s", "org.example.Sandboxed"};
        QTest::newRow("environment")
            << FakeProcess{exe, variables("A=1\0FLATPAK_ID=org.example.Env\0B=2")}
            << Facts{exe, "org.example.Env"};
        // The process owns its root: a link or a pipe put there is not read (nor waited on).
        QTest::newRow("linked description")
            << FakeProcess{exe, {}, Info::link, sandbox} << Facts{exe, {}};
        QTest::newRow("pipe for a description")
            << FakeProcess{exe, variables("FLATPAK_ID=org.example.Env\0"), Info::pipe}
            << Facts{exe, "org.example.Env"};
        QTest::newRow("not an application id")
            << FakeProcess{exe, variables("FLATPAK_ID=../x;rm\0")} << Facts{exe, {}};
        // The control group a Flatpak application's processes are placed in comes first.
        QTest::newRow("control group")
            << FakeProcess{"/app/bin/s", variables("FLATPAK_ID=org.example.Env\0"), Info::file,
                           sandbox,
                           "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                           "app-flatpak-org.example.Grouped-4242.scope\n"}
            << Facts{"/app/bin/s", "org.example.Grouped"};
        QTest::newRow("named hierarchy of a hybrid set-up, id with a dash")
            << FakeProcess{exe,
                           {},
                           Info::none,
                           {},
                           "12:pids:/user.slice\n1:name=systemd:/user.slice/app.slice/"
                           "app-flatpak-org.example.my-app-77.scope/sub\n0::/\n"}
            << Facts{exe, "org.example.my-app"};
        QTest::newRow("another launcher's scope")
            << FakeProcess{exe,
                           {},
                           Info::none,
                           {},
                           "0::/app.slice/app-gnome-org.example.X-12.scope\n"}
            << Facts{exe, {}};
        QTest::newRow("scope without its number")
            << FakeProcess{exe,
                           {},
                           Info::none,
                           {},
                           "0::/app.slice/app-flatpak-org.example.X-.scope\n"}
            << Facts{exe, {}};
    }
    void readsWhatTheProcessFolderHolds() {
        QFETCH(FakeProcess, process);
        QFETCH(Facts, expected);
        QTemporaryDir proc;
        QVERIFY(proc.isValid());
        QVERIFY(writeProcess(proc.path(), 77, process));
        QCOMPARE(ProcessFacts::read(proc.path(), 77), expected);
        QCOMPARE(ProcessFacts::read(proc.path(), 78), Facts{});
    }

    // What is kept of a process is read once; it goes with the process's windows, when it
    // shows a first window again, and when its id comes back for another process.
    void keptUntilTheProcessChanges() {
        QTemporaryDir proc;
        QVERIFY(proc.isValid());
        FakeProcess editor{"/usr/bin/editor", {}};
        editor.comm = "ed (1) x";
        QVERIFY(writeProcess(proc.path(), 10, editor));
        QVERIFY(writeProcess(proc.path(), 11, FakeProcess{"/usr/bin/mail", {}}));
        QCOMPARE(ProcessFacts::startTime(proc.path(), 10), std::optional<quint64>(4242));

        ProcessFacts facts(proc.path());
        QCOMPARE(facts.of(10).executable, std::optional<QString>("/usr/bin/editor"));
        QCOMPARE(facts.of(11).executable, std::optional<QString>("/usr/bin/mail"));
        const auto replace = [&](qint32 pid, const QString& exe, quint64 started) {
            QVERIFY(QDir(proc.path() + "/" + QString::number(pid)).removeRecursively());
            FakeProcess p{exe, {}};
            p.started = started;
            QVERIFY(writeProcess(proc.path(), pid, p));
        };
        replace(10, "/usr/bin/other", 4242);
        QCOMPARE(facts.of(10).executable, std::optional<QString>("/usr/bin/editor"));
        facts.prune({10, 11});
        QCOMPARE(facts.of(10).executable, std::optional<QString>("/usr/bin/editor"));

        // Same id, another start: read again.
        replace(10, "/usr/bin/other", 9000);
        facts.prune({10, 11});
        QCOMPARE(facts.of(10).executable, std::optional<QString>("/usr/bin/other"));

        replace(11, "/usr/bin/other", 4242);
        facts.forget(11);
        QCOMPARE(facts.of(11).executable, std::optional<QString>("/usr/bin/other"));
        replace(11, "/usr/bin/third", 4242);
        facts.prune({10});
        QCOMPARE(facts.of(11).executable, std::optional<QString>("/usr/bin/third"));
    }

    // A real process: the file it runs, and the application id it was started with. A
    // process that forbids reading its memory keeps both from a reader that may not trace
    // it: unreadable, not absent.
    void aRunningProcess() {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FLATPAK_ID", "org.example.Sandboxed");
        child.setProcessEnvironment(environment);
        child.start("sleep", {"30"});
        QVERIFY(child.waitForStarted());
        // The start is reported once the new program's file is in place, a moment before the
        // kernel has set up its environment (empty until then), as it has for any program
        // showing a window.
        QTRY_VERIFY([&] {
            QFile file(QStringLiteral("/proc/%1/environ").arg(child.processId()));
            return file.open(QIODevice::ReadOnly) && !file.readAll().isEmpty();
        }());
        const Facts facts = ProcessFacts().of(qint32(child.processId()));
        child.kill();
        child.waitForFinished();
        const QString sleep =
            QFileInfo(QStandardPaths::findExecutable("sleep")).canonicalFilePath();
        QCOMPARE(facts, (Facts{sleep, "org.example.Sandboxed"}));
        QCOMPARE(
            ProcessFacts().of(qint32(::getpid())),
            (Facts{QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath(), {}}));

        ForeignProcessWindow guarded({}, QProcessEnvironment::systemEnvironment(),
                                     ForeignProcessWindow::helperPath(), {"--non-dumpable"});
        QVERIFY(guarded.valid());
        const test::WithoutPtraceCapability asAnyUser;
        // Its threads start from here, without the capability.
        ProcessFacts reader(QStringLiteral("/proc"), std::make_shared<DeadlineReader>());
        QCOMPARE(reader.of(qint32(guarded.pid())), unknown());
    }

    // A read that does not end by the deadline leaves the process unknown for now and the
    // caller goes on. No second read of it begins, however often it is asked about, leaves
    // the screen or shows a window again, and other processes are read meanwhile. Its answer
    // is taken when it comes, and the listeners hear of it. A process still unknown after a
    // while is told of once in the log.
    void aLateReadIsTakenWhenItComes() {
        QTemporaryDir proc;
        QVERIFY(proc.isValid());
        QVERIFY(writeProcess(proc.path(), 30,
                             FakeProcess{"/usr/bin/editor", {}, FakeProcess::Info::file, sandbox}));
        QVERIFY(writeProcess(proc.path(), 31, FakeProcess{"/usr/bin/mail", {}}));
        const auto reader = std::make_shared<HeldReader>(1);
        ProcessFacts facts(proc.path(), reader, 500ms);
        std::atomic<qint32> told = 0;
        const auto listening = facts.onLearned([&told](qint32 pid) { told = pid; });
        StderrCapture log;

        QCOMPARE(facts.of(30), unknown());
        for (int reopened = 0; reopened < 10; ++reopened) {
            facts.prune({31});
            facts.forget(30);
            QCOMPARE(facts.of(30), unknown());
            QCOMPARE(facts.of(31), (Facts{"/usr/bin/mail", {}}));
        }
        QCOMPARE(reader->calls.load(), 2);
        QCOMPARE(reader->abandoned(), 1);
        const QString line = QStringLiteral("what process 30 runs is still unknown");
        QTRY_VERIFY_WITH_TIMEOUT((facts.of(30), log.written().contains(line)), 10000);
        QCOMPARE(facts.of(30), unknown());
        QCOMPARE(log.finish().count(line), 1);
        QCOMPARE(told.load(), 0);

        reader->release();
        QTRY_COMPARE(told.load(), 30);
        QCOMPARE(facts.of(30), (Facts{"/usr/bin/editor", "org.example.Sandboxed"}));
        QCOMPARE(reader->calls.load(), 2);
        QCOMPARE(reader->abandoned(), 0);
    }

    // Every reading thread held: a process is not read at all. It is unknown, the log says
    // once that no thread is free, and the process is read once one is, at an asking after a
    // short wait.
    void aReadThatCouldNotBeginIsTriedAgain() {
        QTemporaryDir proc;
        QVERIFY(proc.isValid());
        QVERIFY(writeProcess(proc.path(), 30, FakeProcess{"/usr/bin/editor", {}}));
        QVERIFY(writeProcess(proc.path(), 31, FakeProcess{"/usr/bin/mail", {}}));
        const auto reader = std::make_shared<HeldReader>(1, 1);
        ProcessFacts facts(proc.path(), reader, 500ms);
        std::atomic<int> told = 0;
        const auto listening = facts.onLearned([&told](qint32) { ++told; });
        StderrCapture log;

        QCOMPARE(facts.of(30), unknown());
        QCOMPARE(facts.of(31), unknown());
        QCOMPARE(facts.of(31), unknown());
        QCOMPARE(log.written().count(QStringLiteral("have not ended")), 1);

        reader->release();
        QTRY_COMPARE(facts.of(31), (Facts{"/usr/bin/mail", {}}));
        QTRY_COMPARE(facts.of(30), (Facts{"/usr/bin/editor", {}}));
        QCOMPARE(log.finish().count(QStringLiteral("have not ended")), 1);
        // The late read of 30 was heard of; 31 was read by its caller.
        QCOMPARE(told.load(), 1);
    }

    // The same with a real process: in a user and mount namespace of its own, it put a FUSE
    // file system that never answers where its sandbox's description is looked for. The
    // thread opening it is left in the kernel until the process ends.
    void aSandboxDescriptionThatNeverAnswers() {
        ForeignProcessWindow stuck({}, QProcessEnvironment::systemEnvironment(),
                                   ForeignProcessWindow::helperPath(), {"--stuck-sandbox-info"});
        if (!stuck.valid())
            QSKIP("no unprivileged user namespaces or FUSE here; the held reader above stands in");
        const auto reader = std::make_shared<DeadlineReader>();
        ProcessFacts facts(QStringLiteral("/proc"), reader, 100ms);
        Facts late{QFileInfo(ForeignProcessWindow::helperPath()).canonicalFilePath(), {}};
        late.flatpakIDUnreadable = true;
        const qint32 pid = qint32(stuck.pid());
        QCOMPARE(facts.of(pid), late);
        QCOMPARE(reader->abandoned(), 1);
        // Its windows leave and come back: it holds its one thread, and no one else's.
        for (int reopened = 0; reopened < 10; ++reopened) {
            facts.prune({});
            facts.forget(pid);
            QCOMPARE(facts.of(pid), late);
            QCOMPARE(facts.of(qint32(::getpid())).flatpakIDUnreadable, false);
        }
        QCOMPARE(reader->abandoned(), 1);
    }
};

QTEST_GUILESS_MAIN(TestProcessFacts)
#include "TestProcessFacts.moc"
