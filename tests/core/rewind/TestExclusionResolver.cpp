#include "core/rewind/ExclusionResolver.h"

#include "support/EnvOverride.h"
#include "support/HeldReader.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace razu;
using namespace razu::RewindExclusions;
using razu::test::EnvOverride;
using razu::test::HeldReader;
using razu::test::writeTestFile;

namespace {

RewindSettings excluding(const QStringList& apps) {
    RewindSettings settings = RewindSettings::defaults();
    settings.capture.exclusions.apps = apps;
    return settings;
}

bool makeExecutable(const QString& path) {
    return writeTestFile(path, "#!/bin/true\n") &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
}

} // namespace

// The exclusion entries resolved through desktop files in the test's own data folders, with
// programs on a PATH of its own.
class TestExclusionResolver : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString apps;
    QString bin;
    std::unique_ptr<EnvOverride> dataHome, dataDirs, path;

    bool writeDesktop(const QString& id, const QByteArray& keys) {
        return writeTestFile(apps + id + ".desktop",
                             "[Desktop Entry]\nName=" + id.toUtf8() + "\n" + keys);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        const QString root = QDir(dir.path()).canonicalPath();
        apps = root + "/share/applications/";
        bin = root + "/bin/";
        dataHome = std::make_unique<EnvOverride>("XDG_DATA_HOME",
                                                 QFile::encodeName(root + "/home").constData());
        dataDirs = std::make_unique<EnvOverride>("XDG_DATA_DIRS",
                                                 QFile::encodeName(root + "/share").constData());
        path = std::make_unique<EnvOverride>("PATH",
                                             QFile::encodeName(bin + ":/usr/bin:/bin").constData());
        QVERIFY(makeExecutable(bin + "rxvt-unicode"));
        QCOMPARE(::symlink("rxvt-unicode", QFile::encodeName(bin + "urxvt").constData()), 0);
        QVERIFY(makeExecutable(bin + "scratchpad"));
    }

    void entriesResolveThroughTheirDesktopFiles() {
        QVERIFY(writeDesktop("rxvt-unicode", "Exec=urxvt\nStartupWMClass=URxvt\n"));
        QVERIFY(writeDesktop("org.example.Scratch",
                             "Exec=env LANG=C scratchpad --new %F\nTryExec=scratchpad\n"));
        QVERIFY(writeDesktop("org.example.Chat",
                             "Exec=/usr/bin/flatpak run --branch=stable "
                             "--command=chat org.example.Chat.Stable @@u %U @@\n"
                             "X-Flatpak=org.example.Chat\n"));
        QVERIFY(
            writeDesktop("org.example.Viewer", "Exec=flatpak run org.example.Viewer.Beta %f\n"));
        QVERIFY(writeDesktop("org.example.Tool", "Exec=python3 -m tool\n"));
        QVERIFY(writeDesktop("org.example.Gone", "Exec=not-installed\n"));
        QVERIFY(writeDesktop("org.example.Broken", "Exec=\"scratchpad\n"));

        const auto app = &ExclusionResolver::desktopApp;
        QCOMPARE(app("rxvt-unicode"), std::optional<DesktopApp>(
                                          DesktopApp{QString("URxvt"), QString("urxvt"),
                                                     QString(bin + "rxvt-unicode"), std::nullopt}));
        QCOMPARE(app("org.example.Scratch")->executable,
                 std::optional<QString>(bin + "scratchpad"));
        // A file name given with its ending finds the same file.
        QCOMPARE(app("org.example.Scratch.desktop"), app("org.example.Scratch"));
        QCOMPARE(app("org.example.Chat")->flatpakID, std::optional<QString>("org.example.Chat"));
        QCOMPARE(app("org.example.Chat")->executable, std::nullopt);
        QCOMPARE(app("org.example.Viewer")->flatpakID,
                 std::optional<QString>("org.example.Viewer.Beta"));
        QCOMPARE(app("org.example.Gone")->executable, std::nullopt);
        QCOMPARE(app("org.example.Broken")->program, std::nullopt);
        QCOMPARE(app("org.example.Missing"), std::nullopt);

        // What is resolved is tested here, not how fast: a loaded machine (sanitizers, a
        // parallel run) may take longer than the running program's deadline.
        ExclusionResolver resolver({}, std::chrono::seconds(10));
        const ExcludedApps& excluded =
            resolver.excluded(excluding({"rxvt-unicode", "org.example.Scratch", "org.example.Chat",
                                         "org.example.Viewer", "org.example.Tool"}));
        QVERIFY(excluded.windowClasses.contains("urxvt"));
        QVERIFY(excluded.windowClasses.contains("rxvt-unicode"));
        QVERIFY(excluded.desktopIDs.contains("org.example.chat"));
        QVERIFY(excluded.desktopIDs.contains("org.example.viewer.beta"));
        QVERIFY(excluded.executables.contains(bin + "rxvt-unicode"));
        QVERIFY(excluded.executables.contains(bin + "scratchpad"));
        // python3 runs every script: it stands for none of them.
        const QString python = *app("org.example.Tool")->executable;
        QVERIFY2(python.contains("python"), qPrintable(python));
        QVERIFY(!excluded.executables.contains(python));
    }

    // Asked at every tick, the resolver reads the files only when the list changed or after
    // refresh().
    void filesAreReadOnlyWhenSomethingChanged() {
        QVERIFY(writeDesktop("org.example.Notes", "StartupWMClass=Notes-one\n"));
        // What is resolved is tested here, not how fast: a loaded machine (sanitizers, a
        // parallel run) may take longer than the running program's deadline.
        ExclusionResolver resolver({}, std::chrono::seconds(10));
        const RewindSettings settings = excluding({"org.example.Notes"});
        QVERIFY(resolver.excluded(settings).windowClasses.contains("notes-one"));

        QVERIFY(writeDesktop("org.example.Notes", "StartupWMClass=Notes-two\n"));
        QVERIFY(resolver.excluded(settings).windowClasses.contains("notes-one"));
        QVERIFY(!resolver.excluded(settings).windowClasses.contains("notes-two"));

        // Another list reads them again.
        const RewindSettings more = excluding({"org.example.Notes", "other"});
        QVERIFY(resolver.excluded(more).windowClasses.contains("notes-two"));
        QVERIFY(resolver.excluded(more).windowClasses.contains("other"));

        QVERIFY(writeDesktop("org.example.Notes", "StartupWMClass=Notes-three\n"));
        QVERIFY(!resolver.excluded(more).windowClasses.contains("notes-three"));
        resolver.refresh();
        QVERIFY(resolver.excluded(more).windowClasses.contains("notes-three"));
        // The built-in entries are always there.
        QVERIFY(resolver.excluded(more).windowClasses.contains("keepassxc"));
    }

    // The whole list is read in one go. When that reading does not end by the deadline the
    // list is unresolved (every program counts as excluded) and the caller goes on; asking
    // again begins no second reading, and the answer is taken at the first asking after it
    // came.
    void aListReadLateIsTakenWhenItComes() {
        QVERIFY(writeDesktop("org.example.Notes", "StartupWMClass=Notes-one\n"));
        QVERIFY(writeDesktop("rxvt-unicode", "Exec=urxvt\n"));
        const auto reader = std::make_shared<HeldReader>(1);
        ExclusionResolver resolver(reader, std::chrono::milliseconds(50));
        const RewindSettings settings = excluding({"org.example.Notes", "rxvt-unicode", "x"});
        const quint64 before = resolver.generation();
        QVERIFY(resolver.excluded(settings).unresolved);
        QVERIFY(isExcluded(std::nullopt, AppIdentity{{"editor"}}, resolver.excluded(settings)));
        QCOMPARE(reader->calls.load(), 1);

        reader->release();
        QTRY_VERIFY(!resolver.excluded(settings).unresolved);
        const ExcludedApps& excluded = resolver.excluded(settings);
        QVERIFY(excluded.windowClasses.contains("notes-one"));
        QVERIFY(excluded.executables.contains(bin + "rxvt-unicode"));
        QVERIFY(!isExcluded(std::nullopt, AppIdentity{{"editor"}}, excluded));
        QCOMPARE(reader->calls.load(), 1);
        QVERIFY(resolver.generation() != before);
    }

    // Read again after refresh(), an unchanged list keeps the answer it had for a moment, then
    // is unresolved until the new one comes.
    void anUnchangedListKeepsItsAnswerWhileReadAgain() {
        QVERIFY(writeDesktop("org.example.Notes", "StartupWMClass=Notes-one\n"));
        const auto reader = std::make_shared<HeldReader>(2);
        ExclusionResolver resolver(reader, std::chrono::milliseconds(500));
        const RewindSettings settings = excluding({"org.example.Notes"});
        QVERIFY(resolver.excluded(settings).windowClasses.contains("notes-one"));

        QVERIFY(writeDesktop("org.example.Notes", "StartupWMClass=Notes-two\n"));
        resolver.refresh();
        const ExcludedApps& kept = resolver.excluded(settings);
        QVERIFY(!kept.unresolved);
        QVERIFY(kept.windowClasses.contains("notes-one"));
        QVERIFY(!isExcluded(std::nullopt, AppIdentity{{"editor"}}, kept));
        QCOMPARE(reader->calls.load(), 2);
        // Kept for a moment only: a reading that takes longer leaves every window excluded.
        QTRY_VERIFY_WITH_TIMEOUT(resolver.excluded(settings).unresolved, 10000);
        QCOMPARE(reader->calls.load(), 2);

        reader->release();
        QTRY_VERIFY(resolver.excluded(settings).windowClasses.contains("notes-two"));
        QVERIFY(!resolver.excluded(settings).unresolved);
    }

    // With every reading thread held, a new list cannot be read at all: it is unresolved, and
    // read once a thread is free again, at an asking after a short wait.
    void aReadingThatCouldNotBeginIsTriedAgain() {
        QVERIFY(writeDesktop("org.example.Notes", "StartupWMClass=Notes-one\n"));
        const auto reader = std::make_shared<HeldReader>(1, 1);
        ExclusionResolver resolver(reader, std::chrono::milliseconds(50));
        QVERIFY(resolver.excluded(excluding({"other"})).unresolved);
        const RewindSettings settings = excluding({"org.example.Notes"});
        QVERIFY(resolver.excluded(settings).unresolved);

        reader->release();
        QTRY_VERIFY(!resolver.excluded(settings).unresolved);
        QVERIFY(resolver.excluded(settings).windowClasses.contains("notes-one"));
    }
};

QTEST_GUILESS_MAIN(TestExclusionResolver)
#include "TestExclusionResolver.moc"
