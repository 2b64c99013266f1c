#include "core/service/DeviceCode.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace razu;
using namespace razu::DeviceCode;
using Kind = ClaimOutcome::Kind;

namespace {

const QByteArray goodStart =
    R"({"device_code":"dev-1","user_code":"ABCD-1234","verify_path":"/device","interval":5,"expires_in":600})";

QByteArray startWith(const QString& key, const QJsonValue& value) {
    QJsonObject object = QJsonDocument::fromJson(goodStart).object();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class TestDeviceCode : public QObject {
    Q_OBJECT
private slots:
    void decodesAGoodStart() {
        const auto start = decodeStart(goodStart);
        QVERIFY(start);
        QCOMPARE(*start, (DanceStart{"dev-1", "ABCD-1234", "/device", 5, 600}));
        // Members the client does not know are no reason to refuse the reply.
        QVERIFY(decodeStart(startWith("extra", QJsonValue(true))));
    }

    void refusesAStartMissingOrMistypingAField_data() {
        QTest::addColumn<QByteArray>("body");
        for (const char* key :
             {"device_code", "user_code", "verify_path", "interval", "expires_in"})
            QTest::addRow("%s missing", key) << startWith(key, QJsonValue(QJsonValue::Undefined));
        QTest::newRow("device_code null") << startWith("device_code", QJsonValue(QJsonValue::Null));
        QTest::newRow("device_code a number") << startWith("device_code", 12);
        QTest::newRow("interval as text") << startWith("interval", "5");
        QTest::newRow("interval fractional") << startWith("interval", 1.5);
        QTest::newRow("expires_in as text") << startWith("expires_in", "600");
        QTest::newRow("an array") << QByteArray("[]");
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("empty") << QByteArray();
    }
    void refusesAStartMissingOrMistypingAField() {
        QFETCH(QByteArray, body);
        QVERIFY(!decodeStart(body));
        // A 201 whose body is unusable is reported like any other wrong answer.
        const auto judged = judgeStart(std::nullopt, 201, body);
        QCOMPARE(
            std::get<QString>(judged),
            QStringLiteral("Sign-in unavailable: HTTP 201 \u2014 is this a multitenant server?"));
    }

    void judgesTheStartAnswer_data() {
        QTest::addColumn<QString>("transportError"); // empty: there was an HTTP answer
        QTest::addColumn<int>("status");             // -1: none
        QTest::addColumn<QString>("failure");        // empty: the start is usable
        const QString multitenant = QStringLiteral(" \u2014 is this a multitenant server?");
        QTest::newRow("201") << "" << 201 << "";
        QTest::newRow("200 is not a start")
            << "" << 200 << "Sign-in unavailable: HTTP 200" + multitenant;
        QTest::newRow("404") << "" << 404 << "Sign-in unavailable: HTTP 404" + multitenant;
        QTest::newRow("500") << "" << 500 << "Sign-in unavailable: HTTP 500" + multitenant;
        QTest::newRow("no answer")
            << "Connection refused" << -1 << "Sign-in unavailable: Connection refused";
        QTest::newRow("neither") << "" << -1 << "Sign-in unavailable: HTTP 0" + multitenant;
    }
    void judgesTheStartAnswer() {
        QFETCH(QString, transportError);
        QFETCH(int, status);
        QFETCH(QString, failure);
        const auto judged =
            judgeStart(transportError.isEmpty() ? std::nullopt : std::optional(transportError),
                       status < 0 ? std::nullopt : std::optional(status), goodStart);
        if (failure.isEmpty())
            QVERIFY(std::holds_alternative<DanceStart>(judged));
        else
            QCOMPARE(std::get<QString>(judged), failure);
    }

    void judgesClaims_data() {
        QTest::addColumn<int>("status"); // -1: no answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("failedStatus");
        QTest::newRow("202 not yet") << 202 << QByteArray("{}") << int(Kind::pending) << "" << 0;
        QTest::newRow("202 whatever the body")
            << 202 << QByteArray("<html>") << int(Kind::pending) << "" << 0;
        QTest::newRow("200 token")
            << 200 << QByteArray(R"({"token":"tok-9"})") << int(Kind::approved) << "tok-9" << 0;
        QTest::newRow("200 token and other texts")
            << 200 << QByteArray(R"({"token":"tok-9","user":"ada"})") << int(Kind::approved)
            << "tok-9" << 0;
        QTest::newRow("200 with a number member")
            << 200 << QByteArray(R"({"token":"tok-9","ttl":3600})") << int(Kind::failed) << ""
            << 200;
        QTest::newRow("200 token a number")
            << 200 << QByteArray(R"({"token":9})") << int(Kind::failed) << "" << 200;
        QTest::newRow("200 without token")
            << 200 << QByteArray(R"({"status":"ok"})") << int(Kind::failed) << "" << 200;
        QTest::newRow("200 not JSON") << 200 << QByteArray("ok") << int(Kind::failed) << "" << 200;
        QTest::newRow("201 token")
            << 201 << QByteArray(R"({"token":"tok-9"})") << int(Kind::failed) << "" << 201;
        QTest::newRow("400") << 400 << QByteArray() << int(Kind::failed) << "" << 400;
        QTest::newRow("401") << 401 << QByteArray() << int(Kind::failed) << "" << 401;
        QTest::newRow("410 gone") << 410 << QByteArray() << int(Kind::failed) << "" << 410;
        QTest::newRow("500") << 500 << QByteArray() << int(Kind::failed) << "" << 500;
        QTest::newRow("no answer") << -1 << QByteArray() << int(Kind::failed) << "" << 0;
    }
    void judgesClaims() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, token);
        QFETCH(int, failedStatus);
        const ClaimOutcome outcome =
            judgeClaim(status < 0 ? std::nullopt : std::optional(status), body);
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.token, token);
        QCOMPARE(
            outcome.failure,
            kind == int(Kind::failed)
                ? QStringLiteral("Sign-in failed (HTTP %1) \u2014 try again.").arg(failedStatus)
                : QString());
    }

    void claimBodyCarriesOnlyTheDeviceCode() {
        const QString code = QStringLiteral("d\"e\\v\n1");
        const QJsonObject object = QJsonDocument::fromJson(claimBody(code)).object();
        QCOMPARE(object.keys(), QStringList{"device_code"});
        QCOMPARE(object.value("device_code").toString(), code);
    }

    void decodesTheWhoamiWorkspace() {
        QCOMPARE(decodeWhoWorkspace(R"({"workspace":"acme","user":"ada"})"),
                 std::optional<QString>("acme"));
        QCOMPARE(decodeWhoWorkspace(R"({"workspace":""})"), std::optional<QString>(""));
        QVERIFY(!decodeWhoWorkspace(R"({"user":"ada"})"));
        QVERIFY(!decodeWhoWorkspace(R"({"workspace":7})"));
        QVERIFY(!decodeWhoWorkspace("nope"));
    }

    void opensOnlyWebPagesOfTheServiceOrAbsoluteWebPages_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("verifyPath");
        QTest::addColumn<QString>("page"); // empty: not opened
        const QString base = QStringLiteral("https://app.example.com");
        QTest::newRow("path") << base << "/device?code=AB-12"
                              << "https://app.example.com/device?code=AB-12";
        QTest::newRow("relative path") << base << "device"
                                       << "https://app.example.com/device";
        QTest::newRow("base with a port") << "http://127.0.0.1:8123"
                                          << "/cli/verify"
                                          << "http://127.0.0.1:8123/cli/verify";
        QTest::newRow("absolute https") << base << "https://auth.example.net/d?c=1"
                                        << "https://auth.example.net/d?c=1";
        QTest::newRow("absolute http, upper-case scheme") << base << "HTTP://auth.example.net/d"
                                                          << "http://auth.example.net/d";
        QTest::newRow("network path to the same origin") << base << "//app.example.com/d"
                                                         << "https://app.example.com/d";
        QTest::newRow("network path elsewhere") << base << "//evil.example/d"
                                                << "";
        QTest::newRow("javascript") << base << "javascript:alert(1)"
                                    << "";
        QTest::newRow("file") << base << "file:///etc/passwd"
                              << "";
        QTest::newRow("data") << base << "data:text/html,<b>hi</b>"
                              << "";
        QTest::newRow("mailto") << base << "mailto:ada@example.com"
                                << "";
        QTest::newRow("custom handler") << base << "x-handler:/open?cmd=rm"
                                        << "";
        QTest::newRow("ftp") << base << "ftp://files.example/d"
                             << "";
        QTest::newRow("https without host") << base << "https:///device"
                                            << "";
        QTest::newRow("empty") << base << ""
                               << "";
    }
    void opensOnlyWebPagesOfTheServiceOrAbsoluteWebPages() {
        QFETCH(QString, base);
        QFETCH(QString, verifyPath);
        QFETCH(QString, page);
        const auto url = verificationURL(QUrl(base), verifyPath);
        if (page.isEmpty()) {
            QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
        } else {
            QVERIFY(url);
            QCOMPARE(url->toString(), page);
        }
    }

    void paceAndDeadline() {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC);
        DanceStart start{"d", "u", "/v", 0, 600};
        QCOMPARE(claimInterval(start), 1);
        start.interval = -4;
        QCOMPARE(claimInterval(start), 1);
        start.interval = 7;
        QCOMPARE(claimInterval(start), 7);

        QCOMPARE(deadline(now, start), now.addSecs(600));
        start.expiresIn = 0;
        QCOMPARE(deadline(now, start), now);
        start.expiresIn = -30;
        QVERIFY(deadline(now, start) < now);
        // However far out the service puts the end, the deadline stays a valid time after now.
        start.expiresIn = 8'000'000'000'000'000LL;
        QVERIFY(deadline(now, start).isValid());
        QVERIFY(deadline(now, start) > now.addYears(1).addDays(-1));
    }

    void texts() {
        QCOMPARE(approveText("AB-12"), QStringLiteral("Approve in the browser (code AB-12)\u2026"));
        // The address to open beside the code, as the browser would be given it.
        QCOMPARE(
            approveText("AB-12", QUrl("https://svc.example/device?code=AB-12&x=a b")),
            QStringLiteral("Approve in the browser at "
                           "https://svc.example/device?code=AB-12&x=a%20b (code AB-12)\u2026"));
        QCOMPARE(expiredText(), QStringLiteral("Sign-in expired \u2014 try again."));
        QCOMPARE(whoamiFailedText(),
                 QStringLiteral("Signed in, but whoami failed \u2014 token not stored."));
        QCOMPARE(keychainWriteFailedText("locked"),
                 QStringLiteral(
                     "Signed in, but the keyring write failed (locked) \u2014 this session only; "
                     "run `brisquel login` to store it."));
        QCOMPARE(signedInText("acme"), QStringLiteral("Signed in \u2014 workspace acme."));
    }
};

QTEST_GUILESS_MAIN(TestDeviceCode)
#include "TestDeviceCode.moc"
