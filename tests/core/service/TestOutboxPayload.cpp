#include "core/base/Rfc3339.h"
#include "core/service/ClientRef.h"
#include "core/service/OutboxPayload.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;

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
};

QTEST_GUILESS_MAIN(TestOutboxPayload)
#include "TestOutboxPayload.moc"
