// The applications a menu would list, read from two applications folders the way the
// desktop ranks them, and the files of their icons in a small icon theme.

#include "core/base/IconThemes.h"
#include "core/base/InstalledApps.h"

#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace razu;
using razu::test::writeTestFile;
using App = InstalledApps::Application;

namespace {

QByteArray entry(const QByteArray& keys) {
    return "[Desktop Entry]\n" + keys + "\n[Desktop Action new]\nName=Not the name\n";
}

} // namespace

class TestInstalledApps : public QObject {
    Q_OBJECT
private slots:
    void whatAMenuLists() {
        QTemporaryDir dir;
        const QString user = dir.filePath(QStringLiteral("user/applications"));
        const QString system = dir.filePath(QStringLiteral("system/applications"));
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QVERIFY(writeTestFile(path, bytes));
        };
        write(system + "/editor.desktop", entry("Type=Application\nName=Editor\nIcon=accessories"));
        write(system + "/kde/notes.desktop", entry("Name=Notes")); // no Type: still listed
        write(system + "/daemon.desktop", entry("Type=Application\nName=Daemon\nNoDisplay=true"));
        write(system + "/site.desktop", entry("Type=Link\nName=Site\nURL=https://x.example"));
        write(system + "/nameless.desktop", entry("Type=Application\nIcon=x"));
        write(system + "/removed.desktop", entry("Type=Application\nName=Removed"));
        write(system + "/viewer.desktop", entry("Type=Application\nName=System Viewer"));
        write(system + "/readme.txt", "Name=Not an entry\n");
        // The user's own files stand in for the system's: one hides an application, one
        // renames another, and one that is no entry at all hides nothing.
        write(user + "/removed.desktop", entry("Type=Application\nName=Removed\nHidden=true"));
        write(user + "/viewer.desktop", entry("Type=Application\nName=My Viewer"));
        write(user + "/editor.desktop", "not a desktop entry\n");
        // A pipe named like a desktop file would hold the reading up for good.
        QVERIFY(::mkfifo(QFile::encodeName(user + "/pipe.desktop").constData(), 0600) == 0);

        QList<QList<App>> batches;
        InstalledApps::read(
            {user, system, dir.filePath("missing")}, [] { return false; },
            [&](const QList<App>& batch) { batches << batch; });
        QList<App> all;
        for (const QList<App>& batch : batches)
            all << batch;
        QCOMPARE(all, (QList<App>{{"viewer", "My Viewer", ""},
                                  {"editor", "Editor", "accessories"},
                                  {"kde-notes", "Notes", ""}}));
        // Each folder's applications are handed on when the folder is done.
        QCOMPARE(batches.size(), 2);

        // Small batches, and a reading cancelled after the first.
        batches.clear();
        InstalledApps::read(
            {user, system}, [&] { return !batches.isEmpty(); },
            [&](const QList<App>& batch) { batches << batch; }, 1);
        QCOMPARE(batches, (QList<QList<App>>{{{"viewer", "My Viewer", ""}}}));
    }

    // Links among the applications folders: each real folder is read once, however many
    // links lead to it (to ".", to a folder above, in a circle), and the ids are those of the
    // first way to it; real folders go before links, so a folder named both ways keeps its
    // own name. A link to a folder elsewhere is read as a folder of its own.
    void eachRealFolderIsReadOnce_data() {
        QTest::addColumn<QStringList>("links"); // "name=target", made in the user's folder
        QTest::addColumn<QStringList>("ids");   // every id listed, in order
        const QStringList plain{"alpha", "beta", "gamma", "kde-notes"};
        QTest::newRow("none") << QStringList() << plain;
        QTest::newRow("one link to .") << QStringList{"loop=."} << plain;
        QTest::newRow("two links to .") << QStringList{"loop=.", "more=."} << plain;
        QTest::newRow("three links to .") << QStringList{"loop=.", "more=.", "most=."} << plain;
        QTest::newRow("a link to the folder above") << QStringList{"kde/up=.."} << plain;
        QTest::newRow("links in a circle") << QStringList{"kde/round=../ring", "ring=kde"} << plain;
        QTest::newRow("a second name for a folder") << QStringList{"a-kde=kde"} << plain;
        QTest::newRow("a folder elsewhere")
            << QStringList{"extra=../../elsewhere"}
            << QStringList{"alpha", "beta", "gamma", "kde-notes", "extra-tool"};
    }
    void eachRealFolderIsReadOnce() {
        QFETCH(QStringList, links);
        QFETCH(QStringList, ids);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString user = dir.filePath(QStringLiteral("user/applications"));
        for (const char* name : {"alpha", "beta", "gamma"})
            QVERIFY(
                writeTestFile(user + "/" + name + ".desktop", entry("Name=" + QByteArray(name))));
        QVERIFY(writeTestFile(user + "/kde/notes.desktop", entry("Name=notes")));
        QVERIFY(writeTestFile(dir.filePath("elsewhere/tool.desktop"), entry("Name=tool")));
        for (const QString& link : links) {
            const QString name = link.section('=', 0, 0);
            const QString target = link.section('=', 1);
            QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                               QFile::encodeName(user + "/" + name).constData()),
                     0);
        }

        QStringList listed;
        InstalledApps::read(
            {user, user}, [] { return false; },
            [&](const QList<App>& batch) {
                for (const App& app : batch)
                    listed << app.id;
            });
        QCOMPARE(listed, ids);
    }

    // The nearest size in the theme asked for, then what it inherits, then hicolor, then
    // the pixmaps folder; an absolute path as it is.
    void iconFiles_data() {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("file"); // below the fixture; empty: none
        QTest::newRow("nearest size") << "editor" << 28 << "icons/Plain/32x32/apps/editor.png";
        QTest::newRow("small") << "editor" << 16 << "icons/Plain/16x16/apps/editor.png";
        QTest::newRow("scale 2 folders left out") << "retina" << 32 << "";
        QTest::newRow("inherited") << "terminal" << 24 << "icons/Base/scalable/apps/terminal.png";
        QTest::newRow("hicolor last") << "browser" << 24 << "icons/hicolor/48x48/apps/browser.png";
        QTest::newRow("theme before hicolor") << "mail" << 24 << "icons/Plain/16x16/apps/mail.png";
        QTest::newRow("pixmaps") << "old" << 24 << "pixmaps/old.xpm";
        QTest::newRow("pixmaps, named with its kind") << "old.xpm" << 24 << "pixmaps/old.xpm";
        QTest::newRow("theme, named with its kind")
            << "editor.png" << 28 << "icons/Plain/32x32/apps/editor.png";
        QTest::newRow("absolute") << "@/pixmaps/old.xpm" << 24 << "pixmaps/old.xpm";
        QTest::newRow("absolute, missing") << "@/pixmaps/none.png" << 24 << "";
        QTest::newRow("a path, not a name") << "../pixmaps/old" << 24 << "";
        QTest::newRow("unknown kind") << "notes" << 24 << "";
        QTest::newRow("none") << "missing" << 24 << "";
    }
    void iconFiles() {
        QFETCH(QString, icon);
        QFETCH(int, size);
        QFETCH(QString, file);
        QTemporaryDir dir;
        const auto write = [&](const QString& path, const QByteArray& bytes = "x") {
            QVERIFY(writeTestFile(dir.filePath(path), bytes));
        };
        write("icons/Plain/index.theme", "[Icon Theme]\nName=Plain\nInherits=Base\n"
                                         "Directories=16x16/apps,32x32/apps,32x32@2/apps\n"
                                         "[16x16/apps]\nSize=16\nType=Fixed\n"
                                         "[32x32/apps]\nSize=32\nType=Fixed\n"
                                         "[32x32@2/apps]\nSize=32\nScale=2\nType=Fixed\n");
        write("icons/Plain/16x16/apps/editor.png");
        write("icons/Plain/32x32/apps/editor.png");
        write("icons/Plain/32x32@2/apps/retina.png");
        write("icons/Plain/16x16/apps/mail.png");
        write("icons/Plain/16x16/apps/notes.tiff");
        write("icons/Base/index.theme", "[Icon Theme]\nName=Base\nDirectories=scalable/apps\n"
                                        "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\n"
                                        "Type=Scalable\n");
        write("icons/Base/scalable/apps/terminal.png");
        write("icons/hicolor/index.theme",
              "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n[48x48/apps]\nSize=48\n");
        write("icons/hicolor/48x48/apps/browser.png");
        write("icons/hicolor/48x48/apps/mail.png");
        write("pixmaps/old.xpm");

        if (icon.startsWith(QLatin1Char('@'))) icon = dir.path() + icon.mid(1);
        const IconThemes themes(
            {{dir.filePath("missing"), dir.filePath("icons")}, {dir.filePath("pixmaps")}},
            {QStringLiteral("Plain")}, {"png", "xpm"});
        QCOMPARE(themes.find(icon, size),
                 file.isEmpty() ? std::nullopt : std::optional<QString>(dir.filePath(file)));
    }
};

QTEST_GUILESS_MAIN(TestInstalledApps)
#include "TestInstalledApps.moc"
