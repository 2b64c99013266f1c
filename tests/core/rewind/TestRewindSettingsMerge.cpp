#include "core/rewind/RewindSettings.h"
#include "support/RewindSettingsHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>
#include <limits>

using namespace razu;

namespace {

using razu::test::Edit;
using razu::test::edited;
using razu::test::errorOf;

QJsonObject object(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) qFatal("test fixture is not a JSON object: %s", json.constData());
    return document.object();
}

QByteArray defaultsEncoded() {
    return std::get<QByteArray>(RewindSettings::defaults().encoded());
}

// "a/b" for the path a, b: short to write in a table.
QStringList joined(const QList<QStringList>& paths) {
    QStringList out;
    for (const QStringList& path : paths)
        out.append(path.join(QLatin1Char('/')));
    return out;
}

} // namespace

Q_DECLARE_METATYPE(razu::RewindSettings)

class TestRewindSettingsMerge : public QObject {
    Q_OBJECT
private slots:
    // --- the server copy -----------------------------------------------------------------

    void decodesServerCopy_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<RewindSettings>("settings");

        const RewindSettings d = RewindSettings::defaults();
        QTest::newRow("empty object") << QByteArray("{}") << true << d;
        QTest::newRow("allowed false") << QByteArray(R"({"allowed":false})") << false << d;
        QTest::newRow("allowed true") << QByteArray(R"({"allowed":true})") << true << d;
        QTest::newRow("allowed null") << QByteArray(R"({"allowed":null})") << true << d;
        QTest::newRow("with settings and spacing")
            << QByteArray(" {\n  \"capture\" : {\"enabled\": true},\n  \"allowed\": false\n}\n")
            << false << edited([](RewindSettings& s) { s.capture.enabled = true; });
    }
    void decodesServerCopy() {
        QFETCH(QByteArray, json);
        QFETCH(bool, allowed);
        QFETCH(RewindSettings, settings);
        const auto loaded = LoadedRewindSettings::decode(json);
        QVERIFY2(errorOf(loaded).isEmpty(), qPrintable(errorOf(loaded)));
        const auto& value = std::get<LoadedRewindSettings>(loaded);
        QCOMPARE(value.settings, settings);
        QCOMPARE(value.raw, json); // byte for byte, never re-encoded
        QCOMPARE(value.allowed, allowed);
        QCOMPARE(value, (LoadedRewindSettings{settings, json, allowed}));
    }

    void refusesBadServerCopy_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("allowed as text")
            << QByteArray(R"({"allowed":"yes"})") << QStringLiteral("\"allowed\" is not a boolean");
        QTest::newRow("allowed as number")
            << QByteArray(R"({"allowed":0})") << QStringLiteral("\"allowed\" is not a boolean");
        QTest::newRow("settings key of the wrong type")
            << QByteArray(R"({"allowed":true,"retentionDays":"30"})")
            << QStringLiteral("\"retentionDays\" is not a whole number");
        QTest::newRow("array") << QByteArray(R"([{"allowed":true}])")
                               << QStringLiteral("the document is not a JSON object");
        QTest::newRow("not JSON") << QByteArray("<html>") << QString();
    }
    void refusesBadServerCopy() {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        const auto loaded = LoadedRewindSettings::decode(json);
        QVERIFY(std::holds_alternative<RewindSettingsError>(loaded));
        if (error.isEmpty())
            QVERIFY(errorOf(loaded).startsWith(QStringLiteral("the data is not valid JSON")));
        else
            QCOMPARE(errorOf(loaded), error);
    }

    void serverCopiesDifferingOnlyInRawBytesAreNotEqual() {
        const auto a = std::get<LoadedRewindSettings>(LoadedRewindSettings::decode("{}"));
        const auto b = std::get<LoadedRewindSettings>(LoadedRewindSettings::decode("{ }"));
        QCOMPARE(a.settings, b.settings);
        QVERIFY(a != b);
    }

    // --- writing back --------------------------------------------------------------------

    void unreadableRawBytesGiveTheEncodedSettings_data() {
        QTest::addColumn<std::optional<QByteArray>>("raw");
        QTest::newRow("no raw bytes") << std::optional<QByteArray>();
        QTest::newRow("not JSON") << std::optional<QByteArray>("{\"allowed\":");
        QTest::newRow("array") << std::optional<QByteArray>(R"([{"allowed":false}])");
        QTest::newRow("empty bytes") << std::optional<QByteArray>(QByteArray());
        QTest::newRow("empty object") << std::optional<QByteArray>("{}");
    }
    void unreadableRawBytesGiveTheEncodedSettings() {
        QFETCH(std::optional<QByteArray>, raw);
        const auto merged = RewindSettings::defaults().mergedJSON(raw);
        QVERIFY2(errorOf(merged).isEmpty(), qPrintable(errorOf(merged)));
        QCOMPARE(std::get<QByteArray>(merged), defaultsEncoded());
    }

    void mergeKeepsWhatTheServerAloneKnows() {
        const QByteArray raw =
            R"({"allowed":false,"orgNote":"a/b","version":9,"retentionDays":90,)"
            R"("capture":{"enabled":true,"futureKey":{"x":[1,2]},"sampleSec":10},)"
            R"("tavi":{"models":{"pass":"old","draft":"keep"}}})";
        const RewindSettings local = edited([](RewindSettings& s) {
            s.version = 9;
            s.capture.sampleSec = 4;
            s.tavi.models.pass = QStringLiteral("new");
        });
        const auto merged = local.mergedJSON(raw);
        QVERIFY2(errorOf(merged).isEmpty(), qPrintable(errorOf(merged)));
        const QByteArray& bytes = std::get<QByteArray>(merged);

        // Everything the client knows is the local value (capture off, 30 days), everything
        // else is the server's, and the output is written compact with sorted keys.
        QCOMPARE(bytes,
                 QByteArray(R"({"allowed":false,)"
                            R"("capture":{"enabled":false,"exclusions":{"apps":[],"sites":[]},)"
                            R"("futureKey":{"x":[1,2]},"idleSec":120,"maxGapMin":5,)"
                            R"("pauseInMeetings":true,"sampleSec":4,"scrubSecrets":true},)"
                            R"("orgNote":"a/b","retentionDays":30,)"
                            R"("tavi":{"closeAt":"18:30","enabled":false,)"
                            R"("missed":{"meetings":true,"seen":true,"team":true},)"
                            R"("models":{"draft":"keep","pass":"new","review":"codex/gpt-6-sol"},)"
                            R"("outputs":{"dayMemory":true,"intake":true,"links":true,)"
                            R"("memory":true,"unfinished":true,"worktime":true},)"
                            R"("passMin":30,"vision":{"enabled":true,"keyframesPerWindow":12}},)"
                            R"("version":9})"));

        // What was sent reads back as the local settings and the server's flag.
        const auto reloaded = LoadedRewindSettings::decode(bytes);
        QCOMPARE(std::get<LoadedRewindSettings>(reloaded).settings, local);
        QCOMPARE(std::get<LoadedRewindSettings>(reloaded).allowed, false);
    }

    void mergeReplacesWhatTheClientOwns_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QJsonValue>("expected");

        QTest::newRow("capture as a number becomes the local object")
            << QByteArray(R"({"capture":3})") << QStringList{"capture", "enabled"}
            << QJsonValue(false);
        QTest::newRow("exclusion lists are replaced whole")
            << QByteArray(R"({"capture":{"exclusions":{"apps":["x.one","x.two"]}}})")
            << QStringList{"capture", "exclusions", "apps"} << QJsonValue(QJsonArray{"local.app"});
        QTest::newRow("a null group is replaced")
            << QByteArray(R"({"tavi":null})") << QStringList{"tavi", "passMin"} << QJsonValue(30);
        QTest::newRow("an object where the client writes a flag")
            << QByteArray(R"({"capture":{"enabled":{"v":1}}})") << QStringList{"capture", "enabled"}
            << QJsonValue(false);
    }
    void mergeReplacesWhatTheClientOwns() {
        QFETCH(QByteArray, raw);
        QFETCH(QStringList, path);
        QFETCH(QJsonValue, expected);
        const RewindSettings local = edited(
            [](RewindSettings& s) { s.capture.exclusions.apps = {QStringLiteral("local.app")}; });
        const auto merged = local.mergedJSON(raw);
        QVERIFY2(errorOf(merged).isEmpty(), qPrintable(errorOf(merged)));
        QJsonValue value = object(std::get<QByteArray>(merged));
        for (const QString& key : path)
            value = value.toObject().value(key);
        QCOMPARE(value, expected);
    }

    void mergeFailsWhenTheSettingsCannotBeWritten() {
        const RewindSettings local = edited(
            [](RewindSettings& s) { s.capture.idleSec = std::numeric_limits<double>::infinity(); });
        const auto merged = local.mergedJSON(QByteArray("{}"));
        QVERIFY(std::holds_alternative<RewindSettingsError>(merged));
        QVERIFY(errorOf(merged).startsWith(QStringLiteral("capture.idleSec")));
    }

    // --- the tree operations -------------------------------------------------------------

    void deepMerges_data() {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("overlay");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("nested objects merge, base-only keys stay")
            << QByteArray(R"({"a":{"b":1,"c":{"d":1,"e":2}},"z":0})")
            << QByteArray(R"({"a":{"c":{"d":9},"f":3}})")
            << QByteArray(R"({"a":{"b":1,"c":{"d":9,"e":2},"f":3},"z":0})");
        QTest::newRow("arrays replace whole")
            << QByteArray(R"({"a":[1,2,3]})") << QByteArray(R"({"a":[4]})")
            << QByteArray(R"({"a":[4]})");
        QTest::newRow("object replaces scalar")
            << QByteArray(R"({"a":1})") << QByteArray(R"({"a":{"b":2}})")
            << QByteArray(R"({"a":{"b":2}})");
        QTest::newRow("scalar replaces object")
            << QByteArray(R"({"a":{"b":2}})") << QByteArray(R"({"a":"x"})")
            << QByteArray(R"({"a":"x"})");
        QTest::newRow("null replaces")
            << QByteArray(R"({"a":{"b":2}})") << QByteArray(R"({"a":null})")
            << QByteArray(R"({"a":null})");
        QTest::newRow("empty overlay")
            << QByteArray(R"({"a":{"b":2}})") << QByteArray("{}") << QByteArray(R"({"a":{"b":2}})");
        QTest::newRow("empty base")
            << QByteArray("{}") << QByteArray(R"({"a":{"b":2}})") << QByteArray(R"({"a":{"b":2}})");
    }
    void deepMerges() {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, overlay);
        QFETCH(QByteArray, expected);
        QCOMPARE(RewindSettings::deepMerge(object(base), object(overlay)), object(expected));
    }

    void changedPaths_data() {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<QStringList>("prefix");
        QTest::addColumn<QStringList>("paths");

        QTest::newRow("1 and 1.0 are equal")
            << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1.0})") << QStringList()
            << QStringList();
        QTest::newRow("nested, depth first")
            << QByteArray(R"({"a":{"b":1}})") << QByteArray(R"({"a":{"b":2,"c":3}})")
            << QStringList() << QStringList{"a/b", "a/c"};
        QTest::newRow("key on one side only")
            << QByteArray(R"({"a":1})") << QByteArray("{}") << QStringList() << QStringList{"a"};
        QTest::newRow("arrays differ as a whole")
            << QByteArray(R"({"a":[1,2]})") << QByteArray(R"({"a":[2,1]})") << QStringList()
            << QStringList{"a"};
        QTest::newRow("sorted, not in document order")
            << QByteArray(R"({"b":1,"a":1})") << QByteArray(R"({"b":2,"a":2})") << QStringList()
            << QStringList{"a", "b"};
        QTest::newRow("nested order follows its key")
            << QByteArray(R"({"a":0,"m":{"z":1,"b":1},"z":0})")
            << QByteArray(R"({"a":1,"m":{"z":2,"b":2},"z":1})") << QStringList()
            << QStringList{"a", "m/b", "m/z", "z"};
        QTest::newRow("object against non-object")
            << QByteArray(R"({"a":{}})") << QByteArray(R"({"a":1})") << QStringList()
            << QStringList{"a"};
        QTest::newRow("null equals null")
            << QByteArray(R"({"a":null})") << QByteArray(R"({"a":null})") << QStringList()
            << QStringList();
        QTest::newRow("null against absent")
            << QByteArray(R"({"a":null})") << QByteArray("{}") << QStringList() << QStringList{"a"};
        QTest::newRow("a flag is not a number")
            << QByteArray(R"({"a":true})") << QByteArray(R"({"a":1})") << QStringList()
            << QStringList{"a"};
        QTest::newRow("upper case sorts first")
            << QByteArray(R"({"a":1,"B":1})") << QByteArray("{}") << QStringList()
            << QStringList{"B", "a"};
        QTest::newRow("code point order beyond the basic plane")
            << QByteArray("{\"\xF0\x9F\x98\x80\":1,\"\xEE\x80\x80\":1}") << QByteArray("{}")
            << QStringList()
            << QStringList{QString(QChar(0xE000)), QString::fromUcs4(U"\U0001F600")};
        QTest::newRow("prefix is carried into every path")
            << QByteArray(R"({"a":{"b":1},"c":1})") << QByteArray(R"({"a":{"b":2},"c":2})")
            << QStringList{"p", "q"} << QStringList{"p/q/a/b", "p/q/c"};
        QTest::newRow("identical")
            << QByteArray(R"({"a":{"b":[1,{"c":2}]}})") << QByteArray(R"({"a":{"b":[1,{"c":2}]}})")
            << QStringList() << QStringList();
    }
    void changedPaths() {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(QStringList, prefix);
        QFETCH(QStringList, paths);
        QCOMPARE(joined(RewindSettings::changedPaths(object(a), object(b), prefix)), paths);
    }

    // --- rebase --------------------------------------------------------------------------

    void rebases_data() {
        QTest::addColumn<RewindSettings>("base");
        QTest::addColumn<RewindSettings>("draft");
        QTest::addColumn<RewindSettings>("server");
        QTest::addColumn<RewindSettings>("expected");

        const RewindSettings d = RewindSettings::defaults();
        QTest::newRow("draft and server changed different settings")
            << d << edited([](RewindSettings& s) { s.capture.sampleSec = 5; })
            << edited([](RewindSettings& s) {
                   s.capture.idleSec = 60;
                   s.version = 4;
               })
            << edited([](RewindSettings& s) {
                   s.capture.sampleSec = 5;
                   s.capture.idleSec = 60;
                   s.version = 4;
               });
        const RewindSettings server = edited([](RewindSettings& s) {
            s.version = 8;
            s.retentionDays = 14;
            s.tavi.enabled = true;
        });
        QTest::newRow("draft differing only in version is the server copy")
            << edited([](RewindSettings& s) { s.version = 3; })
            << edited([](RewindSettings& s) { s.version = 5; }) << server << server;
        QTest::newRow("unchanged draft is the server copy")
            << edited([](RewindSettings& s) { s.tavi.enabled = true; })
            << edited([](RewindSettings& s) { s.tavi.enabled = true; })
            << edited([](RewindSettings& s) { s.tavi.enabled = false; })
            << edited([](RewindSettings& s) { s.tavi.enabled = false; });
        QTest::newRow("same setting changed on both sides: draft wins")
            << d << edited([](RewindSettings& s) { s.tavi.models.review = QStringLiteral("mine"); })
            << edited([](RewindSettings& s) {
                   s.tavi.models.review = QStringLiteral("theirs");
                   s.tavi.models.pass = QStringLiteral("theirs too");
                   s.version = 2;
               })
            << edited([](RewindSettings& s) {
                   s.tavi.models.review = QStringLiteral("mine");
                   s.tavi.models.pass = QStringLiteral("theirs too");
                   s.version = 2;
               });
        QTest::newRow("app added here, site added there: both kept")
            << d << edited([](RewindSettings& s) { s.capture.exclusions.apps = {"a.app"}; })
            << edited([](RewindSettings& s) { s.capture.exclusions.sites = {"b.example"}; })
            << edited([](RewindSettings& s) {
                   s.capture.exclusions.apps = {"a.app"};
                   s.capture.exclusions.sites = {"b.example"};
               });
        QTest::newRow("a list changed on both sides is the draft's whole")
            << edited([](RewindSettings& s) { s.capture.exclusions.apps = {"x"}; })
            << edited([](RewindSettings& s) {
                   s.capture.exclusions.apps = {"x", "mine"};
               })
            << edited([](RewindSettings& s) {
                   s.capture.exclusions.apps = {"x", "theirs"};
               })
            << edited([](RewindSettings& s) {
                   s.capture.exclusions.apps = {"x", "mine"};
               });
        QTest::newRow("server version kept even when lower")
            << edited([](RewindSettings& s) { s.version = 10; }) << edited([](RewindSettings& s) {
                   s.version = 10;
                   s.capture.enabled = true;
               })
            << edited([](RewindSettings& s) { s.version = 2; }) << edited([](RewindSettings& s) {
                   s.version = 2;
                   s.capture.enabled = true;
               });
        const Edit everyField = [](RewindSettings& s) {
            s.retentionDays = 7;
            s.capture.enabled = true;
            s.capture.maxGapMin = 0.25;
            s.capture.exclusions.sites = {"s"};
            s.capture.scrubSecrets = false;
            s.capture.pauseInMeetings = false;
            s.tavi.passMin = 5;
            s.tavi.closeAt = QStringLiteral("09:00");
            s.tavi.vision = {false, 1};
            s.tavi.outputs.worktime = false;
            s.tavi.missed.team = false;
        };
        QTest::newRow("every field edited in the draft")
            << d << edited(everyField) << edited([](RewindSettings& s) { s.version = 1; })
            << edited([&](RewindSettings& s) {
                   s.version = 1;
                   everyField(s);
               });
    }
    void rebases() {
        QFETCH(RewindSettings, base);
        QFETCH(RewindSettings, draft);
        QFETCH(RewindSettings, server);
        QFETCH(RewindSettings, expected);
        const auto rebased = draft.rebased(base, server);
        QVERIFY2(errorOf(rebased).isEmpty(), qPrintable(errorOf(rebased)));
        QCOMPARE(std::get<RewindSettings>(rebased), expected);
    }

    void rebaseFailsWhenADocumentCannotBeWritten_data() {
        QTest::addColumn<int>("broken"); // 0 draft, 1 server copy, 2 base
        QTest::newRow("draft") << 0;
        QTest::newRow("server copy") << 1;
        QTest::newRow("base") << 2;
    }
    void rebaseFailsWhenADocumentCannotBeWritten() {
        QFETCH(int, broken);
        RewindSettings documents[3] = {RewindSettings::defaults(), RewindSettings::defaults(),
                                       RewindSettings::defaults()};
        documents[broken].capture.sampleSec = std::numeric_limits<double>::quiet_NaN();
        const auto rebased = documents[0].rebased(documents[2], documents[1]);
        QVERIFY(std::holds_alternative<RewindSettingsError>(rebased));
        QVERIFY2(errorOf(rebased).startsWith(QStringLiteral("capture.sampleSec")),
                 qPrintable(errorOf(rebased)));
    }
};

QTEST_GUILESS_MAIN(TestRewindSettingsMerge)
#include "TestRewindSettingsMerge.moc"
