#include "core/base/Rfc3339.h"
#include "core/service/ClientRef.h"
#include "core/service/OutboxPayload.h"
#include "support/TestFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace razu;
using namespace razu::test;

class TestOutboxPayload : public QObject {
    Q_OBJECT
private slots:
    void generatedReferencesAreValid() {
        const QString a = ClientRef::generate();
        const QString b = ClientRef::generate();
        QVERIFY(a != b);
        QCOMPARE(a.size(), 41);
        QVERIFY(a.startsWith(QStringLiteral("razu-")));
        for (const QChar c : a.mid(5))
            QVERIFY2(c == QLatin1Char('-') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c >= QLatin1Char('a') && c <= QLatin1Char('f')),
                     qPrintable(a));
        QVERIFY(ClientRef::isValid(a));
    }

    void validity_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("one") << "a" << true;
        QTest::newRow("128") << QString(128, QLatin1Char('x')) << true;
        QTest::newRow("129") << QString(129, QLatin1Char('x')) << false;
        QTest::newRow("all allowed") << "AZaz09._:-" << true;
        QTest::newRow("space") << "razu-1 2" << false;
        QTest::newRow("slash") << "../etc" << false;
        QTest::newRow("plus") << "a+b" << false;
        QTest::newRow("non-ascii letter") << QStringLiteral("caf\u00e9") << false;
        QTest::newRow("astral") << QStringLiteral("a\U0001F600") << false;
    }
    void validity() {
        QFETCH(QString, reference);
        QFETCH(bool, valid);
        QCOMPARE(ClientRef::isValid(reference), valid);
    }

    void bareEncodingHasExactlyTheRequiredKeys() {
        OutboxPayload payload;
        payload.kind = QStringLiteral("area");
        payload.createdAt = QDateTime(QDate(2026, 3, 1), QTime(17, 5, 9, 870), Qt::UTC);
        payload.clientRef = QStringLiteral("razu-x");
        payload.actor = QStringLiteral("Ada");
        const QByteArray bytes = payload.encode();

        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(object.keys(), (QStringList{"actor", "clientRef", "createdAt", "kind", "parts"}));
        QCOMPARE(object.value("createdAt").toString(), QStringLiteral("2026-03-01T17:05:09Z"));
        QVERIFY(bytes.contains("\n    \"actor\"")); // pretty-printed
        // The keys appear in sorted order in the text itself.
        QVERIFY(bytes.indexOf("\"actor\"") < bytes.indexOf("\"clientRef\""));
        QVERIFY(bytes.indexOf("\"kind\"") < bytes.indexOf("\"parts\""));
        QVERIFY(!bytes.contains("null"));
    }

    void roundTripKeepsEveryField() {
        OutboxPayload payload;
        payload.kind = QStringLiteral("frame");
        payload.createdAt = QDateTime(QDate(2026, 3, 1), QTime(17, 5, 9), Qt::UTC);
        payload.clientRef = QStringLiteral("razu-y");
        payload.actor = QStringLiteral("Ada");
        payload.parts = {{"image", "part-1.jpg", "razu-1.jpg", "image/jpeg", std::nullopt},
                         {"text", std::nullopt, std::nullopt, std::nullopt, "a/b \"q\""}};
        payload.context = CaptureContext{QStringLiteral("Mail"), std::nullopt, QStringLiteral("x")};
        payload.type = QStringLiteral("frame");
        payload.fields = QMap<QString, QString>{{"meta", "{\"k\":1}"}};
        payload.owner = QStringLiteral("https://a.example#0123");

        QString error;
        const auto decoded = OutboxPayload::decode(payload.encode(), &error);
        QVERIFY2(decoded, qPrintable(error));
        QCOMPARE(*decoded, payload);

        payload.fields = QMap<QString, QString>{};
        QVERIFY(payload.encode().contains("\"fields\": {\n")); // an empty map is kept as {}
        QCOMPARE(OutboxPayload::decode(payload.encode())->fields, payload.fields);
    }

    void decodeRejects_data() {
        QTest::addColumn<QByteArray>("json");
        const QByteArray good =
            R"("kind":"area","createdAt":"2026-03-01T17:05:09Z","clientRef":"razu-1","actor":"A","parts":[])";
        QTest::newRow("not json") << QByteArray("{");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("date as number") << QByteArray(
            R"({"kind":"area","createdAt":1772384709,"clientRef":"razu-1","actor":"A","parts":[]})");
        QTest::newRow("date without offset") << QByteArray(
            R"({"kind":"area","createdAt":"2026-03-01T17:05:09","clientRef":"razu-1","actor":"A","parts":[]})");
        QTest::newRow("missing actor") << QByteArray(
            R"({"kind":"area","createdAt":"2026-03-01T17:05:09Z","clientRef":"razu-1","parts":[]})");
        QTest::newRow("missing parts") << QByteArray(
            R"({"kind":"area","createdAt":"2026-03-01T17:05:09Z","clientRef":"razu-1","actor":"A"})");
        QTest::newRow("part without type") << "{" + good.chopped(2) + R"([{"file":"x"}]})";
        QTest::newRow("context app a number") << "{" + good + R"(,"context":{"app":3}})";
        QTest::newRow("fields not strings") << "{" + good + R"(,"fields":{"a":1}})";
    }
    void decodeRejects() {
        QFETCH(QByteArray, json);
        QVERIFY(!OutboxPayload::decode(json));
    }

    void decodeIgnoresNullsAndUnknownKeys() {
        const auto payload = OutboxPayload::decode(
            R"({"kind":"area","createdAt":"2026-03-01T17:05:09Z","clientRef":"razu-1","actor":"A",)"
            R"("parts":[],"owner":null,"context":{"app":null,"window":"w"},"extra":[1]})");
        QVERIFY(payload);
        QVERIFY(!payload->owner);
        QCOMPARE(payload->context,
                 (CaptureContext{std::nullopt, QStringLiteral("w"), std::nullopt}));
    }

    void stringsAreWrittenWithEscapedSlashes() {
        OutboxPayload payload;
        payload.kind = QStringLiteral("drop");
        payload.createdAt = QDateTime(QDate(2026, 3, 1), QTime(17, 5, 9), Qt::UTC);
        payload.clientRef = QStringLiteral("razu-z");
        payload.actor = QStringLiteral("A/B");
        payload.parts = {{"image", "part-1.png", "razu-1.png", "image/png", std::nullopt},
                         {"text", std::nullopt, std::nullopt, std::nullopt, "a\\/b // c"}};
        payload.context =
            CaptureContext{QStringLiteral("Mail"), QStringLiteral("Inbox / Ann"), std::nullopt};
        payload.fields = QMap<QString, QString>{{"x/y", "1/2"}};
        payload.owner = QStringLiteral("https://a.example#0123");
        const QByteArray bytes = payload.encode();

        QVERIFY(bytes.contains(R"("contentType": "image\/png")"));
        QVERIFY(bytes.contains(R"("owner": "https:\/\/a.example#0123")"));
        QVERIFY(bytes.contains(R"("x\/y": "1\/2")")); // keys are strings too
        QVERIFY(bytes.contains(R"("text": "a\\\/b \/\/ c")"));
        for (qsizetype i = bytes.indexOf('/'); i >= 0; i = bytes.indexOf('/', i + 1))
            QVERIFY2(i > 0 && bytes[i - 1] == '\\', bytes.constData());
        QCOMPARE(OutboxPayload::decode(bytes), std::optional<OutboxPayload>(payload));

        // Items written before slashes were escaped read the same.
        QByteArray plain = bytes;
        plain.replace("\\/", "/");
        QVERIFY(plain != bytes);
        QCOMPARE(OutboxPayload::decode(plain), std::optional<OutboxPayload>(payload));
    }

    void recordNamesAndCountsTheParts_data() {
        QTest::addColumn<QList<SpoolPart>>("parts");
        QTest::addColumn<QList<OutboxPayload::Part>>("expected");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<qint64>("size");
        using P = OutboxPayload::Part;
        const auto none = std::nullopt;
        QTest::newRow("mixed") << QList<SpoolPart>{SpoolPart::text("t\u00e9"),
                                                   SpoolPart::image("PNG", "image/png", "png"),
                                                   SpoolPart::file("TXT", "text/plain",
                                                                   "notes.txt"),
                                                   SpoolPart::todo("- a")}
                               << QList<P>{{"text", none, none, none, "t\u00e9"},
                                           {"image", "part-1.png", "razu-1.png", "image/png", none},
                                           {"file", "part-2.txt", "notes.txt", "text/plain", none},
                                           {"todo", none, none, none, "- a"}}
                               << QStringList{"part-1.png", "part-2.txt"} << qint64(3 + 3 + 3 + 3);
        QTest::newRow("file names without an extension")
            << QList<SpoolPart>{SpoolPart::file("R", "", "report"),
                                SpoolPart::file("H", "", ".hidden"),
                                SpoolPart::file("G", "", "a.tar.gz"),
                                SpoolPart::file("D", "", "dir.d/name")}
            << QList<P>{{"file", "part-1", "report", "", none},
                        {"file", "part-2", ".hidden", "", none},
                        {"file", "part-3.gz", "a.tar.gz", "", none},
                        {"file", "part-4", "dir.d/name", "", none}}
            << QStringList{"part-1", "part-2", "part-3.gz", "part-4"} << qint64(4);
        QTest::newRow("image without an extension keeps the dot")
            << QList<SpoolPart>{SpoolPart::image("I", "image/png", "")}
            << QList<P>{{"image", "part-1.", "razu-1.", "image/png", none}}
            << QStringList{"part-1."} << qint64(1);
    }
    void recordNamesAndCountsTheParts() {
        QFETCH(QList<SpoolPart>, parts);
        QFETCH(QList<OutboxPayload::Part>, expected);
        QFETCH(QStringList, files);
        QFETCH(qint64, size);
        const QDateTime when(QDate(2026, 3, 1), QTime(17, 5, 9), Qt::UTC);
        SpoolItem item{"drop",
                       "Ada",
                       parts,
                       std::nullopt,
                       QStringLiteral("t"),
                       std::nullopt,
                       QStringLiteral("o")};
        const OutboxRecord record = OutboxRecord::make(item, "razu-r", when);
        QCOMPARE(record.payload.parts, expected);
        QStringList names;
        for (const OutboxRecord::PartFile& file : record.files)
            names.append(file.name);
        QCOMPARE(names, files);
        QCOMPARE(record.sizeBytes, size);
        QCOMPARE(record.payload.clientRef, QStringLiteral("razu-r"));
        QCOMPARE(record.payload.createdAt, when);
        QCOMPARE(record.payload.type, std::optional<QString>("t"));
        QCOMPARE(record.payload.owner, std::optional<QString>("o"));
        for (const OutboxRecord::PartFile& file : record.files)
            QCOMPARE(record.blob(file.name), std::optional<QByteArray>(file.bytes));
        QVERIFY(!record.blob("payload.json"));

        // Field values count, their keys do not.
        item.fields = QMap<QString, QString>{{"key", "\u00e9\u00e9"}};
        QCOMPARE(OutboxRecord::make(item, "razu-r", when).sizeBytes, size + 4);
    }

    void blobReadsOnlyInsideTheItemFolder() {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("item");
        QFile part(dir.filePath("item/part-1.png"));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write("png");
        part.close();
        QFile secret(dir.filePath("secret"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("s");
        secret.close();

        const OutboxItemHandle handle{"razu-1", {}, dir.filePath("item")};
        QCOMPARE(handle.blob("part-1.png"), std::optional<QByteArray>("png"));
        QVERIFY(!handle.blob("part-2.png"));
        QVERIFY(!handle.blob("../secret"));
        QVERIFY(!handle.blob(""));
    }

    void blobReadsOnlyRegularFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a file outside") << "link out";
        QTest::newRow("link to a part inside") << "link in";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("folder") << "folder";
    }
    void blobReadsOnlyRegularFiles() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString item = dir.filePath("item");
        QVERIFY(QDir().mkpath(item));
        QVERIFY(writeTestFile(dir.filePath("secret"), "s"));
        QVERIFY(writeTestFile(item + "/part-1.png", "png"));
        const QByteArray odd = QFile::encodeName(item + "/part-2.png");
        if (kind == "link out")
            QVERIFY(::symlink(QFile::encodeName(dir.filePath("secret")).constData(), odd) == 0);
        else if (kind == "link in")
            QVERIFY(::symlink("part-1.png", odd) == 0);
        else if (kind == "dangling")
            QVERIFY(::symlink("nowhere", odd) == 0);
        else if (kind == "fifo")
            QVERIFY(::mkfifo(odd, 0600) == 0);
        else
            QVERIFY(::mkdir(odd, 0700) == 0);

        // On a thread of its own: a read that blocks (a FIFO with no writer) shows as a
        // result that never comes, not as a test that never ends.
        const OutboxItemHandle handle{"razu-1", {}, item};
        struct Result {
            std::atomic<bool> done = false;
            std::optional<QByteArray> bytes;
        };
        auto result = std::make_shared<Result>();
        std::thread([handle, result] {
            result->bytes = handle.blob("part-2.png");
            result->done = true;
        }).detach();
        QTRY_VERIFY_WITH_TIMEOUT(result->done.load(), 10000);
        QVERIFY(!result->bytes);
        QCOMPARE(handle.blob("part-1.png"), std::optional<QByteArray>("png"));
    }
};

QTEST_GUILESS_MAIN(TestOutboxPayload)
#include "TestOutboxPayload.moc"
