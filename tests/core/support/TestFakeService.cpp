#include "support/FakeService.h"

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace razu::test;
using namespace std::chrono_literals;

namespace {

// Waits for the reply without a fixed sleep; false if it never finished.
bool finish(QNetworkReply* reply, int timeoutMs = 10000) {
    return QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs);
}

int statusOf(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QByteArray allBytes() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes + "\r\n--not-the-boundary\r\n";
}

} // namespace

class TestFakeService : public QObject {
    Q_OBJECT
private slots:
    void getIsRecordedAsSentAndAnswered() {
        FakeService fake;
        QCOMPARE(fake.baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(fake.port())));
        QCOMPARE(fake.origin(), QStringLiteral("http://127.0.0.1:%1").arg(fake.port()));
        fake.reply(
            "GET", "/api/v1/items/a%2Fb",
            FakeReply::json(200, QJsonObject{{"ok", true}}).withHeader("X-Request-Id", "r1"));

        QNetworkAccessManager network;
        QNetworkRequest request(fake.url("/api/v1/items/a%2Fb?q=a%20b&tag=%2F"));
        request.setRawHeader("X-Mixed-CASE", "a%2Fb");
        request.setRawHeader("Authorization", "Bearer t0k3n");
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QVERIFY(finish(reply.get()));

        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(statusOf(reply.get()), 200);
        QCOMPARE(reply->readAll(), QByteArray(R"({"ok":true})"));
        QCOMPARE(reply->rawHeader("X-Request-Id"), QByteArray("r1"));
        QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("application/json"));
        // The client offers gzip; the fake must still answer with the bytes it was given.
        QVERIFY(!reply->hasRawHeader("Content-Encoding"));

        QCOMPARE(fake.requestCount(), 1);
        const RecordedRequest got = fake.lastRequest();
        QCOMPARE(got.method, QByteArray("GET"));
        QCOMPARE(got.target, QByteArray("/api/v1/items/a%2Fb?q=a%20b&tag=%2F"));
        QCOMPARE(got.path, QByteArray("/api/v1/items/a%2Fb"));
        QCOMPARE(got.query, QByteArray("q=a%20b&tag=%2F"));
        QCOMPARE(got.version, QByteArray("HTTP/1.1"));
        QCOMPARE(got.header("x-mixed-case"), QByteArray("a%2Fb"));
        QCOMPARE(got.header("Authorization"), QByteArray("Bearer t0k3n"));
        QCOMPARE(got.header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(fake.port()));
        QVERIFY(got.body.isEmpty());
        QVERIFY(got.raw.startsWith("GET /api/v1/items/a%2Fb?q=a%20b&tag=%2F HTTP/1.1\r\n"));
        QVERIFY(got.raw.endsWith("\r\n\r\n"));

        // Names keep the client's spelling, and the fields keep the order they came in.
        QStringList names;
        qsizetype at = 0;
        for (const auto& [name, value] : got.headers) {
            names << QString::fromLatin1(name);
            const qsizetype line = got.raw.indexOf("\r\n" + name + ": " + value + "\r\n", at);
            QVERIFY2(line >= 0, name.constData());
            at = line + 1;
        }
        QVERIFY(names.contains("X-Mixed-CASE"));
        QVERIFY(!got.hasHeader("REMOTE_ADDR")); // nothing of the server's own bookkeeping
    }

    void rawRequestIsRecordedByteForByte() {
        FakeService fake;
        fake.reply("PUT", "/a%20b", FakeReply::status(204));

        // Field order and spelling a client could send, a chunked body, and a second
        // request pipelined behind the first on the same connection.
        const QByteArray first = "PUT /a%20b?x=%41 HTTP/1.1\r\n"
                                 "host: 127.0.0.1\r\n"
                                 "X-Dup: 1\r\n"
                                 "x-dup: 2\r\n"
                                 "Zeta: last\r\n"
                                 "Alpha: first\r\n"
                                 "Transfer-Encoding: chunked\r\n"
                                 "\r\n"
                                 "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
        const QByteArray second = "GET /second HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, fake.port());
        QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
        socket.write(first + second);
        QVERIFY(fake.waitForRequests(2));

        const QList<RecordedRequest> got = fake.requests();
        QCOMPARE(got[0].raw, first);
        QCOMPARE(got[0].body, QByteArray("hello world"));
        QCOMPARE(got[0].path, QByteArray("/a%20b"));
        QCOMPARE(got[0].query, QByteArray("x=%41"));
        const HeaderList expected = {{"host", "127.0.0.1"}, {"X-Dup", "1"},
                                     {"x-dup", "2"},        {"Zeta", "last"},
                                     {"Alpha", "first"},    {"Transfer-Encoding", "chunked"}};
        QCOMPARE(got[0].headers, expected);
        QCOMPARE(headerValues(got[0].headers, "X-DUP"), (QList<QByteArray>{"1", "2"}));
        QCOMPARE(got[1].raw, second);
        QCOMPARE(fake.requests("GET", "/second").size(), 1);

        QByteArray answers;
        QTRY_VERIFY((answers += socket.readAll()).contains("HTTP/1.1 404"));
        QVERIFY(answers.startsWith("HTTP/1.1 204"));
    }

    void multipartBodyIsKeptWhole() {
        FakeService fake;
        fake.reply("POST", "/upload", FakeReply::status(201));

        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart note;
        note.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QVariant(R"(form-data; name="note")"));
        note.setBody("hello");
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QVariant(R"(form-data; name="file"; filename="shot 1.jpg")"));
        file.setHeader(QNetworkRequest::ContentTypeHeader, QVariant("image/jpeg"));
        file.setBody(allBytes());
        multi->append(note);
        multi->append(file);

        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(
            network.post(QNetworkRequest(fake.url("/upload")), multi));
        multi->setParent(reply.get());
        QVERIFY(finish(reply.get()));
        QCOMPARE(statusOf(reply.get()), 201);

        const RecordedRequest got = fake.lastRequest();
        QVERIFY(got.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(QByteArray::number(got.body.size()), got.header("Content-Length"));
        QVERIFY(got.raw.endsWith("\r\n\r\n" + got.body));

        const auto parts = splitMultipart(got);
        QVERIFY(parts);
        QCOMPARE(parts->size(), 2);
        QCOMPARE(parts->at(0).name(), QByteArray("note"));
        QCOMPARE(parts->at(0).filename(), std::nullopt);
        QCOMPARE(parts->at(0).body, QByteArray("hello"));
        QCOMPARE(parts->at(1).name(), QByteArray("file"));
        QCOMPARE(parts->at(1).filename(), std::optional<QByteArray>("shot 1.jpg"));
        QCOMPARE(parts->at(1).contentType(), QByteArray("image/jpeg"));
        QCOMPARE(parts->at(1).body, allBytes());
    }

    // Bodies the HTTP library would otherwise parse, inflate or refuse before the handler.
    void bodiesReachTheRecordingUntouched_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("contentEncoding");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("multipart without closing delimiter")
            << QByteArray("multipart/form-data; boundary=xyz") << QByteArray()
            << QByteArray("--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\ncut off");
        QTest::newRow("gzip that is not gzip")
            << QByteArray("application/json") << QByteArray("gzip")
            << QByteArray("\x1f\x8b not compressed");
        QTest::newRow("large form") << QByteArray("application/x-www-form-urlencoded")
                                    << QByteArray() << "a=" + QByteArray(20000, 'x');
        QTest::newRow("binary") << QByteArray("application/octet-stream") << QByteArray()
                                << QByteArray("\0\1\2\r\n\r\n\0", 8);
    }
    void bodiesReachTheRecordingUntouched() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, contentEncoding);
        QFETCH(QByteArray, body);

        FakeService fake;
        fake.reply("POST", "/echo", FakeReply::text(200, "taken"));

        QNetworkAccessManager network;
        QNetworkRequest request(fake.url("/echo"));
        request.setRawHeader("Content-Type", contentType);
        if (!contentEncoding.isEmpty()) request.setRawHeader("Content-Encoding", contentEncoding);
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        QVERIFY(finish(reply.get()));

        QCOMPARE(statusOf(reply.get()), 200);
        QCOMPARE(reply->readAll(), QByteArray("taken"));
        const RecordedRequest got = fake.lastRequest();
        QCOMPARE(got.body, body);
        QCOMPARE(got.header("Content-Type"), contentType);
        QCOMPARE(got.header("Content-Encoding"), contentEncoding);
    }

    void splitsMultipartBodies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // -1: not multipart framing
        QTest::addColumn<QByteArray>("firstName");
        QTest::addColumn<QByteArray>("firstBody");

        QTest::newRow("preamble and epilogue")
            << QByteArray("ignored\r\n--b\r\nContent-Disposition: form-data; name=x\r\n\r\n"
                          "1\r\n--b\r\nContent-Disposition: form-data; name=y\r\n\r\n2\r\n"
                          "--b--\r\nignored too")
            << 2 << QByteArray("x") << QByteArray("1");
        QTest::newRow("part without fields")
            << QByteArray("--b\r\n\r\nbare\r\n--b--") << 1 << QByteArray() << QByteArray("bare");
        QTest::newRow("empty part body")
            << QByteArray("--b\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n--b--") << 1
            << QByteArray("e") << QByteArray();
        QTest::newRow("quoted parameters")
            << QByteArray("--b\r\nContent-Disposition: form-data; name=\"a;b\"; "
                          "filename=\"say \\\"hi\\\".txt\"\r\n\r\nz\r\n--b--\r\n")
            << 1 << QByteArray("a;b") << QByteArray("z");
        QTest::newRow("no parts") << QByteArray("--b--\r\n") << 0 << QByteArray() << QByteArray();
        QTest::newRow("no closing delimiter")
            << QByteArray("--b\r\nContent-Disposition: form-data; name=x\r\n\r\n1") << -1
            << QByteArray() << QByteArray();
        QTest::newRow("other boundary")
            << QByteArray("--c\r\n\r\n1\r\n--c--") << -1 << QByteArray() << QByteArray();
        QTest::newRow("fields never end")
            << QByteArray("--b\r\nContent-Disposition: form-data\r\n--b--") << -1 << QByteArray()
            << QByteArray();
    }
    void splitsMultipartBodies() {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        QFETCH(QByteArray, firstName);
        QFETCH(QByteArray, firstBody);

        const auto parts = razu::test::splitMultipart(body, "b");
        if (count < 0) {
            QVERIFY(!parts);
            return;
        }
        QVERIFY(parts);
        QCOMPARE(parts->size(), count);
        if (count == 0) return;
        QCOMPARE(parts->first().name(), firstName);
        QCOMPARE(parts->first().body, firstBody);
        if (QByteArray(QTest::currentDataTag()) == "quoted parameters")
            QCOMPARE(parts->first().filename(), std::optional<QByteArray>("say \"hi\".txt"));
    }

    void jsonRepliesTakeAnyValue() {
        QCOMPARE(FakeReply::json(200, QJsonObject{{"a", 1}}).body, QByteArray(R"({"a":1})"));
        QCOMPARE(FakeReply::json(200, QJsonArray{1, "b"}).body, QByteArray(R"([1,"b"])"));
        QCOMPARE(FakeReply::json(200, QJsonValue("x")).body, QByteArray(R"("x")"));
        QCOMPARE(FakeReply::json(422, QJsonValue()).body, QByteArray("null"));
        QCOMPARE(FakeReply::json(422, {}).header("Content-Type"), QByteArray("application/json"));
    }

    void repliesAreTakenInOrderThenTheLastStays() {
        FakeService fake;
        fake.reply("GET", "/poll", FakeReply::status(500));
        fake.reply("GET", "/poll", FakeReply::text(202, "pending"));
        fake.reply("GET", "/poll", FakeReply::json(200, QJsonObject{{"done", true}}));

        QNetworkAccessManager network;
        auto statusFor = [&](const QByteArray& method, const QString& path) {
            std::unique_ptr<QNetworkReply> reply(
                network.sendCustomRequest(QNetworkRequest(fake.url(path)), method));
            return finish(reply.get()) ? statusOf(reply.get()) : -1;
        };
        QCOMPARE(statusFor("GET", "/poll"), 500);
        QCOMPARE(statusFor("GET", "/poll"), 202);
        QCOMPARE(statusFor("GET", "/poll"), 200);
        QCOMPARE(statusFor("GET", "/poll"), 200);
        QCOMPARE(statusFor("GET", "/elsewhere"), 404);
        QCOMPARE(statusFor("DELETE", "/poll"), 404);     // routes are per method
        QCOMPARE(statusFor("GET", "/poll?page=2"), 200); // the query is not part of the route
        QCOMPARE(fake.requests("GET", "/poll").size(), 5);

        fake.setFallback(FakeReply::status(503));
        QCOMPARE(statusFor("GET", "/elsewhere"), 503);

        fake.clear();
        QCOMPARE(fake.requestCount(), 0);
        QCOMPARE(statusFor("GET", "/poll"), 200);
        QCOMPARE(fake.requestCount(), 1);

        fake.reset();
        QCOMPARE(fake.requestCount(), 0);
        QCOMPARE(statusFor("GET", "/poll"), 404);
        QCOMPARE(statusFor("GET", "/elsewhere"), 404);
    }

    void delayedReplyNeitherBlocksOthersNorStop() {
        FakeService fake;
        fake.reply("GET", "/slow", FakeReply::text(200, "late").withDelay(10min));
        fake.reply("GET", "/fast", FakeReply::text(200, "now"));

        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> slow(network.get(QNetworkRequest(fake.url("/slow"))));
        QVERIFY(fake.waitForRequests(1)); // recorded while its reply is still held back

        std::unique_ptr<QNetworkReply> fast(network.get(QNetworkRequest(fake.url("/fast"))));
        QVERIFY(finish(fast.get()));
        QCOMPARE(fast->readAll(), QByteArray("now"));
        QVERIFY(!slow->isFinished());

        // A client with a transfer timeout gives up on a reply that is held back.
        QNetworkRequest impatient(fake.url("/slow"));
        impatient.setTransferTimeout(200);
        std::unique_ptr<QNetworkReply> timedOut(network.get(impatient));
        QVERIFY(finish(timedOut.get()));
        QCOMPARE(timedOut->error(), QNetworkReply::OperationCanceledError);

        QElapsedTimer clock;
        clock.start();
        fake.stop();
        QVERIFY(clock.elapsed() < 60'000); // far below the 10 minute delay
        QVERIFY(finish(slow.get()));
        QVERIFY(slow->error() != QNetworkReply::NoError);
    }

    void droppedConnectionIsAnError() {
        FakeService fake;
        fake.reply("POST", "/drop", FakeReply::dropConnection());

        QNetworkAccessManager network;
        QNetworkRequest request(fake.url("/drop"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray("payload")));
        QVERIFY(finish(reply.get()));

        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
        QVERIFY(reply->readAll().isEmpty());
        // The client may try again on a fresh connection; each attempt is recorded.
        QVERIFY(fake.requestCount() >= 1);
        for (const RecordedRequest& got : fake.requests())
            QCOMPARE(got.body, QByteArray("payload"));
    }

    void redirectLeadsToAnotherOrigin() {
        FakeService first, second;
        QVERIFY(first.origin() != second.origin());
        first.reply("POST", "/start", FakeReply::redirect(second.url("/landing?from=first"), 307));
        second.reply("POST", "/landing", FakeReply::text(200, "landed"));

        QNetworkAccessManager network;
        QNetworkRequest request(first.url("/start"));
        request.setRawHeader("X-Trace", "t1");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray("body")));
        QVERIFY(finish(reply.get()));

        QCOMPARE(reply->readAll(), QByteArray("landed"));
        QCOMPARE(reply->url(), second.url("/landing?from=first"));
        QCOMPARE(first.requestCount(), 1);
        QCOMPARE(first.lastRequest().body, QByteArray("body"));
        QCOMPARE(second.requestCount(), 1);
        const RecordedRequest landed = second.lastRequest();
        QCOMPARE(landed.method, QByteArray("POST"));
        QCOMPARE(landed.query, QByteArray("from=first"));
        QCOMPARE(landed.body, QByteArray("body"));
        QCOMPARE(landed.header("Host"), "127.0.0.1:" + QByteArray::number(second.port()));
        QCOMPARE(landed.header("X-Trace"), QByteArray("t1"));
    }
};

QTEST_GUILESS_MAIN(TestFakeService)
#include "TestFakeService.moc"
