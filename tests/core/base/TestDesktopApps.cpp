#include "core/base/DesktopApps.h"

#include "support/EnvOverride.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace razu;
using razu::test::EnvOverride;
using razu::test::writeTestFile;

using Words = std::optional<QStringList>;
using Launch = DesktopApps::Launch;

Q_DECLARE_METATYPE(Words)
Q_DECLARE_METATYPE(razu::DesktopApps::Launch)

namespace {

bool makeExecutable(const QString& path) {
    return writeTestFile(path, "#!/bin/true\n") &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
}

} // namespace

class TestDesktopApps : public QObject {
    Q_OBJECT
private slots:
    // Exec values after the file's own escapes were undone.
    void execArguments_data() {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<Words>("expected");
        QTest::newRow("plain") << "urxvt" << Words(QStringList{"urxvt"});
        QTest::newRow("field codes left out")
            << "foo %U --x %f" << Words(QStringList{"foo", "--x"});
        QTest::newRow("quoted path with blanks")
            << "\"/opt/My App/bin/app\" --open %F"
            << Words(QStringList{"/opt/My App/bin/app", "--open"});
        QTest::newRow("escapes inside quotes") << "sh -c \"echo \\\"hi\\\" \\$HOME \\`x\\` \\\\\""
                                               << Words({"sh", "-c", "echo \"hi\" $HOME `x` \\"});
        QTest::newRow("percent sign")
            << "app --rate=100%%" << Words(QStringList{"app", "--rate=100%"});
        QTest::newRow("blanks around")
            << "  spaced \t out  " << Words(QStringList{"spaced", "out"});
        QTest::newRow("empty quoted word") << "app \"\"" << Words(QStringList{"app", ""});
        QTest::newRow("quote left open") << "app \"unterminated" << Words();
        QTest::newRow("nothing") << "" << Words(QStringList{});
    }
    void execArguments() {
        QFETCH(QString, exec);
        QFETCH(Words, expected);
        QCOMPARE(DesktopApps::execArguments(exec), expected);
    }

    void launched_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Launch>("expected");
        const auto program = [](const char* p) { return Launch{QString(p), std::nullopt}; };
        const auto flatpak = [](const char* id) { return Launch{std::nullopt, QString(id)}; };
        QTest::newRow("program") << QStringList{"urxvt", "-e", "sh"} << program("urxvt");
        QTest::newRow("env with variables and options")
            << QStringList{"env",       "-u",     "DISPLAY", "--chdir",    "/tmp", "-i",
                           "--unset=X", "LANG=C", "A=b=c",   "/opt/x/app", "arg"}
            << program("/opt/x/app");
        QTest::newRow("env by path, then --")
            << QStringList{"/usr/bin/env", "--", "A=1", "prog"} << program("prog");
        QTest::newRow("env with a split string") << QStringList{"env", "-S", "prog x"} << Launch{};
        QTest::newRow("flatpak run") << QStringList{"/usr/bin/flatpak",
                                                    "run",
                                                    "--branch=stable",
                                                    "--arch=x86_64",
                                                    "--command=bitwarden",
                                                    "--file-forwarding",
                                                    "com.bitwarden.desktop",
                                                    "@@u",
                                                    "@@"}
                                     << flatpak("com.bitwarden.desktop");
        QTest::newRow("env, then flatpak run")
            << QStringList{"env", "FOO=1", "flatpak", "run", "org.example.App"}
            << flatpak("org.example.App");
        QTest::newRow("flatpak without run is a program")
            << QStringList{"flatpak", "info", "org.example.App"} << program("flatpak");
        QTest::newRow("flatpak run without an application")
            << QStringList{"flatpak", "run", "--verbose"} << Launch{};
        QTest::newRow("env alone") << QStringList{"env", "A=1"} << Launch{};
        QTest::newRow("nothing") << QStringList{} << Launch{};
    }
    void launched() {
        QFETCH(QStringList, arguments);
        QFETCH(Launch, expected);
        QCOMPARE(DesktopApps::launched(arguments), expected);
    }

    // Desktop files of the user's and the system's folders, as the desktop entry rules read
    // them.
    void filesInTheDataFolders() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString home = dir.filePath("home/applications/");
        const QString system = dir.filePath("system/applications/");
        EnvOverride dataHome("XDG_DATA_HOME", QFile::encodeName(dir.filePath("home")).constData());
        EnvOverride dataDirs("XDG_DATA_DIRS",
                             QFile::encodeName(dir.filePath("system")).constData());

        QVERIFY(writeTestFile(system + "org.example.Term.desktop",
                              "Name=before any group\n"
                              "# a comment\n"
                              "[Desktop Entry]\n"
                              "  Name = Term\\sOne  \n"
                              "Name[de]=Terminal\n"
                              "Name=second value\n"
                              "Comment=tab\\there, line\\nbreak, \\\\s stays\n"
                              "Exec=\"/opt/term/bin/term\" %U\n"
                              "[Desktop Action New]\n"
                              "StartupWMClass=not the main group\n"));
        const auto keys = DesktopApps::entry(system + "org.example.Term.desktop");
        QVERIFY(keys);
        QCOMPARE(keys->value("Name"), QStringLiteral("Term One"));
        QCOMPARE(keys->value("Name[de]"), QStringLiteral("Terminal"));
        QCOMPARE(keys->value("Comment"), QStringLiteral("tab\there, line\nbreak, \\s stays"));
        QVERIFY(!keys->contains("StartupWMClass"));

        // The user's folder comes first; nested files go by their path with "-".
        QVERIFY(writeTestFile(system + "org.example.Notes.desktop", "[Desktop Entry]\nName=Sys\n"));
        QVERIFY(writeTestFile(home + "org.example.Notes.desktop", "[Desktop Entry]\nName=Mine\n"));
        QVERIFY(writeTestFile(system + "kde/apps/notes.desktop", "[Desktop Entry]\nName=K\n"));
        QCOMPARE(DesktopApps::find("org.example.Notes"),
                 std::optional<QString>(home + "org.example.Notes.desktop"));
        QCOMPARE(DesktopApps::find("kde-apps-notes"),
                 std::optional<QString>(system + "kde/apps/notes.desktop"));
        QCOMPARE(DesktopApps::identifier(system + "kde/apps/notes.desktop"),
                 std::optional<QString>("kde-apps-notes"));
        QCOMPARE(DesktopApps::find("kde-notes"), std::nullopt);
        QCOMPARE(DesktopApps::find("kde/apps/notes"), std::nullopt);
        QCOMPARE(DesktopApps::find(""), std::nullopt);

        // Not desktop entries: no main group, a pipe in a file's place (never waited on).
        QVERIFY(writeTestFile(system + "broken.desktop", "[Something Else]\nName=x\n"));
        QCOMPARE(DesktopApps::entry(system + "broken.desktop"), std::nullopt);
        QCOMPARE(DesktopApps::find("broken"), std::nullopt);
        QCOMPARE(::mkfifo(QFile::encodeName(system + "pipe.desktop").constData(), 0600), 0);
        QCOMPARE(DesktopApps::entry(system + "pipe.desktop"), std::nullopt);
        QCOMPARE(DesktopApps::find("pipe"), std::nullopt);
    }

    // A link that leads back into the folder makes up no ids: a desktop file is found and
    // named by its way from the applications folder with the loop left out; a link to a
    // folder elsewhere is a folder of its own, and a file that is a link is named by its
    // place, not its target's.
    void linksLeadingBackMakeUpNoIds() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString apps = dir.filePath("data/applications/");
        EnvOverride dataHome("XDG_DATA_HOME", QFile::encodeName(dir.filePath("home")).constData());
        EnvOverride dataDirs("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("data")).constData());
        QVERIFY(writeTestFile(apps + "alpha.desktop", "[Desktop Entry]\nName=Alpha\n"));
        QVERIFY(writeTestFile(apps + "kde/notes.desktop", "[Desktop Entry]\nName=Notes\n"));
        QVERIFY(writeTestFile(dir.filePath("elsewhere/tool.desktop"), "[Desktop Entry]\nName=T\n"));
        const auto link = [](const char* target, const QString& path) {
            return ::symlink(target, QFile::encodeName(path).constData()) == 0;
        };
        QVERIFY(link(".", apps + "loop"));
        QVERIFY(link("..", apps + "kde/up"));
        QVERIFY(link("../../elsewhere", apps + "extra"));
        QVERIFY(link("kde/notes.desktop", apps + "linked.desktop"));

        QCOMPARE(DesktopApps::find("loop-alpha"), std::nullopt);
        QCOMPARE(DesktopApps::find("loop-loop-kde-notes"), std::nullopt);
        QCOMPARE(DesktopApps::find("kde-up-alpha"), std::nullopt);
        QCOMPARE(DesktopApps::find("extra-tool"),
                 std::optional<QString>(apps + "extra/tool.desktop"));
        QCOMPARE(DesktopApps::identifier(apps + "loop/alpha.desktop"),
                 std::optional<QString>("alpha"));
        QCOMPARE(DesktopApps::identifier(apps + "loop/loop/kde/notes.desktop"),
                 std::optional<QString>("kde-notes"));
        QCOMPARE(DesktopApps::identifier(apps + "kde/up/kde/notes.desktop"),
                 std::optional<QString>("kde-notes"));
        QCOMPARE(DesktopApps::identifier(apps + "extra/tool.desktop"),
                 std::optional<QString>("extra-tool"));
        QCOMPARE(DesktopApps::identifier(apps + "linked.desktop"),
                 std::optional<QString>("linked"));
    }

    void programsResolveToTheirFiles() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = QDir(dir.path()).canonicalPath() + "/bin/";
        QVERIFY(makeExecutable(bin + "real-term"));
        QCOMPARE(::symlink("real-term", QFile::encodeName(bin + "term").constData()), 0);
        QVERIFY(writeTestFile(bin + "plain-file", "not a program\n"));
        QVERIFY(QDir().mkpath(bin + "folder"));
        EnvOverride path("PATH", QFile::encodeName(bin).constData());

        const auto resolved = [](const char* program) {
            return DesktopApps::resolveProgram(QString::fromUtf8(program));
        };
        QCOMPARE(resolved("term"), std::optional<QString>(bin + "real-term"));
        QCOMPARE(resolved(qPrintable(bin + "term")), std::optional<QString>(bin + "real-term"));
        QCOMPARE(resolved("bin/term"), std::nullopt);
        QCOMPARE(resolved("plain-file"), std::nullopt);
        QCOMPARE(resolved(qPrintable(bin + "folder")), std::nullopt);
        QCOMPARE(resolved("missing"), std::nullopt);
        QCOMPARE(resolved(""), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestDesktopApps)
#include "TestDesktopApps.moc"
