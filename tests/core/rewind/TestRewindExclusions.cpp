#include "core/rewind/RewindExclusions.h"

#include <QHash>
#include <QTest>

using namespace razu;
using namespace razu::RewindExclusions;

using OptString = std::optional<QString>;
using Apps = QList<ShareableApp>;
using Windows = QList<ShareableWindow>;
using Ids = QList<quint32>;
using Pids = QList<qint32>;

Q_DECLARE_METATYPE(OptString)
Q_DECLARE_METATYPE(razu::RewindExclusions::FilterPlan)
Q_DECLARE_METATYPE(razu::RewindExclusions::AppIdentity)

namespace razu::RewindExclusions {
char* toString(const FilterPlan& plan) {
    QStringList pids, ids;
    for (const qint32 pid : plan.includedPIDs)
        pids << QString::number(pid);
    for (const quint32 id : plan.exceptedWindowIDs)
        ids << QString::number(id);
    return qstrdup(("included [" + pids.join(", ") + "] excepted [" + ids.join(", ") + "]")
                       .toUtf8()
                       .constData());
}
} // namespace razu::RewindExclusions

namespace {

RewindSettings withApps(const QStringList& apps) {
    RewindSettings settings;
    settings.capture.exclusions.apps = apps;
    return settings;
}

// The program itself runs as 10; a browser (20), an editor (30), a password manager (40)
// and an application the user may exclude (50). The browser has a plain window, a window
// without a title and two private ones, one marked in capitals.
const qint32 selfPID = 10;
const Apps desktopApps{
    {"com.example.razu", selfPID}, {"org.example.browser", 20}, {"org.example.editor", 30},
    {"com.bitwarden.desktop", 40}, {"com.example.Chat", 50},
};
const Windows desktopWindows{
    {1, 20, "Start page"},
    {2, 20, "Search (Incognito)"},
    {3, 30, "notes.txt"},
    {4, 40, "Vault — Private Browsing"}, // private by title, but its application is excluded
    {5, std::nullopt, "New InPrivate tab"},
    {6, 20, "Docs \u2014 INCOGNITO"},
    {7, 50, "Private window"},
    {8, 20, std::nullopt},
};

// The desktop files of the identity table, by entry.
std::optional<DesktopApp> desktopFileOf(const QString& entry) {
    static const QHash<QString, DesktopApp> files{
        // Named after the package, its windows after the program.
        {"rxvt-unicode", {QString("URxvt"), QString("urxvt"), QString("/usr/bin/urxvt"), {}}},
        {"org.example.Scratch",
         {{}, QString("scratchpad"), QString("/opt/scratch/bin/scratchpad"), {}}},
        {"org.example.Launcher", {{}, {}, {}, QString("org.example.Real")}},
        {"org.example.PyTool", {{}, QString("python3"), QString("/usr/bin/python3.11"), {}}},
        // A name of its own that resolves to a shell.
        {"org.example.Shell", {{}, QString("/usr/local/bin/tool"), QString("/usr/bin/dash"), {}}},
        {"org.keepassxc.KeePassXC", {{}, QString("keepassxc"), QString("/usr/bin/keepassxc"), {}}},
    };
    const auto it = files.find(entry);
    return it == files.end() ? std::nullopt : std::optional<DesktopApp>(*it);
}

AppIdentity unreadable(AppIdentity identity, bool executable, bool flatpakID) {
    identity.executableUnreadable = executable;
    identity.flatpakIDUnreadable = flatpakID;
    return identity;
}

} // namespace

class TestRewindExclusions : public QObject {
    Q_OBJECT
private slots:
    void builtInTable() {
        // The original six, and the names of the desktop's password managers.
        for (const char* id : {"com.1password.1password", "com.agilebits.onepassword7",
                               "com.agilebits.onepassword-osx", "com.apple.keychainaccess",
                               "com.apple.Passwords", "com.bitwarden.desktop"})
            QVERIFY2(builtInBundleIDs().contains(id), id);
        QCOMPARE(builtInBundleIDs().size(), 16);
        QCOMPARE(privateWindowMarkers[1], u"\u2014 incognito");
        for (const QStringView marker : privateWindowMarkers)
            QCOMPARE(marker.toString(), marker.toString().toLower());
    }

    void privateWindow_data() {
        QTest::addColumn<OptString>("title");
        QTest::addColumn<bool>("expected");

        QTest::newRow("absent") << OptString() << false;
        QTest::newRow("empty") << OptString("") << false;
        QTest::newRow("blanks") << OptString("   ") << false;
        QTest::newRow("plain") << OptString("Inbox - Mail") << false;
        QTest::newRow("word alone") << OptString("Incognito mode explained") << false;
        QTest::newRow("private alone") << OptString("Private notes") << false;
        QTest::newRow("en dash") << OptString("Docs \u2013 Incognito") << false;

        QTest::newRow("parenthesised") << OptString("New Tab (Incognito)") << true;
        QTest::newRow("em dash capitals") << OptString("Docs \u2014 INCOGNITO") << true;
        QTest::newRow("hyphen") << OptString("Docs - Incognito") << true;
        QTest::newRow("browsing any case") << OptString("Mozilla Firefox PrIvAtE bRoWsInG") << true;
        QTest::newRow("inprivate") << OptString("[InPrivate] Bing") << true;
        QTest::newRow("private parenthesised") << OptString("Start (Private)") << true;
        QTest::newRow("private window") << OptString("Private Window - Browser") << true;
    }
    void privateWindow() {
        QFETCH(OptString, title);
        QFETCH(bool, expected);
        QCOMPARE(isPrivateWindow(title), expected);
    }

    void excluded_data() {
        QTest::addColumn<OptString>("bundleID");
        QTest::addColumn<bool>("expected");

        QTest::newRow("absent") << OptString() << false;
        QTest::newRow("empty") << OptString("") << false;
        QTest::newRow("other") << OptString("org.example.editor") << false;
        QTest::newRow("prefix of built-in") << OptString("com.bitwarden") << false;
        QTest::newRow("longer than built-in") << OptString("com.bitwarden.desktop.helper") << false;

        for (const QString& id : builtInBundleIDs())
            QTest::addRow("built-in %s", qPrintable(id)) << OptString(id) << true;
        QTest::newRow("built-in upper case") << OptString("COM.APPLE.PASSWORDS") << true;
        QTest::newRow("built-in lower case") << OptString("com.apple.passwords") << true;
        // The desktop's password managers by window class (either part) and desktop file.
        for (const char* id :
             {"KeePassXC", "keepassxc", "org.keepassxc.KeePassXC", "1Password", "1password",
              "Bitwarden", "Seahorse", "org.gnome.seahorse.Application", "kwalletmanager5",
              "KWalletManager", "org.kde.kwalletmanager5"})
            QTest::addRow("desktop %s", id) << OptString(id) << true;
        QTest::newRow("desktop prefix") << OptString("keepass") << false;

        QTest::newRow("user entry") << OptString("com.example.chat") << true;
        QTest::newRow("user entry other case") << OptString("COM.EXAMPLE.CHAT") << true;
        QTest::newRow("padded entry is not trimmed") << OptString("com.example.padded") << false;
        QTest::newRow("padded entry as written") << OptString(" com.example.padded ") << true;
    }
    void excluded() {
        QFETCH(OptString, bundleID);
        QFETCH(bool, expected);
        const RewindSettings settings = withApps({"com.example.Chat", " com.example.padded "});
        QCOMPARE(isExcluded(bundleID, settings), expected);
        // Resolved without desktop files, the entries decide the same for a window class,
        // among the other names of one application.
        const ExcludedApps excluded = resolve(settings.capture.exclusions.apps);
        QCOMPARE(isExcluded(bundleID, AppIdentity{}, excluded), expected);
        AppIdentity names{{"org.example.unrelated"}};
        if (bundleID) names.windowClasses << *bundleID << "another";
        QCOMPARE(isExcluded(std::nullopt, names, excluded), expected);
    }

    // An entry matches every window of its application, however the desktop identifies it,
    // and nothing else.
    void identities_data() {
        QTest::addColumn<AppIdentity>("identity");
        QTest::addColumn<QStringList>("userList");
        QTest::addColumn<bool>("expected");
        const QStringList rxvt{"rxvt-unicode"};

        QTest::newRow("StartupWMClass, class part") << AppIdentity{{"URxvt"}} << rxvt << true;
        QTest::newRow("StartupWMClass, instance part, any case")
            << AppIdentity{{"Terminal", "URXVT"}} << rxvt << true;
        QTest::newRow("desktop id as window class")
            << AppIdentity{{"Rxvt-Unicode"}} << rxvt << true;
        QTest::newRow("desktop id as announced desktop file")
            << AppIdentity{{}, {"rxvt-unicode"}} << rxvt << true;
        QTest::newRow("announced with .desktop")
            << AppIdentity{{}, {"RXVT-UNICODE.desktop"}} << rxvt << true;
        QTest::newRow("StartupWMClass is no desktop file")
            << AppIdentity{{}, {"URxvt"}} << rxvt << false;
        QTest::newRow("the program its desktop file starts")
            << AppIdentity{{"Scratch-bin"}, {}, QString("/opt/scratch/bin/scratchpad")}
            << QStringList{"org.example.Scratch"} << true;
        QTest::newRow("another program")
            << AppIdentity{{"Scratch-bin"}, {}, QString("/opt/scratch/bin/other")}
            << QStringList{"org.example.Scratch"} << false;
        QTest::newRow("Flatpak application named by the entry")
            << AppIdentity{{"sandboxed"},
                           {},
                           QString("/app/bin/sandboxed"),
                           QString("org.example.Sandboxed")}
            << QStringList{"ORG.EXAMPLE.SANDBOXED"} << true;
        QTest::newRow("Flatpak application its desktop file runs")
            << AppIdentity{{}, {}, {}, QString("org.example.Real")}
            << QStringList{"org.example.Launcher"} << true;
        QTest::newRow("an interpreter stands for no application")
            << AppIdentity{{"tool"}, {}, QString("/usr/bin/python3.11")}
            << QStringList{"org.example.PyTool"} << false;
        QTest::newRow("nor a shell behind a name of its own")
            << AppIdentity{{"tool"}, {}, QString("/usr/bin/dash")}
            << QStringList{"org.example.Shell"} << false;
        QTest::newRow("built-in by the program of its desktop file")
            << AppIdentity{{"Qt-app"}, {}, QString("/usr/bin/keepassxc")} << QStringList{} << true;
        QTest::newRow("entry without a desktop file")
            << AppIdentity{{"Notes", "notes"}} << QStringList{"NOTES"} << true;
        QTest::newRow("padded entry is not trimmed")
            << AppIdentity{{"notes"}} << QStringList{" notes"} << false;
        // What cannot be read of a process may be what the list excludes: the built-in list
        // holds both a program file (KeePassXC's, here) and Flatpak ids.
        QTest::newRow("process file unreadable")
            << unreadable(AppIdentity{{"vaultapp"}}, true, false) << QStringList{} << true;
        QTest::newRow("Flatpak application unreadable")
            << unreadable(AppIdentity{{"vaultapp"}, {}, QString("/opt/vault/vaultapp")}, false,
                          true)
            << QStringList{} << true;
        QTest::newRow("nothing matches") << AppIdentity{{"Editor", "editor"},
                                                        {"org.example.Editor"},
                                                        QString("/usr/bin/editor"),
                                                        QString("org.example.Editor")}
                                         << rxvt << false;
    }
    void identities() {
        QFETCH(AppIdentity, identity);
        QFETCH(QStringList, userList);
        QFETCH(bool, expected);
        const ExcludedApps excluded = resolve(userList, &desktopFileOf);
        QCOMPARE(isExcluded(std::nullopt, identity, excluded), expected);
        // The stream leaves out the whole process, whatever its window is called.
        const FilterPlan plan =
            filterPlan(Apps{{"x", 70, identity}, {"y", 71}}, Windows{}, excluded, selfPID);
        QCOMPARE(plan.includedPIDs, expected ? Pids({71}) : Pids({70, 71}));
    }

    // An unknown fact excludes only where a known one could have: a program file where
    // some program file is excluded, a Flatpak application where some entry is shaped like
    // one. A list whose desktop files could not all be read excludes everything.
    void unknownFactsExcludeWhereTheyCouldMatch() {
        ExcludedApps excluded;
        excluded.windowClasses = {"vault", "notes"};
        excluded.desktopIDs = {"vault", "org.example"};
        const AppIdentity noFile = unreadable(AppIdentity{{"editor"}}, true, false);
        const AppIdentity noSandbox = unreadable(AppIdentity{{"editor"}}, false, true);
        QVERIFY(!isExcluded(std::nullopt, noFile, excluded));
        QVERIFY(!isExcluded(std::nullopt, noSandbox, excluded));

        excluded.executables = {"/opt/vault/vaultapp"};
        QVERIFY(isExcluded(std::nullopt, noFile, excluded));
        QVERIFY(!isExcluded(std::nullopt, noSandbox, excluded));
        excluded.desktopIDs.insert("org.example.notes");
        QVERIFY(isExcluded(std::nullopt, noSandbox, excluded));
        QVERIFY(!isExcluded(std::nullopt, AppIdentity{{"editor"}}, excluded));

        excluded.unresolved = true;
        QVERIFY(isExcluded(std::nullopt, AppIdentity{}, excluded));
        QCOMPARE(filterPlan(Apps{{"x", 70}, {"y", 71}}, Windows{}, excluded, selfPID),
                 FilterPlan{});
    }

    void interpreters_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("expected");
        for (const char* name :
             {"/usr/bin/python3.11", "python3", "pypy3", "/usr/lib/jvm/java-17/bin/java", "/bin/sh",
              "bash", "busybox", "guile-3.0", "kioclient5", "env", "/usr/bin/flatpak", "electron25",
              "PERL"})
            QTest::addRow("%s", name) << QString(name) << true;
        for (const char* name : {"/usr/bin/urxvt", "rxvt-unicode", "keepassxc", "shfmt", "javac",
                                 "node-red", "/usr/lib/firefox/firefox", ""})
            QTest::addRow("not %s", name) << QString(name) << false;
    }
    void interpreters() {
        QFETCH(QString, program);
        QFETCH(bool, expected);
        QCOMPARE(isInterpreter(program), expected);
    }

    void plan_data() {
        QTest::addColumn<Apps>("apps");
        QTest::addColumn<Windows>("windows");
        QTest::addColumn<QStringList>("userApps");
        QTest::addColumn<qint32>("self");
        QTest::addColumn<FilterPlan>("expected");

        QTest::newRow("desktop") << desktopApps << desktopWindows << QStringList{"com.example.chat"}
                                 << selfPID << FilterPlan{{20, 30}, {2, 6}};
        QTest::newRow("nothing excluded by the user")
            << desktopApps << desktopWindows << QStringList{} << selfPID
            << FilterPlan{{20, 30, 50}, {2, 6, 7}};
        // The program's identifier is not on any list; its pid alone keeps it out.
        QTest::newRow("other self pid") << desktopApps << desktopWindows << QStringList{}
                                        << qint32(99) << FilterPlan{{10, 20, 30, 50}, {2, 6, 7}};
        QTest::newRow("browser excluded")
            << desktopApps << desktopWindows << QStringList{"ORG.EXAMPLE.BROWSER"} << selfPID
            << FilterPlan{{30, 50}, {7}};
        QTest::newRow("only self and excluded")
            << Apps{{"com.example.razu", selfPID}, {"com.1password.1password", 20}}
            << desktopWindows << QStringList{} << selfPID << FilterPlan{};
        QTest::newRow("no apps") << Apps{} << desktopWindows << QStringList{} << selfPID
                                 << FilterPlan{};
        QTest::newRow("no windows")
            << desktopApps << Windows{} << QStringList{} << selfPID << FilterPlan{{20, 30, 50}, {}};
        // Each entry stands for itself; order follows the input on both sides.
        // One process under several names: the excluded name keeps all of it out, and an
        // alias counts as much as the main identifier.
        QTest::newRow("process with an excluded window class")
            << Apps{{"org.example.editor", 30}, {"KeePassXC", 40}, {"helper", 40}}
            << Windows{{1, 30, "a"}, {2, 40, "b"}} << QStringList{} << selfPID
            << FilterPlan{{30}, {}};
        QTest::newRow("excluded by announced desktop file")
            << Apps{{"org.example.editor", 30},
                    {"Vault", 40, AppIdentity{{"vault"}, {"org.gnome.seahorse.Application"}}}}
            << Windows{} << QStringList{} << selfPID << FilterPlan{{30}, {}};
        QTest::newRow("instance name on the user's list")
            << Apps{{"org.example.editor", 30,
                     AppIdentity{{"editor"}, {"org.example.Editor.desktop"}}},
                    {"b.app", 7}}
            << Windows{} << QStringList{"EDITOR"} << selfPID << FilterPlan{{7}, {}};
        QTest::newRow("repeated pid, window order")
            << Apps{{"b.app", 7}, {"a.app", 3}, {"b.app", 7}}
            << Windows{{9, 7, "x (incognito)"}, {4, 3, "y inprivate"}, {1, 7, "z"}} << QStringList{}
            << selfPID << FilterPlan{{7, 3, 7}, {9, 4}};
    }
    void plan() {
        QFETCH(Apps, apps);
        QFETCH(Windows, windows);
        QFETCH(QStringList, userApps);
        QFETCH(qint32, self);
        QFETCH(FilterPlan, expected);
        QCOMPARE(filterPlan(apps, windows, withApps(userApps), self), expected);
    }

    void uncovered_data() {
        QTest::addColumn<Windows>("onScreen");
        QTest::addColumn<FilterPlan>("plan");
        QTest::addColumn<Ids>("expected");

        const FilterPlan current =
            filterPlan(desktopApps, desktopWindows, RewindSettings{}, selfPID);
        QTest::newRow("plan covers everything") << desktopWindows << current << Ids{};

        // Built before the browser's two private windows opened.
        const FilterPlan earlier =
            filterPlan(desktopApps, Windows{desktopWindows[0]}, RewindSettings{}, selfPID);
        QTest::newRow("plan built before") << desktopWindows << earlier << Ids{2, 6, 7};

        // Only private windows of included owners count: not the password manager's, not the
        // one without an owner, not the ones with plain or no titles.
        QTest::newRow("empty plan") << desktopWindows << FilterPlan{} << Ids{};
        QTest::newRow("one owner") << desktopWindows << FilterPlan{{20}, {}} << Ids{2, 6};
        QTest::newRow("partly covered") << desktopWindows << FilterPlan{{20, 50}, {6}} << Ids{2, 7};
        QTest::newRow("nothing on screen") << Windows{} << FilterPlan{{20}, {}} << Ids{};
        QTest::newRow("input order")
            << Windows{{30, 1, "b (private)"}, {10, 1, "a (private)"}, {20, 1, "c"}}
            << FilterPlan{{1}, {}} << Ids{30, 10};
    }
    void uncovered() {
        QFETCH(Windows, onScreen);
        QFETCH(FilterPlan, plan);
        QFETCH(Ids, expected);
        QCOMPARE(uncoveredPrivateWindows(onScreen, plan), expected);
    }

    void blockedSite_data() {
        QTest::addColumn<OptString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sites");
        QTest::addColumn<OptString>("expected");

        const QStringList bank{"bank.example"};
        const OptString none;
        const OptString hit("bank.example");

        QTest::newRow("no sites") << none << "bank.example" << QStringList{} << none;
        QTest::newRow("nothing shown") << none << "" << bank << none;
        QTest::newRow("whole text") << none << "bank.example" << bank << hit;
        QTest::newRow("capitals in text") << none << "Open BANK.Example now" << bank << hit;

        // Whole words only: bounded by anything but a-z, 0-9 and "-".
        QTest::newRow("subdomain") << none << "www.bank.example" << bank << hit;
        QTest::newRow("parentheses") << none << "(bank.example)" << bank << hit;
        QTest::newRow("with path") << none << "bank.example/login?x=1" << bank << hit;
        QTest::newRow("after scheme") << none << "https://bank.example" << bank << hit;
        QTest::newRow("letter before") << none << "mybank.example" << bank << none;
        QTest::newRow("hyphen before") << none << "my-bank.example" << bank << none;
        QTest::newRow("digit after") << none << "bank.example2" << bank << none;
        QTest::newRow("longer word") << none << "bank.examples" << bank << none;
        QTest::newRow("hyphen after") << none << "bank.example-x" << bank << none;
        QTest::newRow("underscore bounds") << none << "_bank.example_" << bank << hit;
        QTest::newRow("letter beyond ascii bounds") << none << "\u00e9bank.example" << bank << hit;
        // The dot is a literal, not "any character".
        QTest::newRow("dot is literal") << none << "bankxexample" << bank << none;
        QTest::newRow("metacharacters")
            << none << "see a+b.example" << QStringList{"a+b.example"} << OptString("a+b.example");
        QTest::newRow("metacharacters literal")
            << none << "see aab.example" << QStringList{"a+b.example"} << none;

        // A site listed with a path must appear with that path.
        const QStringList withPath{"bank.example/private"};
        QTest::newRow("path present") << none << "bank.example/private/statements" << withPath
                                      << OptString("bank.example/private");
        QTest::newRow("path missing") << none << "bank.example/public" << withPath << none;

        // Title and text form one haystack, the title first, then a line feed.
        QTest::newRow("title only, at its end")
            << OptString("Statements - bank.example") << "Balance" << bank << hit;
        QTest::newRow("title only, at its start")
            << OptString("bank.example - Statements") << "" << bank << hit;
        QTest::newRow("title touches text") << OptString("bank") << ".example" << bank << none;
        QTest::newRow("text at its end") << OptString("Mail") << "from bank.example" << bank << hit;

        // Normalisation.
        QTest::newRow("normalised")
            << none << "bank.example" << QStringList{"  HTTPS://Bank.Example/ \n"} << hit;
        QTest::newRow("http prefix")
            << none << "bank.example" << QStringList{"http://bank.example//"} << hit;
        QTest::newRow("scheme inside")
            << none << "bank.example" << QStringList{"bank.https://example"} << hit;
        QTest::newRow("scheme only is skipped")
            << none << "https:// and bank.example"
            << QStringList{"https://", "/", "", "bank.example"} << hit;
        QTest::newRow("blank sites only") << none << "  " << QStringList{" ", "\n", "//"} << none;

        // The first site in list order wins, not the first in the text.
        QTest::newRow("list order") << none << "mail.example then bank.example"
                                    << QStringList{"bank.example", "mail.example"} << hit;
        QTest::newRow("list order reversed")
            << none << "mail.example then bank.example"
            << QStringList{"Missing.example", "MAIL.example", "bank.example"}
            << OptString("mail.example");
    }
    void blockedSite() {
        QFETCH(OptString, title);
        QFETCH(QString, text);
        QFETCH(QStringList, sites);
        QFETCH(OptString, expected);
        QCOMPARE(matchesBlockedSite(title, text, sites), expected);
    }
};

QTEST_GUILESS_MAIN(TestRewindExclusions)
#include "TestRewindExclusions.moc"
