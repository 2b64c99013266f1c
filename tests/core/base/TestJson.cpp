#include "core/base/Json.h"

#include <QTest>

#include <limits>

using namespace razu;

class TestJson : public QObject {
    Q_OBJECT
private slots:
    void wholeNumbers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("small") << QByteArray(R"({"n":12})") << true << qint64(12);
        QTest::newRow("negative") << QByteArray(R"({"n":-3})") << true << qint64(-3);
        QTest::newRow("beyond doubles")
            << QByteArray(R"({"n":9007199254740993})") << true << qint64(9007199254740993LL);
        QTest::newRow("largest") << QByteArray(R"({"n":9223372036854775807})") << true
                                 << std::numeric_limits<qint64>::max();
        QTest::newRow("fraction") << QByteArray(R"({"n":1.5})") << false << qint64(0);
        QTest::newRow("text") << QByteArray(R"({"n":"1"})") << false << qint64(0);
        QTest::newRow("too large") << QByteArray(R"({"n":1e30})") << false << qint64(0);
    }
    void wholeNumbers() {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        JsonReader reader(*parseJsonObject(json));
        const auto n = reader.optionalInt("n");
        QCOMPARE(reader.ok(), ok);
        if (ok) QCOMPARE(*n, value);
    }

    void missingNullAndWrongType() {
        JsonReader reader(*parseJsonObject(R"({"a":null,"b":true,"id":42})"));
        QVERIFY(!reader.optionalString("a"));
        QVERIFY(!reader.optionalString("missing"));
        QCOMPARE(reader.optionalIdentifier("id"), std::optional<QString>("42"));
        QVERIFY(reader.ok());
        QCOMPARE(reader.string("a", "fallback"), QStringLiteral("fallback"));
        (void)reader.requiredString("missing");
        (void)reader.optionalString("b");
        QCOMPARE(reader.error(), QStringLiteral("\"missing\" is missing")); // the first one stays
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "TestJson.moc"
