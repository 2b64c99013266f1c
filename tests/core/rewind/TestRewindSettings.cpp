#include "core/rewind/RewindSettings.h"
#include "support/RewindSettingsHelpers.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace razu;

namespace {

using razu::test::Edit;
using razu::test::edited;
using razu::test::errorOf;

// A document in which every field differs from its default, so that a key spelt wrong on
// either the reading or the writing side shows up.
RewindSettings everyFieldChanged() {
    RewindSettings s;
    s.version = 42;
    s.capture.enabled = true;
    s.capture.sampleSec = 2.5;
    s.capture.maxGapMin = 0.5;
    s.capture.idleSec = 45;
    s.capture.exclusions.apps = {QStringLiteral("com.example.vault"),
                                 QStringLiteral("org.example.chat")};
    s.capture.exclusions.sites = {QStringLiteral("bank.example")};
    s.capture.scrubSecrets = false;
    s.capture.pauseInMeetings = false;
    s.retentionDays = 7;
    s.tavi.enabled = true;
    s.tavi.passMin = 15;
    s.tavi.closeAt = QStringLiteral("17:05");
    s.tavi.vision.enabled = false;
    s.tavi.vision.keyframesPerWindow = 3;
    s.tavi.models.pass = QStringLiteral("m/pass");
    s.tavi.models.review = QStringLiteral("m/review");
    s.tavi.outputs = {false, false, false, false, false, false};
    s.tavi.missed = {false, false, false};
    return s;
}

} // namespace

Q_DECLARE_METATYPE(razu::RewindSettings)

class TestRewindSettings : public QObject {
    Q_OBJECT
private slots:
    void defaultsAreTheDocumentTable() {
        const RewindSettings& d = RewindSettings::defaults();
        QCOMPARE(d.version, 0);
        QCOMPARE(d.capture.enabled, false);
        QCOMPARE(d.capture.sampleSec, 3.0);
        QCOMPARE(d.capture.maxGapMin, 5.0);
        QCOMPARE(d.capture.idleSec, 120.0);
        QVERIFY(d.capture.exclusions.apps.isEmpty());
        QVERIFY(d.capture.exclusions.sites.isEmpty());
        QCOMPARE(d.capture.scrubSecrets, true);
        QCOMPARE(d.capture.pauseInMeetings, true);
        QCOMPARE(d.retentionDays, 30);
        QCOMPARE(d.tavi.enabled, false);
        QCOMPARE(d.tavi.passMin, 30);
        QCOMPARE(d.tavi.closeAt, QStringLiteral("18:30"));
        QCOMPARE(d.tavi.vision.enabled, true);
        QCOMPARE(d.tavi.vision.keyframesPerWindow, 12);
        QCOMPARE(d.tavi.models.pass, QStringLiteral("codex/gpt-6-luna"));
        QCOMPARE(d.tavi.models.review, QStringLiteral("codex/gpt-6-sol"));
        QCOMPARE(d.tavi.outputs, (RewindSettings::Outputs{true, true, true, true, true, true}));
        QCOMPARE(d.tavi.missed, (RewindSettings::Missed{true, true, true}));
        QCOMPARE(&RewindSettings::defaults(), &d); // one shared document
    }

    void decodes_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<RewindSettings>("expected");

        const RewindSettings d = RewindSettings::defaults();
        QTest::newRow("empty object") << QByteArray("{}") << d;
        QTest::newRow("every top-level key null")
            << QByteArray(R"({"version":null,"capture":null,"retentionDays":null,"tavi":null})")
            << d;
        QTest::newRow("every nested key null")
            << QByteArray(R"({"capture":{"enabled":null,"sampleSec":null,"maxGapMin":null,)"
                          R"("idleSec":null,"exclusions":{"apps":null,"sites":null},)"
                          R"("scrubSecrets":null,"pauseInMeetings":null},)"
                          R"("tavi":{"enabled":null,"passMin":null,"closeAt":null,)"
                          R"("vision":{"enabled":null,"keyframesPerWindow":null},)"
                          R"("models":{"pass":null,"review":null},)"
                          R"("outputs":{"dayMemory":null,"unfinished":null,"links":null,)"
                          R"("intake":null,"memory":null,"worktime":null},)"
                          R"("missed":{"team":null,"seen":null,"meetings":null}}})")
            << d;
        QTest::newRow("tavi holds only vision off")
            << QByteArray(R"({"tavi":{"vision":{"enabled":false}}})")
            << edited([](RewindSettings& s) { s.tavi.vision.enabled = false; });
        QTest::newRow("capture holds only one excluded app")
            << QByteArray(R"({"capture":{"exclusions":{"apps":["com.example.vault"]}}})")
            << edited([](RewindSettings& s) {
                   s.capture.exclusions.apps = {QStringLiteral("com.example.vault")};
               });
        QTest::newRow("only sampleSec")
            << QByteArray(R"({"capture":{"sampleSec":7}})")
            << edited([](RewindSettings& s) { s.capture.sampleSec = 7; });
        QTest::newRow("sampleSec 3.0 is 3") << QByteArray(R"({"capture":{"sampleSec":3.0}})") << d;
        QTest::newRow("no clamping") << QByteArray(R"({"capture":{"sampleSec":0,"idleSec":-5,)"
                                                   R"("maxGapMin":1e300},"retentionDays":-1})")
                                     << edited([](RewindSettings& s) {
                                            s.capture.sampleSec = 0;
                                            s.capture.idleSec = -5;
                                            s.capture.maxGapMin = 1e300;
                                            s.retentionDays = -1;
                                        });
        QTest::newRow("whole-valued fraction for an integer")
            << QByteArray(R"({"tavi":{"passMin":45.0}})")
            << edited([](RewindSettings& s) { s.tavi.passMin = 45; });
        QTest::newRow("texts kept as given")
            << QByteArray(R"({"tavi":{"closeAt":" 7:5 ","models":{"pass":""}}})")
            << edited([](RewindSettings& s) {
                   s.tavi.closeAt = QStringLiteral(" 7:5 ");
                   s.tavi.models.pass = QString();
               });
        QTest::newRow("unknown keys ignored at every level")
            << QByteArray(R"({"allowed":false,"future":{"x":1},"capture":{"later":[1],)"
                          R"("exclusions":{"apps":[],"more":true}},"tavi":{"models":{"x":"y"}}})")
            << d;
        QTest::newRow("every field") << QByteArray(R"({"version":42,"retentionDays":7,)"
                                                   R"("capture":{"enabled":true,"sampleSec":2.5,)"
                                                   R"("maxGapMin":0.5,"idleSec":45,)"
                                                   R"("exclusions":{"apps":["com.example.vault",)"
                                                   R"("org.example.chat"],)"
                                                   R"("sites":["bank.example"]},)"
                                                   R"("scrubSecrets":false,)"
                                                   R"("pauseInMeetings":false},)"
                                                   R"("tavi":{"enabled":true,"passMin":15,)"
                                                   R"("closeAt":"17:05",)"
                                                   R"("vision":{"enabled":false,)"
                                                   R"("keyframesPerWindow":3},)"
                                                   R"("models":{"pass":"m/pass",)"
                                                   R"("review":"m/review"},)"
                                                   R"("outputs":{"dayMemory":false,)"
                                                   R"("unfinished":false,"links":false,)"
                                                   R"("intake":false,"memory":false,)"
                                                   R"("worktime":false},)"
                                                   R"("missed":{"team":false,"seen":false,)"
                                                   R"("meetings":false}}})")
                                     << everyFieldChanged();
    }
    void decodes() {
        QFETCH(QByteArray, json);
        QFETCH(RewindSettings, expected);
        const auto decoded = RewindSettings::decode(json);
        QVERIFY2(errorOf(decoded).isEmpty(), qPrintable(errorOf(decoded)));
        QCOMPARE(std::get<RewindSettings>(decoded), expected);
    }

    void refusesWrongTypes_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");

        QTest::newRow("sampleSec as text")
            << QByteArray(R"({"capture":{"sampleSec":"3"}})")
            << QStringLiteral("capture: \"sampleSec\" is not a number");
        QTest::newRow("flag as number") << QByteArray(R"({"capture":{"enabled":1}})")
                                        << QStringLiteral("capture: \"enabled\" is not a boolean");
        QTest::newRow("fractional integer")
            << QByteArray(R"({"tavi":{"passMin":2.5}})")
            << QStringLiteral("tavi: \"passMin\" is not a whole number");
        QTest::newRow("version as text") << QByteArray(R"({"version":"3"})")
                                         << QStringLiteral("\"version\" is not a whole number");
        QTest::newRow("list with a number")
            << QByteArray(R"({"capture":{"exclusions":{"apps":["a",1]}}})")
            << QStringLiteral("capture.exclusions: \"apps\" is not an array of strings");
        QTest::newRow("list as text")
            << QByteArray(R"({"capture":{"exclusions":{"sites":"a.example"}}})")
            << QStringLiteral("capture.exclusions: \"sites\" is not an array");
        QTest::newRow("group as number")
            << QByteArray(R"({"capture":3})") << QStringLiteral("\"capture\" is not an object");
        QTest::newRow("deep group as array") << QByteArray(R"({"tavi":{"vision":[]}})")
                                             << QStringLiteral("tavi: \"vision\" is not an object");
        QTest::newRow("deep flag") << QByteArray(R"({"tavi":{"vision":{"enabled":"no"}}})")
                                   << QStringLiteral("tavi.vision: \"enabled\" is not a boolean");
        QTest::newRow("text as number") << QByteArray(R"({"tavi":{"closeAt":1830}})")
                                        << QStringLiteral("tavi: \"closeAt\" is not a string");
        // The first wrong key in declaration order is the one reported.
        QTest::newRow("first failure wins")
            << QByteArray(R"({"capture":{"idleSec":"x"},"retentionDays":"y"})")
            << QStringLiteral("capture: \"idleSec\" is not a number");
        QTest::newRow("failure after a failed group")
            << QByteArray(R"({"version":"v","capture":{"idleSec":"x"}})")
            << QStringLiteral("\"version\" is not a whole number");
        QTest::newRow("top-level array")
            << QByteArray("[]") << QStringLiteral("the document is not a JSON object");
        QTest::newRow("malformed") << QByteArray("{\"capture\":") << QString();
        QTest::newRow("empty bytes") << QByteArray() << QString();
    }
    void refusesWrongTypes() {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        const auto decoded = RewindSettings::decode(json);
        QVERIFY(std::holds_alternative<RewindSettingsError>(decoded));
        if (error.isEmpty())
            QVERIFY(errorOf(decoded).startsWith(QStringLiteral("the data is not valid JSON")));
        else
            QCOMPARE(errorOf(decoded), error);
    }

    void encodesDefaultsSortedAndCompact() {
        const auto bytes = RewindSettings::defaults().encoded();
        QVERIFY(errorOf(bytes).isEmpty());
        QCOMPARE(std::get<QByteArray>(bytes),
                 QByteArray(R"({"capture":{"enabled":false,"exclusions":{"apps":[],"sites":[]},)"
                            R"("idleSec":120,"maxGapMin":5,"pauseInMeetings":true,"sampleSec":3,)"
                            R"("scrubSecrets":true},"retentionDays":30,)"
                            R"("tavi":{"closeAt":"18:30","enabled":false,)"
                            R"("missed":{"meetings":true,"seen":true,"team":true},)"
                            R"("models":{"pass":"codex/gpt-6-luna","review":"codex/gpt-6-sol"},)"
                            R"("outputs":{"dayMemory":true,"intake":true,"links":true,)"
                            R"("memory":true,"unfinished":true,"worktime":true},)"
                            R"("passMin":30,"vision":{"enabled":true,"keyframesPerWindow":12}},)"
                            R"("version":0})"));
    }

    void encodingRoundTrips_data() {
        QTest::addColumn<RewindSettings>("settings");
        QTest::newRow("defaults") << RewindSettings::defaults();
        QTest::newRow("every field changed") << everyFieldChanged();
        QTest::newRow("texts that need escaping") << edited([](RewindSettings& s) {
            s.tavi.closeAt = QStringLiteral("a\"b\\c\nd\te\u0001");
            s.tavi.models.pass = QStringLiteral("é/中/\U0001F600");
            s.capture.exclusions.sites = {QString(), QStringLiteral(" ")};
        });
        QTest::newRow("extreme numbers") << edited([](RewindSettings& s) {
            s.capture.sampleSec = 1e-9;
            s.capture.maxGapMin = -1e300;
            s.capture.idleSec = 0.1;
            s.version = -7;
            s.retentionDays = 4'000'000'000'000;
        });
    }
    void encodingRoundTrips() {
        QFETCH(RewindSettings, settings);
        const auto bytes = settings.encoded();
        QVERIFY2(errorOf(bytes).isEmpty(), qPrintable(errorOf(bytes)));
        const QByteArray& json = std::get<QByteArray>(bytes);
        QVERIFY(!json.contains('\n'));
        QVERIFY(!json.contains(": "));
        const auto decoded = RewindSettings::decode(json);
        QVERIFY2(errorOf(decoded).isEmpty(), qPrintable(errorOf(decoded)));
        QCOMPARE(std::get<RewindSettings>(decoded), settings);
    }

    void writesWholeNumbersWithoutFraction() {
        const RewindSettings s = edited([](RewindSettings& s) {
            s.capture.sampleSec = 4.0;
            s.capture.idleSec = 2.5;
        });
        const QByteArray json = std::get<QByteArray>(s.encoded());
        QVERIFY(json.contains(R"("sampleSec":4,)"));
        QVERIFY(json.contains(R"("idleSec":2.5,)"));
    }

    void refusesNumbersJsonCannotHold_data() {
        QTest::addColumn<RewindSettings>("settings");
        QTest::addColumn<QString>("field");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("nan sampleSec")
            << edited([=](RewindSettings& s) { s.capture.sampleSec = nan; })
            << QStringLiteral("capture.sampleSec");
        QTest::newRow("inf maxGapMin")
            << edited([=](RewindSettings& s) { s.capture.maxGapMin = inf; })
            << QStringLiteral("capture.maxGapMin");
        QTest::newRow("-inf idleSec")
            << edited([=](RewindSettings& s) { s.capture.idleSec = -inf; })
            << QStringLiteral("capture.idleSec");
    }
    void refusesNumbersJsonCannotHold() {
        QFETCH(RewindSettings, settings);
        QFETCH(QString, field);
        const auto bytes = settings.encoded();
        QVERIFY(std::holds_alternative<RewindSettingsError>(bytes));
        QVERIFY2(errorOf(bytes).startsWith(field), qPrintable(errorOf(bytes)));
    }

    void equalityIsFieldByFieldAndOrdered() {
        const RewindSettings ab = edited([](RewindSettings& s) {
            s.capture.exclusions.apps = {QStringLiteral("a"), QStringLiteral("b")};
        });
        const RewindSettings ba = edited([](RewindSettings& s) {
            s.capture.exclusions.apps = {QStringLiteral("b"), QStringLiteral("a")};
        });
        QVERIFY(ab != ba);
        QVERIFY(ab == RewindSettings(ab));
        QVERIFY(RewindSettings{} == RewindSettings::defaults());
        // Memberwise construction takes the fields in declaration order.
        const RewindSettings built{42, everyFieldChanged().capture, 7, everyFieldChanged().tavi};
        QCOMPARE(built, everyFieldChanged());
    }

    void groupsDecodeOnTheirOwn() {
        const auto capture = RewindSettings::Capture::fromJson(QJsonObject{{"idleSec", 9}});
        QVERIFY(errorOf(capture).isEmpty());
        QCOMPARE(std::get<RewindSettings::Capture>(capture).idleSec, 9.0);
        QCOMPARE(std::get<RewindSettings::Capture>(capture).sampleSec, 3.0);

        const auto missed = RewindSettings::Missed::fromJson(QJsonObject{{"seen", 0}});
        QCOMPARE(errorOf(missed), QStringLiteral("missed: \"seen\" is not a boolean"));

        QCOMPARE(RewindSettings::Tavi::fromJson(everyFieldChanged().tavi.toJson()),
                 (RewindSettingsResult<RewindSettings::Tavi>(everyFieldChanged().tavi)));
    }
};

QTEST_GUILESS_MAIN(TestRewindSettings)
#include "TestRewindSettings.moc"
