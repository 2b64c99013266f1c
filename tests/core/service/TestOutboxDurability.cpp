// What the spool forces to the disk before it reports an item as spooled. This executable
// wraps fsync and fdatasync to see every call (and to make chosen ones fail).

#include "core/service/OutboxStore.h"
#include "support/OutboxFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

using namespace razu;
using namespace razu::test;
using SpoolPart = OutboxStore::SpoolPart;

namespace {

struct SyncLog {
    std::mutex mutex;
    QString under;       // only calls on paths below this are noted
    QStringList entries; // "<relative path>" or "<relative path> (payload there)"
    QString failingName; // a sync of an entry with this last component fails
};

SyncLog& syncLog() {
    static SyncLog log;
    return log;
}

void note(const QString& entry) {
    SyncLog& log = syncLog();
    std::lock_guard lock(log.mutex);
    log.entries.append(entry);
}

int noteSync(int fd, int (*real)(int)) {
    char target[4096];
    const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(),
                                 target, sizeof target - 1);
    const QString path = n > 0 ? QFile::decodeName(QByteArray(target, n)) : QString();
    SyncLog& log = syncLog();
    {
        std::lock_guard lock(log.mutex);
        if (!log.under.isEmpty() && path.startsWith(log.under)) {
            const QFileInfo info(path);
            // For a file in an item folder: was "payload.json" already there when it synced?
            const QString folder = info.isDir() ? path : info.absolutePath();
            QString entry = path.mid(log.under.size() + 1);
            if (entry.isEmpty()) entry = QStringLiteral(".");
            if (QFileInfo::exists(folder + QStringLiteral("/payload.json")) &&
                info.fileName() != QLatin1String("payload.json") && folder != log.under)
                entry += QStringLiteral(" (payload there)");
            log.entries.append(entry);
            if (!log.failingName.isEmpty() && info.fileName() == log.failingName) {
                errno = EIO;
                return -1;
            }
        }
    }
    return real(fd);
}

} // namespace

extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return noteSync(fd, real);
}

extern "C" int fdatasync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    return noteSync(fd, real);
}

class TestOutboxDurability : public QObject {
    Q_OBJECT

    static OutboxStore::SpoolItem item(QList<SpoolPart> parts) {
        OutboxStore::SpoolItem item;
        item.kind = QStringLiteral("drop");
        item.actor = QStringLiteral("Ada");
        item.parts = std::move(parts);
        return item;
    }

    // Starts a store and notes the syncs below its root from then on.
    static void start(OutboxFixture& f, const QString& failingName = {}) {
        f.start();
        f.settle(); // the root exists
        SyncLog& log = syncLog();
        std::lock_guard lock(log.mutex);
        log.under = QDir(f.root()).canonicalPath();
        log.entries.clear();
        log.failingName = failingName;
    }

private slots:
    void cleanup() {
        SyncLog& log = syncLog();
        std::lock_guard lock(log.mutex);
        log.under.clear();
        log.failingName.clear();
    }

    void everythingIsOnDiskBeforeTheSpoolSucceeds_data() {
        QTest::addColumn<QList<SpoolPart>>("parts");
        QTest::addColumn<QStringList>("syncs");
        // The part files' data and names first, then the payload that lists them, then the
        // names of the payload and of the item folder.
        QTest::newRow("part files")
            << QList<SpoolPart>{SpoolPart::image("PNG", "image/png", "png"), SpoolPart::text("t"),
                                SpoolPart::file("TXT", "text/plain", "a.txt")}
            << QStringList{"ID/part-1.png",   "ID/part-2.txt",      "ID",
                           "ID/payload.json", "ID (payload there)", "."};
        QTest::newRow("text only") << QList<SpoolPart>{SpoolPart::text("t")}
                                   << QStringList{"ID/payload.json", "ID (payload there)", "."};
    }
    void everythingIsOnDiskBeforeTheSpoolSucceeds() {
        QFETCH(QList<SpoolPart>, parts);
        QFETCH(QStringList, syncs);
        OutboxFixture f;
        start(f);

        bool done = false;
        QString id;
        f.store->spool(item(parts), [&](const QString& ref, std::optional<QString> error) {
            QVERIFY(!error);
            note(QStringLiteral("done"));
            id = ref;
            done = true;
        });
        QTRY_VERIFY(done);

        syncs.replaceInStrings(QStringLiteral("ID"), id);
        syncs.append(QStringLiteral("done"));
        std::lock_guard lock(syncLog().mutex);
        QCOMPARE(syncLog().entries, syncs);
    }

    void aFailedSyncFailsTheSpool_data() {
        QTest::addColumn<QString>("failing");
        QTest::newRow("part file") << "part-1.png";
        QTest::newRow("payload") << "payload.json";
        QTest::newRow("outbox folder") << "outbox";
    }
    void aFailedSyncFailsTheSpool() {
        QFETCH(QString, failing);
        OutboxFixture f;
        start(f, failing);

        bool done = false;
        std::optional<QString> error;
        QString id;
        f.store->spool(item({SpoolPart::image("PNG", "image/png", "png")}),
                       [&](const QString& ref, std::optional<QString> why) {
                           id = ref;
                           error = why;
                           done = true;
                       });
        QTRY_VERIFY(done);
        QVERIFY(error);
        QVERIFY2(error->contains(failing), qPrintable(*error));
        QVERIFY(!QFileInfo::exists(f.root() + QLatin1Char('/') + id));
        QCOMPARE(f.store->snapshot().pendingCount, 0);
    }
};

QTEST_GUILESS_MAIN(TestOutboxDurability)
#include "TestOutboxDurability.moc"
