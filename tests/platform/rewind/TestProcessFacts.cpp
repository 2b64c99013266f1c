#include "platform/linux/ProcessFacts.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace razu;
using namespace razu::platform;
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
// environment and the root the process sees.
struct FakeProcess {
    // What lies at the root's .flatpak-info: a file, a link to one, or a pipe.
    enum class Info { none, file, link, pipe };

    FakeProcess() = default;
    FakeProcess(QString exe, QByteArray environment, Info info = Info::none,
                QByteArray infoText = {})
        : exe(std::move(exe))
        , environment(std::move(environment))
        , info(info)
        , infoText(std::move(infoText)) {}

    QString exe;
    QByteArray environment;
    Info info = Info::none;
    QByteArray infoText;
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

    // A real process: the file it runs, and the application id it was started with.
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
        QCOMPARE(facts.executable, std::optional<QString>(sleep));
        QCOMPARE(facts.flatpakID, std::optional<QString>("org.example.Sandboxed"));
        QCOMPARE(ProcessFacts().of(qint32(::getpid())).flatpakID, std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestProcessFacts)
#include "TestProcessFacts.moc"
