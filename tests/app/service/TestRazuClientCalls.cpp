#include "app/service/RazuClient.h"
#include "support/ClientFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace razu;
using namespace razu::test;
using SpoolPart = OutboxStore::SpoolPart;
using Kind = RewindAPIError::Kind;

namespace {

const QByteArray settingsPath = "/api/v1/diary/rewind/settings";

template <typename T> struct Box {
    std::optional<RewindAPIResult<T>> value;
    auto sink() {
        return [this](const RewindAPIResult<T>& r) { value = r; };
    }
    RewindAPIError error() const { return std::get<RewindAPIError>(*value); }
};

} // namespace

class TestRazuClientCalls : public QObject {
    Q_OBJECT
private slots:
    void notes() {
        ClientFixture f;
        f.service.reply("POST", "/api/v1/diary/note", FakeReply::status(200));
        f.start();
        std::optional<bool> ok;
        f.client->note(5, "hi", [&](bool r) { ok = r; });
        QTRY_VERIFY(ok.has_value());
        QVERIFY(*ok);
        const RecordedRequest request = f.service.lastRequest();
        QCOMPARE(request.json(), (QJsonObject{{"card", 5}, {"note", "hi"}}));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(request.header("X-Board-Actor"), f.client->actor().toUtf8());

        f.service.reset();
        f.service.reply("POST", "/api/v1/diary/note", FakeReply::status(201));
        ok.reset();
        f.client->note(5, "hi", [&](bool r) { ok = r; });
        QTRY_VERIFY(ok.has_value());
        QVERIFY(!*ok); // only 200 counts
    }

    void noteWhileSignedOutGoesWithoutAToken() {
        ClientFixture f;
        f.keychain->set("brisquel", f.service.origin(), KeychainLookup::absent());
        f.service.reply("POST", "/api/v1/diary/note", FakeReply::status(401));
        f.start();
        std::optional<bool> ok;
        f.client->note(1, "x", [&](bool r) { ok = r; });
        QTRY_VERIFY(ok.has_value());
        QVERIFY(!*ok);
        QVERIFY(!f.service.lastRequest().hasHeader("Authorization"));
    }

    void forget() {
        ClientFixture f;
        f.service.reply("POST", "/api/v1/diary/rewind/forget",
                        FakeReply::json(200, QJsonObject{{"removed", 12}}));
        f.start();
        Box<qint64> box;
        const QDateTime from(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
        f.client->forgetRewind(from, from.addSecs(300), box.sink());
        QTRY_VERIFY(box.value.has_value());
        QCOMPARE(std::get<qint64>(*box.value), 12);
        QCOMPARE(f.service.lastRequest().json(), (QJsonObject{{"from", "2026-03-01T10:00:00.000Z"},
                                                              {"to", "2026-03-01T10:05:00.000Z"}}));

        f.service.reset();
        f.service.reply("POST", "/api/v1/diary/rewind/forget",
                        FakeReply::json(200, QJsonObject{{"ok", true}}));
        box.value.reset();
        f.client->forgetRewind(from, from, box.sink());
        QTRY_VERIFY(box.value.has_value());
        QCOMPARE(box.error().kind, Kind::decode);
        QVERIFY(box.error().text.startsWith("forget: unexpected reply "));
    }

    void settingsErrors_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("fetch refused under 401")
            << QByteArray("GET") << 401 << QByteArray(R"({"reason":"rewind_forbidden"})")
            << int(Kind::refused) << R"({"reason":"rewind_forbidden"})";
        QTest::newRow("fetch 401")
            << QByteArray("GET") << 401 << QByteArray() << int(Kind::notSignedIn)
            << QStringLiteral("HTTP 401 \u2014 sign in again");
        QTest::newRow("fetch undecodable")
            << QByteArray("GET") << 200 << QByteArray("[]") << int(Kind::decode) << "";
        QTest::newRow("save conflict")
            << QByteArray("PUT") << 409 << QByteArray("{}") << int(Kind::conflict) << "";
        QTest::newRow("save invalid") << QByteArray("PUT") << 422 << QByteArray("bad value")
                                      << int(Kind::invalid) << "bad value";
        QTest::newRow("save 500") << QByteArray("PUT") << 500 << QByteArray() << int(Kind::http)
                                  << "";
    }
    void settingsErrors() {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, text);
        ClientFixture f;
        f.service.reply(method, settingsPath, FakeReply::text(status, body));
        f.start();
        Box<LoadedRewindSettings> box;
        if (method == "GET")
            f.client->fetchRewindSettings(box.sink());
        else
            f.client->saveRewindSettings(RewindSettings{}, QByteArray(R"({"keep":1})"), box.sink());
        QTRY_VERIFY(box.value.has_value());
        QCOMPARE(int(box.error().kind), kind);
        if (kind == int(Kind::decode))
            QVERIFY(box.error().text.startsWith("settings: "));
        else
            QCOMPARE(box.error().text, text);
        if (kind == int(Kind::http)) QCOMPARE(box.error().status, 500);
        if (method == "PUT") {
            // Keys this client does not know survive the save.
            QCOMPARE(f.service.lastRequest().json().value("keep").toInt(), 1);
            QCOMPARE(f.service.lastRequest().header("Content-Type"),
                     QByteArray("application/json"));
        }
    }

    void settingsFetched() {
        ClientFixture f;
        f.service.reply("GET", settingsPath,
                        FakeReply::text(200, R"({"allowed":false,"version":4})"));
        f.start();
        Box<LoadedRewindSettings> box;
        f.client->fetchRewindSettings(box.sink());
        QTRY_VERIFY(box.value.has_value());
        const auto loaded = std::get<LoadedRewindSettings>(*box.value);
        QVERIFY(!loaded.allowed);
        QCOMPARE(loaded.raw, QByteArray(R"({"allowed":false,"version":4})"));
    }

    void rewindCallsNeedASignIn() {
        ClientFixture f;
        f.keychain->setUnreadable("the keyring is locked");
        f.start();
        Box<LoadedRewindSettings> box;
        f.client->fetchRewindSettings(box.sink());
        QVERIFY(!box.value); // never inside the call
        QTRY_VERIFY(box.value.has_value());
        QCOMPARE(box.error().kind, Kind::notSignedIn);
        QVERIFY(box.error().text.contains("locked"));

        ClientFixture g;
        g.keychain->set("brisquel", g.service.origin(), KeychainLookup::absent());
        g.start();
        Box<qint64> forget;
        g.client->forgetRewind(QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(),
                               forget.sink());
        QTRY_VERIFY(forget.value.has_value());
        QCOMPARE(forget.error(), RewindAPIError::notSignedIn("not signed in"));
        QCOMPARE(g.service.requestCount(), 0);
    }

    // A call without a client reference must not reach the service twice: a connection
    // that closes before any answer is a failure, even though the HTTP stack would send the
    // request again on a new connection and take the next answer as its own.
    void droppedCallsAreNotSentAgain_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("note") << QByteArray("POST") << QByteArray("/api/v1/diary/note")
                              << QByteArray("{}");
        QTest::newRow("forget") << QByteArray("POST") << QByteArray("/api/v1/diary/rewind/forget")
                                << QByteArray(R"({"removed":3})");
        QTest::newRow("save settings")
            << QByteArray("PUT") << settingsPath << QByteArray(R"({"allowed":true,"version":2})");
    }
    void droppedCallsAreNotSentAgain() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, answer);
        ClientFixture f;
        f.service.reply(method, path, FakeReply::dropConnection());
        f.service.reply(method, path, FakeReply::text(200, answer, "application/json"));
        f.start();
        std::optional<bool> ok;
        std::optional<RewindAPIError> error;
        if (path.endsWith("/note")) {
            f.client->note(5, "hi", [&](bool r) { ok = r; });
        } else if (path.endsWith("/forget")) {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            f.client->forgetRewind(now.addSecs(-60), now, [&](const RewindAPIResult<qint64>& r) {
                ok = std::holds_alternative<qint64>(r);
                if (!*ok) error = std::get<RewindAPIError>(r);
            });
        } else {
            f.client->saveRewindSettings(RewindSettings{}, std::nullopt,
                                         [&](const RewindAPIResult<LoadedRewindSettings>& r) {
                                             ok = std::holds_alternative<LoadedRewindSettings>(r);
                                             if (!*ok) error = std::get<RewindAPIError>(r);
                                         });
        }
        QTRY_VERIFY(ok.has_value());
        QVERIFY(!*ok);
        if (error)
            QCOMPARE(*error, RewindAPIError::transport(
                                 "the connection closed before the service answered"));
        QCOMPARE(f.service.requests(method, path).size(), 1);
    }

    void transportFailure() {
        ClientFixture f;
        f.service.reply("GET", settingsPath, FakeReply::dropConnection());
        f.start();
        Box<LoadedRewindSettings> box;
        f.client->fetchRewindSettings(box.sink());
        QTRY_VERIFY(box.value.has_value());
        QCOMPARE(box.error().kind, Kind::transport);
    }

    void landedWithoutACompletionIsNotified() {
        ClientFixture f;
        QJsonArray cards{QJsonObject{{"id", 1}, {"kind", "text"}},
                         QJsonObject{{"id", 2}, {"kind", "text"}},
                         QJsonObject{{"id", 3}, {"kind", "media"}}};
        f.service.reply("POST", "/api/v1/diary/razu",
                        FakeReply::json(201, QJsonObject{{"title", "Thu"}, {"cards", cards}}));
        f.start();
        // As an item left from an earlier run: nobody waits for it.
        f.client->outbox()->spool({"clipboard", "Ada", {SpoolPart::text("x")}, {}, {}, {}, {}});
        QTRY_COMPARE(f.notes->lines(),
                     QStringList{QStringLiteral("Brisquel: Snapped 3 entries \u2192 Thu")});
    }

    void rewindSignalsFromFrames() {
        ClientFixture f;
        f.service.reply("POST", "/api/v1/diary/razu",
                        FakeReply::json(200, QJsonObject{{"forgotten", true}}));
        f.start();
        const QString owner =
            RewindIdentity::resolve(f.account->origin(), QStringLiteral("tok-1"), false)
                .ownerKey()
                .value();
        int forgotten = 0;
        QStringList refused;
        f.client->onRewindFrameForgotten = [&] { ++forgotten; };
        f.client->onRewindRefused = [&](const QString& code) { refused << code; };

        f.client->razuFrame("J", {}, "{}", owner);
        QTRY_COMPARE(forgotten, 1);

        f.service.reset();
        f.service.reply("POST", "/api/v1/diary/razu",
                        FakeReply::json(409, QJsonObject{{"reason", "rewind_forbidden"}}));
        f.client->razuFrame("J", {}, "{}", owner);
        QTRY_COMPARE(refused, QStringList{"rewind_forbidden"});

        // A frame of another sign-in is dropped without a request and without a refusal.
        const int before = f.service.requestCount();
        f.client->razuFrame("J", {}, "{}", "https://elsewhere.example#000000000000000000000000");
        QTRY_COMPARE(f.client->outbox()->snapshot().frameCount, 0);
        QCOMPARE(f.service.requestCount(), before);
        QCOMPARE(refused.size(), 1);
        QVERIFY(f.notes->posted.isEmpty());
    }
};

QTEST_MAIN(TestRazuClientCalls)
#include "TestRazuClientCalls.moc"
