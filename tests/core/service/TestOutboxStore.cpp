#include "core/service/OutboxStore.h"
#include "support/OutboxFixture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace razu;
using namespace razu::test;
using SpoolPart = OutboxStore::SpoolPart;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QVERIFY(writeTestFile(path, bytes));
}

QByteArray payloadJson(const QString& ref, const QString& createdAt, const QString& kind = "area") {
    return QStringLiteral(
               R"({"kind":"%3","createdAt":"%2","clientRef":"%1","actor":"Ada","parts":[]})")
        .arg(ref, createdAt, kind)
        .toUtf8();
}

QFile::Permissions mode(const QString& path) {
    return QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

} // namespace

class TestOutboxStore : public QObject {
    Q_OBJECT
private slots:
    void spoolWritesTheItemLayout() {
        OutboxFixture f;
        f.start();
        OutboxStore::SpoolItem item;
        item.kind = QStringLiteral("drop");
        item.actor = QStringLiteral("Ada");
        item.parts = {SpoolPart::text("note"), SpoolPart::image("PNG", "image/png", "png"),
                      SpoolPart::file("TXT", "text/plain", "notes.txt"), SpoolPart::todo("- a"),
                      SpoolPart::file("R", "application/octet-stream", "report")};
        item.context = CaptureContext{QStringLiteral("Mail"), {}, {}};
        item.fields = QMap<QString, QString>{{"k", "vv"}};

        f.time.setNow(QDateTime(QDate(2026, 3, 1), QTime(17, 5, 9, 640), Qt::UTC));
        const QString id = f.spoolAndWait(item);
        QVERIFY(id.startsWith("razu-"));

        const QString folder = f.root() + "/" + id;
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{"part-1.png", "part-2.txt", "part-3", "payload.json"}));
        QCOMPARE(mode(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QCOMPARE(mode(folder + "/" + name), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(mode(f.root()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QFile file(folder + "/payload.json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject payload = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(payload.value("clientRef").toString(), id);
        QCOMPARE(payload.value("createdAt").toString(), QStringLiteral("2026-03-01T17:05:09Z"));
        QCOMPARE(payload.value("context").toObject().value("app").toString(),
                 QStringLiteral("Mail"));
        const QJsonArray parts = payload.value("parts").toArray();
        QCOMPARE(parts.size(), 5);
        QCOMPARE(parts[0].toObject(), (QJsonObject{{"type", "text"}, {"text", "note"}}));
        QCOMPARE(parts[1].toObject(), (QJsonObject{{"type", "image"},
                                                   {"file", "part-1.png"},
                                                   {"filename", "razu-1.png"},
                                                   {"contentType", "image/png"}}));
        QCOMPARE(parts[2].toObject(), (QJsonObject{{"type", "file"},
                                                   {"file", "part-2.txt"},
                                                   {"filename", "notes.txt"},
                                                   {"contentType", "text/plain"}}));
        QCOMPARE(parts[3].toObject(), (QJsonObject{{"type", "todo"}, {"text", "- a"}}));
        QCOMPARE(parts[4].toObject().value("file").toString(), QStringLiteral("part-3"));
        QCOMPARE(parts[4].toObject().value("filename").toString(), QStringLiteral("report"));

        // Size at writing: part bytes, texts, field values and the payload itself.
        const auto snapshot = f.store->snapshot();
        QCOMPARE(snapshot.items.size(), 1);
        QCOMPARE(snapshot.items[0].sizeBytes, 3 + 3 + 1 + 4 + 3 + 2 + file.size());
    }

    void completionComesAfterTheChange() {
        OutboxFixture f;
        f.start();
        f.settle();
        f.order.clear();
        const QString first = f.spoolAndWait(OutboxFixture::snap("a"));
        const QString second = f.spoolAndWait(OutboxFixture::snap("b"));
        QCOMPARE(f.order, (QStringList{"change", "done:" + first, "change", "done:" + second}));
        const auto items = f.store->snapshot().items;
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].id, first);
        QCOMPARE(items[1].id, second);
    }

    void spoolThatCannotBeWrittenLeavesNothing() {
        OutboxFixture f;
        writeFile(f.root(), "a plain file where the folder should be");
        f.start();
        f.settle();
        const int changesBefore = f.changes;

        std::optional<QString> error;
        QString reported;
        bool done = false;
        const QString id = f.store->spool(OutboxFixture::snap(),
                                          [&](const QString& ref, std::optional<QString> e) {
                                              reported = ref;
                                              error = e;
                                              done = true;
                                          });
        QTRY_VERIFY(done);
        QCOMPARE(reported, id);
        QVERIFY(error && !error->isEmpty());
        f.settle();
        QCOMPARE(f.changes, changesBefore);
        QCOMPARE(f.store->snapshot().pendingCount, 0);
        QVERIFY(!QFileInfo::exists(f.root() + "/" + id));
        QVERIFY(f.store->snapshot().lastError->startsWith("outbox rescan failed: "));
    }

    void rescanOrdersAndQuarantines() {
        OutboxFixture f;
        QTemporaryDir elsewhere;
        const QString root = f.root();
        writeFile(root + "/zz-old/payload.json", payloadJson("razu-old", "2026-03-01T10:00:00Z"));
        writeFile(root + "/zz-old/part-1.png", QByteArray(10, 'x'));
        writeFile(root + "/aa-new/payload.json", payloadJson("razu-new", "2026-03-01T12:00:00Z"));
        writeFile(root + "/mid/payload.json", payloadJson("razu-mid", "2026-03-01T11:00:00+00:00"));
        writeFile(root + "/crashed/part-1.png", "half");
        writeFile(root + "/slash/payload.json", payloadJson("a/b", "2026-03-01T10:00:00Z"));
        writeFile(root + "/badjson/payload.json", "{");
        writeFile(root + "/plain-file", "left alone");
        writeFile(root + "/failed/old/payload.json", payloadJson("razu-f", "2026-03-01T09:00:00Z"));
        writeFile(root + "/failed/crashed/stale", "replaced");
        // Hidden folders are items too; a folder inside an item is not counted in its size.
        writeFile(root + "/.dot/payload.json", payloadJson("razu-dot", "2026-03-01T11:30:00Z"));
        writeFile(root + "/.dot/nested/big", QByteArray(100, 'x'));
        // A link to an item is not followed; a payload that is a link or a FIFO is not read
        // (a FIFO would block the scan for good) and its folder goes to "failed".
        writeFile(elsewhere.filePath("item/payload.json"),
                  payloadJson("razu-linked", "2026-03-01T10:30:00Z"));
        QVERIFY(QFile::link(elsewhere.filePath("item"), root + "/linked-folder"));
        QVERIFY(QDir().mkpath(root + "/linked-payload"));
        QVERIFY(QFile::link(elsewhere.filePath("item/payload.json"),
                            root + "/linked-payload/payload.json"));
        QVERIFY(QDir().mkpath(root + "/fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(root + "/fifo/payload.json").constData(), 0600), 0);

        f.start();
        const auto snapshot = f.store->snapshot();
        QStringList ids;
        for (const auto& item : snapshot.items) {
            ids << item.id;
            QCOMPARE(item.attempts, 0);
            QVERIFY(!item.nextRetry);
        }
        QCOMPARE(ids, (QStringList{"razu-old", "razu-mid", "razu-dot", "razu-new"}));
        QCOMPARE(snapshot.items[0].sizeBytes, QFileInfo(root + "/zz-old/payload.json").size() + 10);
        QCOMPARE(snapshot.items[2].sizeBytes, QFileInfo(root + "/.dot/payload.json").size());

        QVERIFY(snapshot.lastError && snapshot.lastError->startsWith("unreadable spool item "));
        QCOMPARE(QDir(root + "/failed").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"badjson", "crashed", "fifo", "linked-payload", "old", "slash"}));
        QVERIFY(QFileInfo(root + "/linked-folder").isSymLink());
        QVERIFY(QFileInfo::exists(elsewhere.filePath("item/payload.json")));
        QVERIFY(QFileInfo::exists(root + "/failed/crashed/part-1.png"));
        QVERIFY(!QFileInfo::exists(root + "/failed/crashed/stale"));
        QVERIFY(QFileInfo::exists(root + "/plain-file"));
        QVERIFY(QFileInfo::exists(root + "/failed/old/payload.json"));
        QVERIFY(f.events.empty());
    }

    void snapshotCountsFramesApart() {
        OutboxFixture f;
        f.start();
        for (int i = 0; i < 2; ++i)
            f.spoolAndWait(OutboxFixture::snap());
        for (int i = 0; i < 3; ++i)
            f.spoolAndWait(OutboxFixture::frame());
        const auto s = f.store->snapshot();
        QCOMPARE(s.items.size(), 2);
        QCOMPARE(s.pendingCount, 5);
        QCOMPARE(s.frameCount, 3);
        qint64 snapBytes = 0;
        for (const auto& item : s.items)
            snapBytes += item.sizeBytes;
        QVERIFY(s.frameBytes > 300);
        QCOMPARE(s.pendingBytes, snapBytes + s.frameBytes);
    }

    void frameCapIsAtLeastOne() {
        QCOMPARE(OutboxStore::create("/nonexistent", {}, 0)->frameCap(), 1);
        QCOMPARE(OutboxStore::create("/nonexistent", {}, -5)->frameCap(), 1);
    }
};

QTEST_GUILESS_MAIN(TestOutboxStore)
#include "TestOutboxStore.moc"
