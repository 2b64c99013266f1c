#include "core/rewind/RewindSettingsCache.h"
#include "support/RewindSettingsHelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace razu;

namespace {

const QString ownerA = QStringLiteral("https://brisquel.example#0123456789abcdef01234567");
const QString ownerB = QStringLiteral("https://brisquel.example#76543210fedcba9876543210");

LoadedRewindSettings loaded(const QByteArray& raw) {
    auto result = LoadedRewindSettings::decode(raw);
    if (!std::holds_alternative<LoadedRewindSettings>(result))
        qFatal("test fixture is not a settings document: %s", raw.constData());
    return std::get<LoadedRewindSettings>(result);
}

// An envelope written by hand, with the "raw" text given as is.
QByteArray envelope(const QJsonValue& owner, const QJsonValue& raw) {
    QJsonObject object;
    if (!owner.isUndefined()) object.insert("owner", owner);
    if (!raw.isUndefined()) object.insert("raw", raw);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString base64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestRewindSettingsCache : public QObject {
    Q_OBJECT
private slots:
    void writesEnvelope() {
        // Bytes whose base64 needs both non-alphanumeric characters and padding.
        const LoadedRewindSettings value{RewindSettings::defaults(), QByteArray("\xfb\xff", 2),
                                         true};
        QCOMPARE(RewindSettingsCache::encode(value, "o/1"),
                 std::optional<QByteArray>(R"({"owner":"o/1","raw":"+/8="})"));
    }

    void roundTrips_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("owner");

        QTest::newRow("empty document") << QByteArray("{}") << ownerA;
        QTest::newRow("not allowed, unknown keys, spacing")
            << QByteArray("{\n  \"allowed\": false,\n  \"capture\": {\"enabled\": true, "
                          "\"future\": [1]},\n  \"x\": null\n}\n")
            << ownerA;
        QTest::newRow("non-ASCII text and owner")
            << QByteArray(R"({"tavi":{"closeAt":"18:30 \u00e9","models":{"pass":"m\/ü"}}})")
            << QStringLiteral("https://exämple.test/ü#0123456789abcdef01234567");
    }
    void roundTrips() {
        QFETCH(QByteArray, raw);
        QFETCH(QString, owner);
        const LoadedRewindSettings value = loaded(raw);

        const auto bytes = RewindSettingsCache::encode(value, owner);
        QVERIFY(bytes);
        const auto back = RewindSettingsCache::load(bytes, owner);
        QVERIFY(back);
        QCOMPARE(back->raw, raw); // the server's bytes, never re-encoded
        QCOMPARE(back->settings, value.settings);
        QCOMPARE(back->allowed, value.allowed);
    }

    void loadsNothing_data() {
        QTest::addColumn<std::optional<QByteArray>>("stored");
        QTest::addColumn<std::optional<QString>>("owner");

        const QByteArray good = *RewindSettingsCache::encode(loaded("{}"), ownerA);
        const QString doc = base64("{}");
        using Bytes = std::optional<QByteArray>;
        using Owner = std::optional<QString>;

        QTest::newRow("nothing stored") << Bytes() << Owner(ownerA);
        QTest::newRow("no owner signed in") << Bytes(good) << Owner();
        QTest::newRow("another owner") << Bytes(good) << Owner(ownerB);
        QTest::newRow("owner differs by a trailing slash")
            << Bytes(good)
            << Owner(QStringLiteral("https://brisquel.example/"
                                    "#0123456789abcdef01234567"));
        QTest::newRow("owner differs by case") << Bytes(good) << Owner(ownerA.toUpper());

        QTest::newRow("empty bytes") << Bytes(QByteArray()) << Owner(ownerA);
        QTest::newRow("not JSON") << Bytes("{\"owner\":") << Owner(ownerA);
        QTest::newRow("array") << Bytes(R"([{"owner":"a","raw":"e30="}])") << Owner("a");
        QTest::newRow("no owner key") << Bytes(envelope({}, doc)) << Owner(ownerA);
        QTest::newRow("no raw key") << Bytes(envelope(ownerA, {})) << Owner(ownerA);
        QTest::newRow("owner a number") << Bytes(R"({"owner":1,"raw":"e30="})") << Owner("1");
        QTest::newRow("raw null") << Bytes(envelope(ownerA, QJsonValue::Null)) << Owner(ownerA);
        QTest::newRow("raw an object") << Bytes(envelope(ownerA, QJsonObject{})) << Owner(ownerA);

        QTest::newRow("raw not base64") << Bytes(envelope(ownerA, "e3@=")) << Owner(ownerA);
        QTest::newRow("raw unpadded") << Bytes(envelope(ownerA, "e30")) << Owner(ownerA);
        QTest::newRow("raw URL alphabet") << Bytes(envelope(ownerA, "-_8=")) << Owner(ownerA);
        QTest::newRow("raw with a line break")
            << Bytes(envelope(ownerA, "e30=\ne30=")) << Owner(ownerA);

        QTest::newRow("document empty") << Bytes(envelope(ownerA, "")) << Owner(ownerA);
        QTest::newRow("document not JSON")
            << Bytes(envelope(ownerA, base64("{\"capture\""))) << Owner(ownerA);
        QTest::newRow("document an array")
            << Bytes(envelope(ownerA, base64("[]"))) << Owner(ownerA);
        QTest::newRow("document with a wrong type")
            << Bytes(envelope(ownerA, base64(R"({"capture":{"enabled":1}})"))) << Owner(ownerA);
        QTest::newRow("allowed not a flag")
            << Bytes(envelope(ownerA, base64(R"({"allowed":"yes"})"))) << Owner(ownerA);
    }
    void loadsNothing() {
        QFETCH(std::optional<QByteArray>, stored);
        QFETCH(std::optional<QString>, owner);
        QVERIFY(!RewindSettingsCache::load(stored, owner));
    }

    void readsForeignKeyOrder() {
        // Another writer's key order and an unknown key do not matter.
        const QByteArray raw = QByteArray("{\"allowed\":false}").toBase64();
        const QByteArray stored = "{\"raw\":\"" + raw + "\",\"owner\":\"a\",\"v\":2}";
        const auto back = RewindSettingsCache::load(stored, QStringLiteral("a"));
        QVERIFY(back);
        QCOMPARE(back->allowed, false);
        QCOMPARE(back->settings, RewindSettings::defaults());
    }

    void refusesOwnerJsonCannotHold() {
        // A lone surrogate would be written as a replacement character, and the stored
        // envelope would then never match its owner again.
        const QString broken = QStringLiteral("https://x#") + QChar(0xD800);
        QVERIFY(!RewindSettingsCache::encode(loaded("{}"), broken));
    }
};

QTEST_GUILESS_MAIN(TestRewindSettingsCache)
#include "TestRewindSettingsCache.moc"
