// The hub store over real QtNetwork: against the fake service, and against a small server
// in this file that keeps a response open and pushes event lines into it.

#include "app/hub/HubStore.h"
#include "app/hub/HubView.h"
#include "support/ClientFixture.h"

#include "../../core/hub/HubTestData.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace razu;
using namespace razu::test;
using namespace razu::test::hub;

namespace {

// An HTTP/1.1 server on 127.0.0.1 that answers by the end of the path, one connection per
// request. A stream route answers 200 without a length and keeps the connection, so the
// test can push bytes into it; queued replies are taken in order, the last one stays.
class PushServer : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        bool stream = false;
    };
    struct Request {
        QByteArray method;
        QByteArray target;
        QByteArray head;
    };

    PushServer() {
        QVERIFY(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString origin() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
    }

    void route(const QByteArray& pathEnd, const Reply& reply) { routes_[pathEnd] << reply; }
    void json(const QByteArray& pathEnd, const QJsonObject& body) {
        routes_[pathEnd] = {Reply{200, bytes(body), false}};
    }

    // Writes the bytes into every open stream.
    void push(const QByteArray& bytes) {
        for (const QPointer<QTcpSocket>& socket : streams_)
            if (socket && socket->state() == QAbstractSocket::ConnectedState) {
                socket->write(bytes);
                socket->flush();
            }
    }
    void closeStreams() {
        for (const QPointer<QTcpSocket>& socket : streams_)
            if (socket) socket->disconnectFromHost();
        streams_.clear();
    }

    int count(const QByteArray& pathEnd) const {
        int n = 0;
        for (const Request& r : requests)
            if (r.target.split('?').first().endsWith(pathEnd)) ++n;
        return n;
    }

    QList<Request> requests;

private:
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer.left(end);
        buffer.clear();
        const QList<QByteArray> line = head.split('\n').first().trimmed().split(' ');
        if (line.size() < 2) return;
        requests << Request{line[0], line[1], head};
        const QByteArray path = line[1].split('?').first();

        Reply reply{404, {}, false};
        for (auto it = routes_.begin(); it != routes_.end(); ++it) {
            if (!path.endsWith(it.key()) || it->isEmpty()) continue;
            reply = it->size() > 1 ? it->takeFirst() : it->first();
            break;
        }
        QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
        if (reply.stream) {
            response += "Content-Type: text/event-stream\r\nConnection: close\r\n\r\n";
            socket->write(response);
            socket->flush();
            streams_ << socket;
            return;
        }
        response += "Content-Type: application/json\r\nContent-Length: " +
                    QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                    reply.body;
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QByteArray, QList<Reply>> routes_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    QList<QPointer<QTcpSocket>> streams_;
};

QByteArray encoded(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

QByteArray png(int side, QColor color = Qt::red) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    return encoded(image);
}

// A picture that does not compress: its file is about as large as its pixels.
QByteArray noise(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = random.generate();
    }
    return encoded(image);
}

struct Hub {
    explicit Hub(ClientFixture& f, qsizetype cacheBytes = 32 * 1024 * 1024,
                 double liveTimeoutSeconds = 60) {
        HubStore::Dependencies deps;
        deps.clock = &f.time;
        deps.scheduler = &f.time;
        deps.calendar = QTimeZone::utc();
        deps.hostName = QStringLiteral("Mac1.local");
        deps.defaults = f.defaults.get();
        deps.thumbnailCacheBytes = cacheBytes;
        deps.liveTimeoutSeconds = liveTimeoutSeconds;
        store = std::make_unique<HubStore>(f.account, f.client->outbox(), hints(), deps);
        store->onChange = [this] { ++changes; };
        store->onAction = [this](const HubAction& action) { actions << action; };
    }
    // Waits for the round in flight to end.
    void settle() { QTRY_VERIFY(!store->isRefreshing()); }
    std::optional<QImage> thumbnail(const QUrl& face) {
        bool called = false;
        std::optional<QImage> result;
        store->thumbnail(face, [&](const std::optional<QImage>& image) {
            called = true;
            result = image;
        });
        [&] { QTRY_VERIFY(called); }();
        return result;
    }

    std::unique_ptr<HubStore> store;
    int changes = 0;
    QList<HubAction> actions;
};

// The day of the fake clock (28 May 2026) on the fake service.
void scriptDay(FakeService& service, const QJsonArray& entries = {}) {
    service.reply("GET", "/api/v1/diary/status", FakeReply::json(200, diaryJSON()));
    service.reply("GET", "/api/v1/diary/today", FakeReply::json(200, todayJSON(entries)));
    service.reply("GET", "/api/v1/diary/days",
                  FakeReply::json(200, daysJSON({"2026-05-27", "2026-05-25"})));
    service.reply("GET", "/api/v1/tray", FakeReply::json(200, trayJSON(2)));
}

} // namespace

class TestHubStore : public QObject {
    Q_OBJECT
private slots:
    void aFullRoundFillsTheSections() {
        ClientFixture f;
        scriptDay(f.service, {entryJSON("1", "note", "2026-05-28T08:00:00Z", "call back"),
                              entryJSON("2", "media", "2026-05-28T09:00:00Z", "whiteboard")});
        f.start();
        Hub h(f);
        QCOMPARE(f.service.requestCount(), 0); // nothing before polling starts
        h.store->startPolling();
        QTRY_VERIFY(h.store->tray().has_value() && h.store->today().has_value());
        h.settle();
        QCOMPARE(ids(h.store->sections()),
                 (QStringList{"dnes", "timeline", "days", "listening", "recent", "capture"}));
        QCOMPARE(rowIds(h.store->sections(), "timeline"), (QStringList{"entry-2", "entry-1"}));
        QCOMPARE(rowIds(h.store->sections(), "days"),
                 (QStringList{"day-2026-05-27", "day-2026-05-25"}));
        QCOMPARE(findRow(h.store->sections(), "listen-https://svc.example/boards/core")->hint,
                 std::optional<QString>("\u25cf 2"));

        const auto days = f.service.requests("GET", "/api/v1/diary/days");
        QCOMPARE(days.size(), 1);
        QCOMPARE(days[0].query, QByteArray("from=2026-05-25&to=2026-05-27"));
        for (const RecordedRequest& r : f.service.requests()) {
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-1"));
            QVERIFY(!r.hasHeader("Cookie"));
        }
        QCOMPARE(h.store->breaker().consecutiveFailures(), 0);
    }

    void theLiveStreamFollowsTheBoard() {
        PushServer server;
        server.json("/diary/status", diaryJSON());
        server.json("/diary/today", todayJSON());
        server.json("/diary/days", daysJSON({}));
        server.json("/tray", trayJSON());
        server.route("/events", {200, {}, true});
        ClientFixture f;
        f.environment.insert("BRISQUEL_URL", server.origin());
        f.keychain->setToken(server.origin(), "tok-1");
        f.start();
        Hub h(f);
        h.store->panelOpened();
        QTRY_COMPARE(server.count("/api/v1/boards/diary-2026-05-28/events"), 1);
        h.settle();
        QVERIFY(h.store->liveRunning());
        const QByteArray head = server.requests.last().head;
        QVERIFY(head.contains("Authorization: Bearer tok-1"));

        // Ten events within a tenth of a second: one refresh, a quarter second after them.
        const int rounds = server.count("/diary/today");
        const int pending = f.time.pendingCount();
        for (int i = 0; i < 10; ++i) {
            server.push(i % 2 ? "data: {\"card\":" + QByteArray::number(i) + "}\r\n\r\n"
                              : "event: card\ndata: x\n\n");
            QTest::qWait(10);
        }
        server.push(": keep-alive\n\n");
        // Each event line re-arms the debounce on the fake clock.
        QTRY_COMPARE(f.time.pendingCount(), pending + 10);
        QTest::qWait(100);
        QCOMPARE(server.count("/diary/today"), rounds);
        f.time.advance(0.25);
        QTRY_COMPARE(server.count("/diary/today"), rounds + 1);
        h.settle();
        QTest::qWait(100);
        QCOMPARE(server.count("/diary/today"), rounds + 1);

        // The panel closes: the stream is dropped, nothing reconnects.
        h.store->panelVisible = false;
        h.store->stopLive();
        QVERIFY(!h.store->liveRunning());
        f.time.advance(60);
        QTest::qWait(100);
        QCOMPARE(server.count("/events"), 1);
    }

    // Qt ends a stream that stays silent past its time-out; the store takes that as a break
    // and reconnects a second later, and nothing reads the closed reply (which Qt would
    // complain about on stderr).
    void aSilentStreamTimesOutQuietly() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("device not open")));
        PushServer server;
        server.json("/diary/status", diaryJSON());
        server.json("/diary/today", todayJSON());
        server.json("/diary/days", daysJSON({}));
        server.json("/tray", trayJSON());
        server.route("/events", {200, {}, true});
        ClientFixture f;
        f.environment.insert("BRISQUEL_URL", server.origin());
        f.keychain->setToken(server.origin(), "tok-1");
        f.start();
        Hub h(f, 32 * 1024 * 1024, 0.5);
        h.store->panelOpened();
        QTRY_COMPARE(server.count("/events"), 1);
        h.settle();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const double delay : f.time.pendingDelays())
                    if (qFuzzyCompare(delay, 1.0)) return true;
                return false;
            }(),
            5000);
        f.time.advance(1);
        QTRY_COMPARE(server.count("/events"), 2);
    }

    void aFailingStreamBacksOff() {
        PushServer server;
        server.json("/diary/status", diaryJSON());
        server.json("/diary/today", todayJSON());
        server.json("/diary/days", daysJSON({}));
        server.json("/tray", trayJSON());
        for (int i = 0; i < 5; ++i)
            server.route("/events", {500, {}, false});
        server.route("/events", {200, {}, true});
        ClientFixture f;
        f.environment.insert("BRISQUEL_URL", server.origin());
        f.keychain->setToken(server.origin(), "tok-1");
        f.start();
        Hub h(f);
        h.store->panelOpened();
        QTRY_COMPARE(server.count("/events"), 1);
        for (const double wait : {1.0, 2.0, 4.0, 8.0, 16.0}) {
            const int before = server.count("/events");
            // The 500 arrives; the pause waits on the fake clock.
            QTRY_VERIFY([&] {
                for (const double delay : f.time.pendingDelays())
                    if (qFuzzyCompare(delay, wait)) return true;
                return false;
            }());
            f.time.advance(wait - 0.01);
            QTest::qWait(50);
            QCOMPARE(server.count("/events"), before);
            f.time.advance(0.01);
            QTRY_COMPARE(server.count("/events"), before + 1);
        }
        QVERIFY(h.store->liveRunning());
    }

    void aRefusedStreamEnds() {
        ClientFixture f;
        scriptDay(f.service);
        // The refusal comes after the refresh round has ended: a round that succeeds later
        // proves the token good again and clears the expiry.
        FakeReply refused = FakeReply::status(401);
        refused.delay = std::chrono::milliseconds(500);
        f.service.reply("GET", "/api/v1/boards/diary-2026-05-28/events", refused);
        f.start();
        Hub h(f);
        h.store->panelOpened();
        QTRY_COMPARE(f.service.requests("GET", "/api/v1/boards/diary-2026-05-28/events").size(), 1);
        QTRY_VERIFY(!h.store->isRefreshing());
        QTRY_VERIFY(!h.store->liveRunning());
        QVERIFY(h.store->expiry().isExpired(f.account->tokenState().token));
        f.time.advance(60);
        QTest::qWait(100);
        QCOMPARE(f.service.requests("GET", "/api/v1/boards/diary-2026-05-28/events").size(), 1);
    }

    void theTokenStaysOnTheOrigin() {
        ClientFixture f;
        FakeService other;
        other.reply("GET", "/a.png", FakeReply::text(200, png(4), "image/png"));
        f.service.reply("GET", "/faces/b.png", FakeReply::text(200, png(4), "image/png"));
        // Today's board names a "workspace" that is another host.
        QJsonObject today = todayJSON();
        today.insert("url", "//" + other.origin().mid(7) + "/boards/x");
        f.service.reply("GET", "/api/v1/diary/today", FakeReply::json(200, today));
        f.start();
        Hub h(f);

        QVERIFY(h.thumbnail(other.url("/a.png")));
        QCOMPARE(other.requestCount(), 1);
        QVERIFY(!other.lastRequest().hasHeader("Authorization"));
        QVERIFY(h.thumbnail(QUrl("/faces/b.png")));
        QCOMPARE(f.service.lastRequest().header("Authorization"), QByteArray("Bearer tok-1"));

        // A search under that prefix still goes to the service, never to the other host.
        h.store->refresh();
        h.settle();
        QVERIFY(h.store->today());
        h.store->setPaletteText("?secret");
        f.time.advance(0.3);
        QTRY_VERIFY(!h.store->searchPending());
        QCOMPARE(other.requestCount(), 1);
        const RecordedRequest search = f.service.lastRequest();
        QVERIFY2(search.target.contains(other.origin().mid(7).toUtf8() + "/api/v1/search?q=secret"),
                 search.target.constData());
        QCOMPARE(search.header("Host"), f.service.origin().mid(7).toUtf8());
    }

    void valuesFromTheServiceArrivePercentEncoded() {
        ClientFixture f;
        f.service.reply("GET", "/api/v1/diary/status", FakeReply::json(200, diaryJSON()));
        QJsonObject today = todayJSON({}, "diary 28/05?x");
        today.insert("date", "2026/05/28 #1");
        today.insert("entries", QJsonArray{QJsonObject{{"id", "m 1/2?x"},
                                                       {"kind", "meeting"},
                                                       {"created_at", "2026-05-28T09:00:00Z"}}});
        f.service.reply("GET", "/api/v1/diary/today", FakeReply::json(200, today));
        f.start();
        Hub h(f);
        h.store->panelOpened();
        QTRY_VERIFY(h.store->today());
        h.settle();
        QTRY_VERIFY(f.service.requestCount() >= 5);
        h.store->setPaletteText("/summarize");
        h.store->submit();
        h.store->submit();
        h.store->setPaletteText("/promote acme/ops");
        h.store->submit();
        QTRY_VERIFY(f.service.requests().size() >= 7);

        QStringList targets;
        for (const RecordedRequest& r : f.service.requests())
            targets << QString::fromLatin1(r.method + ' ' + r.target);
        QVERIFY2(targets.contains("GET /api/v1/boards/diary%2028%2F05%3Fx/events"),
                 qPrintable(targets.join('\n')));
        QVERIFY2(targets.contains("POST /api/v1/personal/2026%2F05%2F28%20%231/summarize"),
                 qPrintable(targets.join('\n')));
        QVERIFY2(targets.contains("POST /api/v1/diary/cards/m%201%2F2%3Fx/promote"),
                 qPrintable(targets.join('\n')));
        const auto promote =
            f.service.requests("POST", "/api/v1/diary/cards/m%201%2F2%3Fx/promote");
        QCOMPARE(promote.first().json(), (QJsonObject{{"project", "ops"}, {"workspace", "acme"}}));
        QCOMPARE(promote.first().header("Content-Type"), QByteArray("application/json"));
    }

    void thumbnails() {
        ClientFixture f;
        f.service.reply("GET", "/faces/small.png", FakeReply::text(200, png(100), "image/png"));
        f.service.reply("GET", "/faces/other.png", FakeReply::text(200, png(100, Qt::blue)));
        // A real picture, but a body over the cap.
        f.service.reply("GET", "/faces/huge.png", FakeReply::text(200, noise(1400), "image/png"));
        // A small file for a picture that would take 36 MB once decoded.
        f.service.reply("GET", "/faces/bomb.png", FakeReply::text(200, png(3000), "image/png"));
        f.service.reply("GET", "/faces/text.png", FakeReply::text(200, "not a picture"));
        f.start();
        // Room for one 100 x 100 picture (40 000 bytes) but not two.
        Hub h(f, 60'000);

        QCOMPARE(h.thumbnail(QUrl("/faces/small.png"))->size(), QSize(100, 100));
        bool synchronous = false;
        h.store->thumbnail(QUrl("/faces/small.png"), [&](const std::optional<QImage>& image) {
            synchronous = image.has_value();
        });
        QVERIFY(synchronous);
        const int requests = f.service.requestCount();

        // The cache counts bytes: a second picture pushes the first out.
        QVERIFY(h.thumbnail(QUrl("/faces/other.png")));
        QVERIFY(h.thumbnail(QUrl("/faces/small.png")));
        QCOMPARE(f.service.requestCount(), requests + 2);

        QVERIFY(!h.thumbnail(QUrl("/faces/huge.png")));    // over the body cap
        QVERIFY(!h.thumbnail(QUrl("/faces/bomb.png")));    // over the allocation limit
        QVERIFY(!h.thumbnail(QUrl("/faces/text.png")));    // not a picture
        QVERIFY(!h.thumbnail(QUrl("/faces/missing.png"))); // 404
        const int fetched = f.service.requestCount();
        QVERIFY(!h.thumbnail(QUrl("file:///etc/hosts")));
        f.keychain->set("brisquel", f.service.origin(), KeychainLookup::absent());
        f.account->invalidateToken();
        QVERIFY(!h.thumbnail(QUrl("/faces/other.png")));
        QCOMPARE(f.service.requestCount(), fetched);
    }

    void theViewRunsRowsAndThePalette() {
        ClientFixture f;
        f.start();
        Hub h(f);
        QList<HubAction> clicked;
        HubView view(*h.store, [&](const HubAction& action) { clicked << action; });
        view.show();
        QCOMPARE(view.width(), 360);
        QTest::mouseClick(view.findChild<QWidget*>("row-area"), Qt::LeftButton);
        QCOMPARE(clicked, QList<HubAction>{HubAction::captureArea()});
        QVERIFY(h.actions.isEmpty());

        // A note typed and sent with Return goes out through the store.
        auto* palette = view.findChild<QLineEdit*>("palette");
        QTest::keyClicks(palette, "buy milk");
        QCOMPARE(h.store->paletteText(), QStringLiteral("buy milk"));
        QTest::keyClick(palette, Qt::Key_Return);
        QCOMPARE(h.actions, QList<HubAction>{HubAction::capture(PaletteCapture::note("buy milk"))});
        QVERIFY(palette->text().isEmpty());

        // Commands: the rows follow the typing, Tab completes, a hint shows under the line.
        const int shortHeight = view.height();
        QTest::keyClicks(palette, "/r");
        QVERIFY(view.findChild<QWidget*>("row-cmd-record"));
        QVERIFY(view.height() > shortHeight);
        QTest::keyClick(palette, Qt::Key_Down);
        QTest::keyClick(palette, Qt::Key_Tab);
        QCOMPARE(palette->text(), QStringLiteral("/razu-area "));
        palette->clear();
        QTest::keyClicks(palette, "/voice");
        QTest::keyClick(palette, Qt::Key_Return);
        auto* hint = view.findChild<QLabel*>("paletteHint");
        QCOMPARE(hint->text(), QStringLiteral("hold \u2325\u21e7M to talk"));
        QVERIFY(hint->isVisible());
        f.time.advance(4);
        QTRY_VERIFY(!hint->isVisible());

        // A command row without an action of its own is run by the store.
        QTest::mouseClick(view.findChild<QWidget*>("row-cmd-voice"), Qt::LeftButton);
        QCOMPARE(hint->text(), QStringLiteral("hold \u2325\u21e7M to talk"));
        QVERIFY(h.store->escape());
        QVERIFY(palette->text().isEmpty());
    }
};

QTEST_MAIN(TestHubStore)
#include "TestHubStore.moc"
