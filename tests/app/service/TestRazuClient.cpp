#include "app/service/RazuClient.h"
#include "support/ClientFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace razu;
using namespace razu::test;
using SpoolPart = OutboxStore::SpoolPart;
using namespace std::chrono_literals;

namespace {

const QByteArray uploadPath = "/api/v1/diary/razu";

QJsonObject landedReply(const QString& title, int cards) {
    QJsonArray list;
    for (int i = 0; i < cards; ++i)
        list.append(QJsonObject{{"id", i + 1}, {"kind", i == 1 ? "media" : "text"}});
    return QJsonObject{{"title", title}, {"cards", list}};
}

int folderCount(const QString& dir) {
    return static_cast<int>(QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The TCP_NODELAY setting of each of this process's connections to an IPv4 address and port.
QList<int> noDelayOfConnectionsTo(const QHostAddress& address, quint16 port) {
    QList<int> settings;
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int value = 0;
        socklen_t valueLength = sizeof value;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
            peer.sin_family == AF_INET && ntohl(peer.sin_addr.s_addr) == address.toIPv4Address() &&
            ntohs(peer.sin_port) == port &&
            ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &valueLength) == 0)
            settings.append(value);
    }
    return settings;
}

bool allSet(const QList<int>& settings) {
    return !settings.isEmpty() && settings == QList<int>(settings.size(), 1);
}

} // namespace

class TestRazuClient : public QObject {
    Q_OBJECT
private slots:
    void spooledCaptureArrivesAsOneMultipartRequest() {
        ClientFixture f;
        f.defaults->set("actor", "Ada\r\nX-Injected: 1");
        f.service.reply("POST", uploadPath, FakeReply::json(201, landedReply("Monday", 2)));
        f.start();

        std::optional<Landed> landed;
        bool journaled = false;
        f.client->razu(
            "drop",
            {SpoolPart::image("PNGDATA", "image/png", "png"),
             SpoolPart::file("PDF", "application/pdf", "report \"q\".pdf"),
             SpoolPart::text("a note"), SpoolPart::todo("- [ ] call")},
            CaptureContext{QStringLiteral("Mail"), QStringLiteral("Inbox"), std::nullopt},
            std::nullopt, std::nullopt, [&] { journaled = true; },
            [&](const Landed& l) { landed = l; });
        QTRY_VERIFY(journaled);
        QTRY_VERIFY(landed.has_value());
        QCOMPARE(*landed, (Landed{"Monday", 2, 2}));

        QCOMPARE(f.service.requestCount(), 1);
        const RecordedRequest request = f.service.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, uploadPath);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(request.header("X-Board-Actor"), QByteArray("Ada  X-Injected: 1"));
        QVERIFY(!request.hasHeader("X-Injected"));
        QVERIFY(request.header("Content-Type")
                    .startsWith("multipart/form-data; boundary=brisquel-snap-"));
        QVERIFY(!request.hasHeader("Cookie"));

        const auto parts = splitMultipart(request);
        QVERIFY(parts);
        QCOMPARE(parts->size(), 6);
        QCOMPARE((*parts)[0].name(), QByteArray("client_ref"));
        QVERIFY((*parts)[0].body.startsWith("razu-"));
        QCOMPARE((*parts)[1].name(), QByteArray("context"));
        QCOMPARE((*parts)[1].body, QByteArray(R"({"app":"Mail","window":"Inbox"})"));
        QCOMPARE((*parts)[2].name(), QByteArray("file"));
        QCOMPARE((*parts)[2].filename(), std::optional<QByteArray>("razu-1.png"));
        QCOMPARE((*parts)[2].contentType(), QByteArray("image/png"));
        QCOMPARE((*parts)[2].body, QByteArray("PNGDATA"));
        QCOMPARE((*parts)[3].filename(), std::optional<QByteArray>("report _q_.pdf"));
        QCOMPARE((*parts)[3].contentType(), QByteArray("application/pdf"));
        QCOMPARE((*parts)[3].body, QByteArray("PDF"));
        QCOMPARE((*parts)[4].name(), QByteArray("text"));
        QCOMPARE((*parts)[4].body, QByteArray("a note"));
        QCOMPARE((*parts)[5].name(), QByteArray("todo"));
        QCOMPARE((*parts)[5].body, QByteArray("- [ ] call"));

        // Landed: the item is gone and nothing was notified (the completion took it).
        QTRY_COMPARE(f.client->outbox()->snapshot().pendingCount, 0);
        QCOMPARE(folderCount(f.outboxDir()), 0);
        QVERIFY(f.notes->posted.isEmpty());
    }

    // Qt sends a large body in several writes; on the connection kept for the next upload
    // those must not wait for the service's delayed acknowledgements. Another connection of
    // the process to the same port at another address keeps its setting.
    void keptConnectionsGoWithoutDelay_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("address") << "127.0.0.1";
        QTest::newRow("host name") << "localhost";
    }
    void keptConnectionsGoWithoutDelay() {
        QFETCH(QString, host);
        ClientFixture f;
        const QString origin = QStringLiteral("http://%1:%2").arg(host).arg(f.service.port());
        f.environment.insert(QStringLiteral("BRISQUEL_URL"), origin);
        f.keychain->setToken(origin, QStringLiteral("tok-1"));
        const QHostAddress service(QStringLiteral("127.0.0.1"));
        const QHostAddress elsewhere(QStringLiteral("127.0.0.2"));
        QTcpServer other;
        QVERIFY(other.listen(elsewhere, f.service.port()));
        QTcpSocket toOther;
        toOther.connectToHost(elsewhere, f.service.port());
        QVERIFY(toOther.waitForConnected(5000));

        f.service.reply("POST", uploadPath, FakeReply::json(201, landedReply("Mon", 1)));
        f.start();
        f.client->razu("area", {SpoolPart::image(QByteArray(100000, 'x'), "image/png", "png")});
        QTRY_COMPARE(f.client->outbox()->snapshot().pendingCount, 0);
        QCOMPARE(f.service.requestCount(), 1);
        QTRY_VERIFY(allSet(noDelayOfConnectionsTo(service, f.service.port())));
        QCOMPARE(noDelayOfConnectionsTo(elsewhere, f.service.port()), QList<int>{0});
    }

    void repliesDecideTheItemsFate_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("fate"); // landed, waiting, failed
        QTest::newRow("200 deduplicated") << 200 << "landed";
        QTest::newRow("201 created") << 201 << "landed";
        QTest::newRow("500") << 500 << "waiting";
        QTest::newRow("503") << 503 << "waiting";
        QTest::newRow("400") << 400 << "failed";
        QTest::newRow("404") << 404 << "failed";
        QTest::newRow("409") << 409 << "failed";
        QTest::newRow("413") << 413 << "failed";
        QTest::newRow("422") << 422 << "failed";
    }
    void repliesDecideTheItemsFate() {
        QFETCH(int, status);
        QFETCH(QString, fate);
        ClientFixture f;
        f.service.reply("POST", uploadPath, FakeReply::text(status, "nope"));
        f.start();
        f.client->razu("clipboard", {SpoolPart::text("x")});
        QVERIFY(f.service.waitForRequests(1));

        if (fate == "landed") {
            QTRY_COMPARE(f.client->outbox()->snapshot().pendingCount, 0);
            QTRY_COMPARE(f.notes->lines(),
                         QStringList{QStringLiteral("Brisquel: Snapped 1 entry \u2192 today")});
        } else if (fate == "waiting") {
            QTRY_COMPARE(f.notes->posted.size(), 1);
            QVERIFY(f.notes->posted[0].body.startsWith(
                QStringLiteral("Buffered \u2014 will retry (1 waiting, ")));
            QVERIFY(f.notes->posted[0].body.endsWith(QStringLiteral("HTTP %1 nope").arg(status)));
            QCOMPARE(f.client->outbox()->snapshot().items.value(0).attempts, 1);
            // Retried once its delay has passed.
            f.service.reset();
            f.service.reply("POST", uploadPath, FakeReply::json(201, landedReply("Tue", 1)));
            f.time.advance(3);
            QTRY_COMPARE(f.client->outbox()->snapshot().pendingCount, 0);
            QCOMPARE(f.service.requestCount(), 1); // counted since the reset
        } else {
            QTRY_COMPARE(f.notes->posted.size(), 1);
            QCOMPARE(f.notes->posted[0].title, QStringLiteral("Brisquel \u2014 problem"));
            QCOMPARE(
                f.notes->posted[0].body,
                QStringLiteral("Vuze failed permanently: HTTP %1 nope \u2014 kept in outbox/failed")
                    .arg(status));
            QCOMPARE(folderCount(f.outboxDir() + "/failed"), 1);
            QCOMPARE(f.client->outbox()->snapshot().pendingCount, 0);
        }
    }

    void timeoutsAndDropsAreRetried() {
        ClientFixture f;
        f.uploadTimeout = 0.3;
        f.service.reply("POST", uploadPath, FakeReply::status(201).withDelay(10s));
        f.start();
        f.client->razu("clipboard", {SpoolPart::text("x")});
        QTRY_COMPARE_WITH_TIMEOUT(f.client->outbox()->snapshot().items.value(0).attempts, 1, 10000);
        QCOMPARE(f.client->outbox()->snapshot().lastError,
                 std::optional<QString>("the request timed out"));

        f.service.reset();
        f.service.reply("POST", uploadPath, FakeReply::dropConnection());
        f.time.advance(3);
        QTRY_COMPARE(f.client->outbox()->snapshot().items.value(0).attempts, 2);
        QCOMPARE(f.client->outbox()->snapshot().pendingCount, 1);
    }

    void refusedTokenIsReadAgain() {
        ClientFixture f;
        f.service.reply("POST", uploadPath, FakeReply::status(401));
        f.start();
        f.keychain->setToken(f.service.origin(), "tok-2");
        f.client->razu("clipboard", {SpoolPart::text("x")});
        QTRY_COMPARE(f.client->outbox()->snapshot().items.value(0).attempts, 1);
        QCOMPARE(
            f.client->outbox()->snapshot().lastError,
            std::optional<QString>(QStringLiteral("HTTP 401 \u2014 awaiting a valid sign-in")));
        QCOMPARE(f.account->tokenState().token, std::optional<QString>("tok-2"));

        f.service.reset();
        f.service.reply("POST", uploadPath, FakeReply::status(201));
        f.time.advance(3);
        QTRY_COMPARE(f.client->outbox()->snapshot().pendingCount, 0);
        QCOMPARE(f.service.lastRequest().header("Authorization"), QByteArray("Bearer tok-2"));
    }

    void aRedirectNeverCarriesTheToken() {
        ClientFixture f;
        FakeService elsewhere;
        f.service.reply("POST", uploadPath, FakeReply::redirect(elsewhere.url("/steal"), 307));
        f.start();
        f.client->razu("clipboard", {SpoolPart::text("x")});
        QTRY_COMPARE(f.client->outbox()->snapshot().items.value(0).attempts, 1);
        QCOMPARE(f.client->outbox()->snapshot().lastError, std::optional<QString>("HTTP 307 "));
        QCOMPARE(elsewhere.requestCount(), 0);
    }

    void signedOutItemsWait() {
        ClientFixture f;
        f.keychain->set("brisquel", f.service.origin(), KeychainLookup::absent());
        f.start();
        f.client->razu("clipboard", {SpoolPart::text("x")});
        QTRY_COMPARE(f.client->outbox()->snapshot().items.value(0).attempts, 1);
        QCOMPARE(f.client->outbox()->snapshot().lastError,
                 std::optional<QString>(
                     QStringLiteral("not signed in \u2014 will retry after sign-in")));
        QCOMPARE(f.service.requestCount(), 0);
    }

    void framesOnlyUnderTheirOwnSignIn() {
        ClientFixture f;
        f.service.reply("POST", uploadPath, FakeReply::status(201));
        f.start();
        const QString mine =
            RewindIdentity::resolve(f.account->origin(), QStringLiteral("tok-1"), false)
                .ownerKey()
                .value();
        bool journaled = false;
        f.client->razuFrame("JPEG", CaptureContext{}, R"({"t":1})", mine,
                            [&](const std::optional<QString>& error) { journaled = !error; });
        QTRY_VERIFY(journaled);
        QVERIFY(f.service.waitForRequests(1));
        const auto parts = splitMultipart(f.service.lastRequest());
        QVERIFY(parts);
        QCOMPARE((*parts)[1].name(), QByteArray("type"));
        QCOMPARE((*parts)[1].body, QByteArray("frame"));
        QCOMPARE((*parts)[2].name(), QByteArray("frame"));
        QCOMPARE((*parts)[3].filename(), std::optional<QByteArray>("razu-1.jpg"));
        QCOMPARE((*parts)[3].contentType(), QByteArray("image/jpeg"));
        QTRY_COMPARE(f.client->outbox()->snapshot().frameCount, 0);
    }

    void spoolFailureUploadsDirectly() {
        ClientFixture f;
        QFile blocker(f.outboxDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a plain file where the outbox should be
        blocker.close();
        f.service.reply("POST", uploadPath, FakeReply::json(201, landedReply("Wed", 3)));
        f.start();

        f.client->razu("clipboard",
                       {SpoolPart::image("A", "image/png", "png"),
                        SpoolPart::image("B", "image/png", "png"), SpoolPart::text("t")});
        QTRY_COMPARE(f.notes->posted.size(), 2);
        QVERIFY(f.notes->posted[0].body.startsWith("Outbox spool failed: "));
        QVERIFY(f.notes->posted[0].body.endsWith(QStringLiteral(" \u2014 uploading directly")));
        QCOMPARE(f.notes->posted[1].body, QStringLiteral("Snapped 3 entries \u2192 Wed"));
        const auto parts = splitMultipart(f.service.lastRequest());
        QVERIFY(parts);
        QCOMPARE((*parts)[1].filename(), std::optional<QByteArray>("razu-1.png"));
        QCOMPARE((*parts)[2].filename(), std::optional<QByteArray>("razu-2.png"));

        // A direct upload that fails is reported and not retried.
        f.service.reset();
        f.service.reply("POST", uploadPath, FakeReply::text(500, "down"));
        f.client->razu("clipboard", {SpoolPart::text("t")});
        QTRY_COMPARE(f.notes->posted.size(), 4);
        QCOMPARE(f.notes->posted[3].body,
                 QStringLiteral("Vuze failed (unjournaled): HTTP 500 down"));
    }
};

QTEST_MAIN(TestRazuClient)
#include "TestRazuClient.moc"
