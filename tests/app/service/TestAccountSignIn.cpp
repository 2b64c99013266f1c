#include "app/service/Account.h"
#include "core/base/Defaults.h"
#include "support/FakeKeychain.h"
#include "support/FakeService.h"
#include "support/TempHome.h"
#include "support/VirtualTime.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(razu::test::FakeReply)

using namespace razu;
using namespace razu::test;
using namespace std::chrono_literals;

namespace {

const QByteArray startPath = "/api/v1/cli/auth";
const QByteArray claimPath = "/api/v1/cli/auth/claim";
const QByteArray whoamiPath = "/api/v1/whoami";

QJsonObject startReply(const QString& deviceCode, const QString& userCode, qint64 interval = 5,
                       qint64 expiresIn = 600,
                       const QString& verifyPath = QStringLiteral("/device?code=ABCD-1234")) {
    return QJsonObject{{"device_code", deviceCode},
                       {"user_code", userCode},
                       {"verify_path", verifyPath},
                       {"interval", interval},
                       {"expires_in", expiresIn}};
}

// The prompt for the code, with the page (the start reply's default path, on the service).
QString approve(const FakeService& service, const QString& code,
                const QString& page = QStringLiteral("/device?code=ABCD-1234")) {
    const QString at =
        page.isEmpty() ? QString() : QStringLiteral(" at ") + service.origin() + page;
    return QStringLiteral("Approve in the browser") + at + QStringLiteral(" (code ") + code +
           QStringLiteral(")\u2026");
}

// What one sign-in told its caller. Shared with the callbacks, which may outlive a test.
struct Calls {
    QStringList statuses;
    QList<bool> done;
    std::function<void()> onFirstStatus;
};

// An account on a fake service and a fake keychain, its sign-in paced by virtual time and
// its browser recorded.
struct SignInFixture {
    SignInFixture()
        : defaults(std::make_unique<Defaults>(home.filePath(QStringLiteral("defaults.conf")))) {
        account = makeAccount();
    }
    ~SignInFixture() {
        account.reset();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<Account> makeAccount() {
        Account::Dependencies deps;
        deps.keychain = keychain;
        deps.environment.insert(QStringLiteral("BRISQUEL_URL"), service.origin());
        deps.defaults = defaults.get();
        deps.configDirectory = home.filePath(QStringLiteral(".config/brisquel"));
        deps.clock = &time;
        deps.scheduler = &time;
        deps.openURL = [opened = opened](const QUrl& url) {
            opened->append(url);
            return true;
        };
        auto made = Account::create(deps);
        QObject::connect(made.get(), &Account::changed, [changes = changes] { ++*changes; });
        return made;
    }

    std::shared_ptr<Calls> signIn() {
        auto calls = std::make_shared<Calls>();
        account->signIn(
            [calls](const QString& text) {
                calls->statuses.append(text);
                if (calls->onFirstStatus) std::exchange(calls->onFirstStatus, nullptr)();
            },
            [calls](bool ok) { calls->done.append(ok); });
        return calls;
    }

    // Answers every wait of the claim loop on virtual time until the sign-in has finished.
    void runUntilDone(const Calls& calls) {
        for (int step = 0; step < 100 && calls.done.isEmpty(); ++step) {
            QTRY_VERIFY(!calls.done.isEmpty() || time.pendingCount() > 0);
            if (time.pendingCount() > 0) time.advance(time.pendingDelays().front());
        }
        QCOMPARE(calls.done.size(), 1);
    }

    int claims() const { return int(service.requests("POST", claimPath).size()); }
    int whoamis() const { return int(service.requests("GET", whoamiPath).size()); }

    TempHome home;
    FakeService service;
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    std::unique_ptr<Defaults> defaults;
    VirtualTime time;
    std::shared_ptr<QList<QUrl>> opened = std::make_shared<QList<QUrl>>();
    std::shared_ptr<int> changes = std::make_shared<int>(0);
    std::shared_ptr<Account> account;
};

} // namespace

class TestAccountSignIn : public QObject {
    Q_OBJECT
private slots:
    void approvedAfterAFewNotYets() {
        SignInFixture f;
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-1", "ABCD-1234")));
        f.service.reply("POST", claimPath, FakeReply::status(202));
        f.service.reply("POST", claimPath, FakeReply::status(202));
        f.service.reply("POST", claimPath, FakeReply::json(200, QJsonObject{{"token", "tok-new"}}));
        f.service.reply("GET", whoamiPath,
                        FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));

        const auto calls = f.signIn();
        QTRY_COMPARE(calls->statuses, QStringList{approve(f.service, "ABCD-1234")});
        QCOMPARE(*f.opened, QList<QUrl>{f.service.url("/device?code=ABCD-1234")});

        // The first claim goes out at once; the next only after the interval, one at a time.
        QTRY_COMPARE(f.time.pendingDelays(), std::vector<double>{5});
        QCOMPARE(f.claims(), 1);
        f.time.advance(4.9);
        QCoreApplication::processEvents();
        QCOMPARE(f.claims(), 1);
        f.time.advance(0.1);
        QTRY_COMPARE(f.claims(), 2);
        QTRY_COMPARE(f.time.pendingDelays(), std::vector<double>{5});
        f.time.advance(5);
        QTRY_COMPARE(calls->done, QList<bool>{true});
        QCOMPARE(f.claims(), 3);

        QCOMPARE(calls->statuses,
                 (QStringList{approve(f.service, "ABCD-1234"),
                              QStringLiteral("Signed in \u2014 workspace acme.")}));
        QCOMPARE(f.keychain->token(f.service.origin()), std::optional<QString>("tok-new"));
        QCOMPARE(f.account->tokenState().sourceLabel, QStringLiteral("keyring"));
        QCOMPARE(f.account->statusLine(),
                 QStringLiteral("Signed in (keyring) \u2014 workspace acme"));
        QCOMPARE(f.defaults->string("workspace"), std::optional<QString>("acme"));
        QCOMPARE(*f.changes, 1);

        // The start carries nothing; each claim carries the device code and nothing else of
        // ours; only the check presents the new token.
        const RecordedRequest start = f.service.requests("POST", startPath).value(0);
        QVERIFY(start.body.isEmpty());
        QVERIFY(!start.hasHeader("Authorization"));
        QVERIFY(!start.hasHeader("Content-Type"));
        for (const RecordedRequest& claim : f.service.requests("POST", claimPath)) {
            QCOMPARE(claim.json(), (QJsonObject{{"device_code", "dev-1"}}));
            QCOMPARE(claim.header("Content-Type"), QByteArray("application/json"));
            QVERIFY(!claim.hasHeader("Authorization"));
            QVERIFY(!claim.hasHeader("Cookie"));
        }
        QCOMPARE(f.service.requests("GET", whoamiPath).value(0).header("Authorization"),
                 QByteArray("Bearer tok-new"));
        QCOMPARE(f.time.pendingCount(), 0);
    }

    void workspaceAlreadySetIsKept() {
        SignInFixture f;
        f.defaults->set("workspace", "first");
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-1", "C-1")));
        f.service.reply("POST", claimPath, FakeReply::json(200, QJsonObject{{"token", "tok-new"}}));
        f.service.reply("GET", whoamiPath,
                        FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        const auto calls = f.signIn();
        QTRY_COMPARE(calls->done, QList<bool>{true});
        QCOMPARE(calls->statuses.last(), QStringLiteral("Signed in \u2014 workspace acme."));
        QCOMPARE(f.defaults->string("workspace"), std::optional<QString>("first"));
    }

    void endsAtTheDeadline_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("expiresIn");
        QTest::addColumn<int>("claims");
        QTest::addColumn<double>("firstWait");
        QTest::newRow("interval 0 claims every second") << 0 << 3 << 3 << 1.0;
        QTest::newRow("negative interval") << -5 << 2 << 2 << 1.0;
        QTest::newRow("interval past the deadline") << 10 << 15 << 2 << 10.0;
        QTest::newRow("expires_in 0") << 5 << 0 << 0 << 0.0;
        QTest::newRow("expires_in negative") << 5 << -60 << 0 << 0.0;
    }
    void endsAtTheDeadline() {
        QFETCH(int, interval);
        QFETCH(int, expiresIn);
        QFETCH(int, claims);
        QFETCH(double, firstWait);
        SignInFixture f;
        f.service.reply("POST", startPath,
                        FakeReply::json(201, startReply("dev-1", "E-1", interval, expiresIn)));
        f.service.reply("POST", claimPath, FakeReply::status(202));

        const auto calls = f.signIn();
        if (claims > 0) QTRY_COMPARE(f.time.pendingDelays(), std::vector<double>{firstWait});
        f.runUntilDone(*calls);
        QCOMPARE(calls->done, QList<bool>{false});
        QCOMPARE(calls->statuses,
                 (QStringList{approve(f.service, "E-1"),
                              QStringLiteral("Sign-in expired \u2014 try again.")}));
        QCOMPARE(f.claims(), claims);
        QCOMPARE(f.whoamis(), 0);
        QVERIFY(!f.account->tokenState().token);
    }

    void cancelledWhileWaitingStopsSilently() {
        SignInFixture f;
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-1", "X-1")));
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-2", "X-2")));
        f.service.reply("POST", claimPath, FakeReply::status(202));
        const auto calls = f.signIn();
        QTRY_COMPARE(f.time.pendingCount(), 1);
        f.account->cancelSignIn();

        // The waiting claim step finds the sign-in cancelled, and nothing else is scheduled.
        f.time.advance(5);
        QCOMPARE(f.time.pendingCount(), 0);
        // Any claim it sent would be out before this second sign-in's start.
        const auto second = f.signIn();
        QTRY_COMPARE(f.claims(), 2);
        QCOMPARE(
            f.service.requests("POST", claimPath).value(1).json().value("device_code").toString(),
            QStringLiteral("dev-2"));
        QTRY_COMPARE(second->statuses, QStringList{approve(f.service, "X-2")});
        QCOMPARE(calls->statuses, QStringList{approve(f.service, "X-1")});
        QVERIFY(calls->done.isEmpty());
    }

    void tokenClaimedAfterTheCancelIsIgnored() {
        SignInFixture f;
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-1", "X-1")));
        f.service.reply("POST", startPath,
                        FakeReply::json(201, startReply("dev-2", "X-2")).withDelay(500ms));
        f.service.reply("POST", claimPath, FakeReply::json(200, QJsonObject{{"token", "late"}}));
        f.service.reply("POST", claimPath, FakeReply::status(202));
        f.service.reply("GET", whoamiPath,
                        FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));

        // The first claim is out when the code is shown; cancelling there leaves its answer
        // (an approval) still to come.
        const auto calls = f.signIn();
        calls->onFirstStatus = [&f] { f.account->cancelSignIn(); };
        QVERIFY(f.service.waitForRequests(2));
        QCOMPARE(f.claims(), 1);

        // A later sign-in whose start is answered well after that approval.
        const auto second = f.signIn();
        QTRY_COMPARE(second->statuses, QStringList{approve(f.service, "X-2")});
        QTRY_COMPARE(f.claims(), 2);
        QCOMPARE(f.whoamis(), 0);
        QVERIFY(!f.keychain->token(f.service.origin()));
        QVERIFY(!f.account->tokenState().token);
        QCOMPARE(calls->statuses, QStringList{approve(f.service, "X-1")});
        QVERIFY(calls->done.isEmpty());
        QCOMPARE(*f.changes, 0);
    }

    void nothingReachesTheCallerAfterTheCancel() {
        SignInFixture f;
        // Expired at once: the expiry is on its way to the caller right behind the code.
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-1", "N-1", 5, 0)));
        const auto calls = f.signIn();
        calls->onFirstStatus = [&f] { f.account->cancelSignIn(); };
        QTRY_COMPARE(calls->statuses, QStringList{approve(f.service, "N-1")});
        QCoreApplication::processEvents();
        QCOMPARE(calls->statuses, QStringList{approve(f.service, "N-1")});
        QVERIFY(calls->done.isEmpty());
    }

    void cancelBeforeTheStartAnswerStillReportsIt() {
        SignInFixture f;
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-1", "S-1")));
        f.service.reply("POST", startPath, FakeReply::status(503));
        f.service.reply("POST", claimPath, FakeReply::status(202));

        const auto calls = f.signIn();
        f.account->cancelSignIn();
        QTRY_COMPARE(calls->statuses, QStringList{approve(f.service, "S-1")});
        QCOMPARE(f.opened->size(), 1);
        QCOMPARE(f.time.pendingCount(), 0);

        const auto failed = f.signIn();
        f.account->cancelSignIn();
        QTRY_COMPARE(failed->done, QList<bool>{false});
        QCOMPARE(failed->statuses,
                 QStringList{QStringLiteral(
                     "Sign-in unavailable: HTTP 503 \u2014 is this a multitenant server?")});
        QCOMPARE(f.claims(), 0);
        QVERIFY(calls->done.isEmpty());
    }

    void keychainWriteFailureKeepsTheTokenForThisSession() {
        SignInFixture f;
        f.keychain->setWriteFailure(QStringLiteral("the collection is locked"));
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-1", "K-1")));
        f.service.reply("POST", claimPath, FakeReply::json(200, QJsonObject{{"token", "tok-new"}}));
        f.service.reply("GET", whoamiPath,
                        FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));

        const auto calls = f.signIn();
        QTRY_COMPARE(calls->done, QList<bool>{true});
        QCOMPARE(calls->statuses,
                 (QStringList{
                     approve(f.service, "K-1"),
                     QStringLiteral(
                         "Signed in, but the keyring write failed (the collection is "
                         "locked) \u2014 this session only; run `brisquel login` to store it.")}));
        const Account::TokenState state = f.account->tokenState();
        QCOMPARE(state.token, std::optional<QString>("tok-new"));
        QCOMPARE(state.sourceLabel, QStringLiteral("this session"));
        QCOMPARE(f.account->statusLine(),
                 QStringLiteral("Signed in (this session) \u2014 workspace acme"));
        QVERIFY(!f.keychain->token(f.service.origin()));
        QCOMPARE(*f.changes, 1);

        // Signing out forgets the token kept for this session too.
        f.keychain->setWriteFailure(QString());
        f.account->signOut();
        QCOMPARE(f.account->tokenState().sourceLabel, QStringLiteral("none"));

        // The next launch has no such token.
        f.account = f.makeAccount();
        QVERIFY(!f.account->tokenState().token);
    }

    // The keyring can ask the user before it stores the token (a keyring made for it): the
    // windows stay live meanwhile, and the sign-in ends once the keyring has answered.
    void aKeychainWriteWaitingForTheUserLeavesTheMainThreadFree() {
        SignInFixture f;
        f.keychain->holdWrites(true);
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-1", "W-1")));
        f.service.reply("POST", claimPath, FakeReply::json(200, QJsonObject{{"token", "tok-new"}}));
        f.service.reply("GET", whoamiPath,
                        FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));

        const auto calls = f.signIn();
        QTRY_COMPARE(f.keychain->writesHeld(), 1);
        QVERIFY(calls->done.isEmpty());
        QCOMPARE(calls->statuses, QStringList{approve(f.service, "W-1")});
        QCOMPARE(*f.changes, 0);

        f.keychain->holdWrites(false);
        QTRY_COMPARE(calls->done, QList<bool>{true});
        QCOMPARE(calls->statuses.value(1), QStringLiteral("Signed in \u2014 workspace acme."));
        QCOMPARE(f.keychain->token(f.service.origin()), std::optional<QString>("tok-new"));
        QCOMPARE(f.account->tokenState().sourceLabel, QStringLiteral("keyring"));
        QCOMPARE(*f.changes, 1);
    }

    void startFailures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("status"); // "*": any text after the prefix
        const QString multitenant = QStringLiteral(" \u2014 is this a multitenant server?");
        for (const char* key :
             {"device_code", "user_code", "verify_path", "interval", "expires_in"}) {
            QJsonObject partial = startReply("dev-1", "F-1");
            partial.remove(key);
            QTest::addRow("201 without %s", key)
                << FakeReply::json(201, partial) << "HTTP 201" + multitenant;
        }
        QTest::newRow("201 not JSON")
            << FakeReply::text(201, "created") << "HTTP 201" + multitenant;
        QTest::newRow("200 instead of 201")
            << FakeReply::json(200, startReply("dev-1", "F-1")) << "HTTP 200" + multitenant;
        QTest::newRow("404 single-tenant") << FakeReply::status(404) << "HTTP 404" + multitenant;
        QTest::newRow("redirect not followed")
            << FakeReply::redirect(QUrl("http://127.0.0.1:1/elsewhere"))
            << "HTTP 302" + multitenant;
        QTest::newRow("no answer") << FakeReply::dropConnection() << "*";
    }
    void startFailures() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, status);
        SignInFixture f;
        f.service.reply("POST", startPath, reply);
        f.service.reply("POST", claimPath, FakeReply::status(202));

        const auto calls = f.signIn();
        QTRY_COMPARE(calls->done, QList<bool>{false});
        QCOMPARE(calls->statuses.size(), 1);
        const QString text = calls->statuses.first();
        if (status == "*") {
            QVERIFY2(text.startsWith("Sign-in unavailable: ") && !text.contains("HTTP"),
                     qPrintable(text));
        } else {
            QCOMPARE(text, QStringLiteral("Sign-in unavailable: ") + status);
        }
        QVERIFY(f.opened->isEmpty());
        QCOMPARE(f.claims(), 0);
        QCOMPARE(f.time.pendingCount(), 0);
    }

    void claimFailuresEndWithoutRetry_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("400") << FakeReply::status(400) << 400;
        QTest::newRow("401") << FakeReply::status(401) << 401;
        QTest::newRow("410") << FakeReply::json(410, QJsonObject{{"error", "expired_token"}})
                             << 410;
        QTest::newRow("500") << FakeReply::status(500) << 500;
        QTest::newRow("201 with a token")
            << FakeReply::json(201, QJsonObject{{"token", "t"}}) << 201;
        QTest::newRow("200 without token")
            << FakeReply::json(200, QJsonObject{{"ok", "yes"}}) << 200;
        QTest::newRow("200 with a number member")
            << FakeReply::json(200, QJsonObject{{"token", "t"}, {"ttl", 3600}}) << 200;
        QTest::newRow("200 not JSON") << FakeReply::text(200, "token=t") << 200;
        QTest::newRow("no answer") << FakeReply::dropConnection() << 0;
    }
    void claimFailuresEndWithoutRetry() {
        QFETCH(FakeReply, reply);
        QFETCH(int, status);
        SignInFixture f;
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-1", "F-1")));
        f.service.reply("POST", claimPath, reply);

        const auto calls = f.signIn();
        QTRY_COMPARE(calls->done, QList<bool>{false});
        QCOMPARE(calls->statuses,
                 (QStringList{
                     approve(f.service, "F-1"),
                     QStringLiteral("Sign-in failed (HTTP %1) \u2014 try again.").arg(status)}));
        QCOMPARE(f.time.pendingCount(), 0);
        QCOMPARE(f.whoamis(), 0);
        QVERIFY(!f.account->tokenState().token);
    }

    // A connection that closes before the answer ends the sign-in; the request is not sent
    // again (the HTTP stack would, and take the next answer as its own).
    void droppedRequestsAreNotSentAgain_data() {
        QTest::addColumn<QByteArray>("dropped");
        QTest::newRow("start") << startPath;
        QTest::newRow("claim") << claimPath;
    }
    void droppedRequestsAreNotSentAgain() {
        QFETCH(QByteArray, dropped);
        SignInFixture f;
        if (dropped == startPath) f.service.reply("POST", startPath, FakeReply::dropConnection());
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-1", "D-1")));
        if (dropped == claimPath) f.service.reply("POST", claimPath, FakeReply::dropConnection());
        f.service.reply("POST", claimPath, FakeReply::json(200, QJsonObject{{"token", "tok-new"}}));
        f.service.reply("GET", whoamiPath,
                        FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));

        const auto calls = f.signIn();
        QTRY_COMPARE(calls->done, QList<bool>{false});
        QCOMPARE(f.service.requests("POST", dropped).size(), 1);
        const QString failure =
            dropped == startPath
                ? QStringLiteral(
                      "Sign-in unavailable: the connection closed before the service answered")
                : QStringLiteral("Sign-in failed (HTTP 0) \u2014 try again.");
        QCOMPARE(calls->statuses.last(), failure);
        QCOMPARE(f.whoamis(), 0);
        QVERIFY(!f.keychain->token(f.service.origin()));
    }

    void unconfirmedTokenIsStoredNowhere_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("401") << FakeReply::status(401);
        QTest::newRow("403") << FakeReply::status(403);
        QTest::newRow("500") << FakeReply::status(500);
        QTest::newRow("200 without workspace")
            << FakeReply::json(200, QJsonObject{{"user", "ada"}});
    }
    void unconfirmedTokenIsStoredNowhere() {
        QFETCH(FakeReply, reply);
        SignInFixture f;
        f.keychain->setWriteFailure(QStringLiteral("would keep it for this session"));
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-1", "W-1")));
        f.service.reply("POST", claimPath, FakeReply::json(200, QJsonObject{{"token", "tok-new"}}));
        f.service.reply("GET", whoamiPath, reply);

        const auto calls = f.signIn();
        QTRY_COMPARE(calls->done, QList<bool>{false});
        QCOMPARE(
            calls->statuses,
            (QStringList{approve(f.service, "W-1"),
                         QStringLiteral("Signed in, but whoami failed \u2014 token not stored.")}));
        QVERIFY(!f.keychain->token(f.service.origin()));
        QVERIFY(!f.account->tokenState().token);
        QCOMPARE(*f.changes, 0);
    }

    void verificationPageOpenedOnlyWhenItIsAWebPage_data() {
        QTest::addColumn<QString>("verifyPath");
        QTest::addColumn<QString>("opened"); // empty: nothing opened
        QTest::newRow("absolute https") << "https://auth.example.net/d?c=V-1"
                                        << "https://auth.example.net/d?c=V-1";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("other origin by network path") << "//evil.example/device"
                                                      << "";
    }
    void verificationPageOpenedOnlyWhenItIsAWebPage() {
        QFETCH(QString, verifyPath);
        QFETCH(QString, opened);
        SignInFixture f;
        f.service.reply("POST", startPath,
                        FakeReply::json(201, startReply("dev-1", "V-1", 5, 600, verifyPath)));
        f.service.reply("POST", claimPath, FakeReply::status(202));

        // Whether or not a page was opened, the code is shown and the claims go on.
        const auto calls = f.signIn();
        // The page beside the code where it is one that may be opened.
        const QString at = opened.isEmpty() ? QString() : QStringLiteral(" at ") + opened;
        QTRY_COMPARE(calls->statuses, QStringList{QStringLiteral("Approve in the browser") + at +
                                                  QStringLiteral(" (code V-1)\u2026")});
        QTRY_COMPARE(f.claims(), 1);
        QCOMPARE(*f.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
        f.account->cancelSignIn();
    }

    void newerSignInReplacesTheRunningOne() {
        SignInFixture f;
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-1", "A-1", 5)));
        f.service.reply("POST", startPath, FakeReply::json(201, startReply("dev-2", "B-2", 3)));
        f.service.reply("POST", claimPath, FakeReply::status(202));
        f.service.reply("POST", claimPath, FakeReply::status(202));
        f.service.reply("POST", claimPath, FakeReply::json(200, QJsonObject{{"token", "tok-b"}}));
        f.service.reply("GET", whoamiPath,
                        FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));

        const auto first = f.signIn();
        QTRY_COMPARE(f.time.pendingCount(), 1);
        const auto second = f.signIn();
        QTRY_COMPARE(f.time.pendingCount(), 2);
        f.time.advance(5); // both waits end: only the newer sign-in claims again
        QTRY_COMPARE(second->done, QList<bool>{true});

        const auto claims = f.service.requests("POST", claimPath);
        QCOMPARE(claims.size(), 3);
        QCOMPARE(claims[2].json().value("device_code").toString(), QStringLiteral("dev-2"));
        QCOMPARE(first->statuses, QStringList{approve(f.service, "A-1")});
        QVERIFY(first->done.isEmpty());
        QCOMPARE(second->statuses,
                 (QStringList{approve(f.service, "B-2"),
                              QStringLiteral("Signed in \u2014 workspace acme.")}));
        QCOMPARE(f.keychain->token(f.service.origin()), std::optional<QString>("tok-b"));
    }
};

QTEST_MAIN(TestAccountSignIn)
#include "TestAccountSignIn.moc"
