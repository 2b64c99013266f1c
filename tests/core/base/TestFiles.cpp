#include "core/base/Files.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace razu;
using razu::test::writeTestFile;

namespace {

// The permission bits of a path, without following a link.
int modeOf(const QString& path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return st.st_mode & 07777;
}

bool exists(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool link(const QString& target, const QString& path) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) ==
           0;
}

// Sets the process's umask for the life of the object.
class Umask {
public:
    explicit Umask(mode_t mask)
        : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

} // namespace

class TestFiles : public QObject {
    Q_OBJECT
private slots:
    // Every fixture has a tree "tree" to remove beside a folder "outside" holding
    // "outside/keep.txt", which must survive whatever the tree links to.
    void removeTree_data() {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("nested folders and files") << "nested";
        QTest::newRow("link to a folder outside") << "dirLink";
        QTest::newRow("link to a file outside") << "fileLink";
        QTest::newRow("relative link deeper down") << "deepLink";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("link to the tree's parent") << "parentLink";
        QTest::newRow("the named path is a link") << "treeIsLink";
        QTest::newRow("a named pipe inside") << "fifo";
        QTest::newRow("an empty folder without permissions") << "lockedFolder";
        QTest::newRow("a plain file") << "file";
        QTest::newRow("missing") << "missing";
    }
    void removeTree() {
        QFETCH(QString, fixture);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString outside = temp.filePath(QStringLiteral("outside"));
        const QString tree = temp.filePath(QStringLiteral("tree"));
        QVERIFY(writeTestFile(outside + QStringLiteral("/keep.txt"), "keep"));
        QVERIFY(writeTestFile(outside + QStringLiteral("/sub/keep.txt"), "keep"));

        if (fixture == QLatin1String("nested")) {
            QVERIFY(writeTestFile(tree + QStringLiteral("/a/b/c/part-0.bin"), "x"));
            QVERIFY(writeTestFile(tree + QStringLiteral("/.hidden"), "x"));
            QVERIFY(QDir().mkpath(tree + QStringLiteral("/empty")));
        } else if (fixture == QLatin1String("dirLink")) {
            QVERIFY(writeTestFile(tree + QStringLiteral("/payload.json"), "{}"));
            QVERIFY(link(outside, tree + QStringLiteral("/out")));
        } else if (fixture == QLatin1String("fileLink")) {
            QVERIFY(QDir().mkpath(tree));
            QVERIFY(
                link(outside + QStringLiteral("/keep.txt"), tree + QStringLiteral("/part-0.bin")));
        } else if (fixture == QLatin1String("deepLink")) {
            QVERIFY(QDir().mkpath(tree + QStringLiteral("/a/b")));
            QVERIFY(link(QStringLiteral("../../../outside"), tree + QStringLiteral("/a/b/out")));
        } else if (fixture == QLatin1String("dangling")) {
            QVERIFY(QDir().mkpath(tree));
            QVERIFY(link(temp.filePath(QStringLiteral("nowhere")), tree + QStringLiteral("/gone")));
        } else if (fixture == QLatin1String("parentLink")) {
            QVERIFY(QDir().mkpath(tree));
            QVERIFY(link(QStringLiteral(".."), tree + QStringLiteral("/up")));
        } else if (fixture == QLatin1String("treeIsLink")) {
            QVERIFY(link(outside, tree));
        } else if (fixture == QLatin1String("fifo")) {
            QVERIFY(QDir().mkpath(tree));
            QCOMPARE(::mkfifo(QFile::encodeName(tree + QStringLiteral("/pipe")).constData(), 0600),
                     0);
        } else if (fixture == QLatin1String("lockedFolder")) {
            QVERIFY(QDir().mkpath(tree + QStringLiteral("/locked")));
            QVERIFY(QFile::setPermissions(tree + QStringLiteral("/locked"), {}));
        } else if (fixture == QLatin1String("file")) {
            QVERIFY(writeTestFile(tree, "token"));
        }

        QString error;
        QVERIFY2(files::removeTree(tree, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QVERIFY(!exists(tree));
        // Nothing the tree pointed at went with it.
        QCOMPARE(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/sub/keep.txt")));
        QVERIFY(QFileInfo::exists(temp.path()));
    }

    // Folders are made 0700 and files 0600 whatever the umask allows; what exists already
    // keeps its place.
    void privateModes_data() {
        QTest::addColumn<int>("umask");
        QTest::newRow("umask 000") << 0;
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 077") << 077;
    }
    void privateModes() {
        QFETCH(int, umask);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const Umask mask(static_cast<mode_t>(umask));

        const QString deep = temp.filePath(QStringLiteral("a/b/c"));
        QString error;
        QVERIFY2(files::makePrivateDirectory(deep, &error), qPrintable(error));
        for (const QString& folder :
             {QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c")})
            QCOMPARE(modeOf(temp.filePath(folder)), 0700);
        // Again: an existing folder is no error.
        QVERIFY2(files::makePrivateDirectory(deep, &error), qPrintable(error));

        const QString file = deep + QStringLiteral("/part-0.bin");
        QVERIFY2(files::writePrivateFile(file, "first", &error), qPrintable(error));
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(files::readFile(file), std::optional<QByteArray>("first"));
    }

    void privateFileOverAnExistingOne() {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString file = temp.filePath(QStringLiteral("payload.json"));
        QVERIFY(writeTestFile(file, "a longer earlier content"));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);

        QString error;
        QVERIFY2(files::writePrivateFile(file, "short", &error), qPrintable(error));
        QCOMPARE(files::readFile(file), std::optional<QByteArray>("short"));
        QCOMPARE(modeOf(file), 0600);
    }

    void failuresSayWhy_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder where a file is") << "dirOverFile";
        QTest::newRow("folder where a dangling link is") << "dirOverLink";
        QTest::newRow("folder below a file") << "dirUnderFile";
        QTest::newRow("file in a missing folder") << "fileInMissing";
    }
    void failuresSayWhy() {
        QFETCH(QString, kind);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString blocker = temp.filePath(QStringLiteral("blocker"));
        QString error;
        bool ok = true;
        if (kind == QLatin1String("dirOverFile")) {
            QVERIFY(writeTestFile(blocker, "x"));
            ok = files::makePrivateDirectory(blocker, &error);
        } else if (kind == QLatin1String("dirOverLink")) {
            QVERIFY(link(temp.filePath(QStringLiteral("nowhere")), blocker));
            ok = files::makePrivateDirectory(blocker, &error);
            QVERIFY(!QFileInfo::exists(temp.filePath(QStringLiteral("nowhere"))));
        } else if (kind == QLatin1String("dirUnderFile")) {
            QVERIFY(writeTestFile(blocker, "x"));
            ok = files::makePrivateDirectory(blocker + QStringLiteral("/sub"), &error);
        } else {
            ok = files::writePrivateFile(blocker + QStringLiteral("/payload.json"), "{}", &error);
        }
        QVERIFY(!ok);
        QVERIFY2(error.contains(blocker), qPrintable(error));
        QVERIFY(!files::readFile(blocker + QStringLiteral("/payload.json")));
    }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "TestFiles.moc"
