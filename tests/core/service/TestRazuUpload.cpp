#include "core/service/RazuUpload.h"

#include <QTest>

using namespace razu;
using namespace razu::RazuUpload;

namespace {

OutboxPayload basePayload() {
    OutboxPayload p;
    p.kind = QStringLiteral("area");
    p.createdAt = QDateTime::currentDateTimeUtc();
    p.clientRef = QStringLiteral("razu-1");
    p.actor = QStringLiteral("Ada");
    return p;
}

QByteArray build(const OutboxPayload& payload, const QMap<QString, QByteArray>& blobs = {}) {
    const auto result = buildBody(
        payload,
        [&](const QString& name) -> std::optional<QByteArray> {
            if (!blobs.contains(name)) return std::nullopt;
            return blobs.value(name);
        },
        QStringLiteral("B"));
    if (const auto* body = std::get_if<Body>(&result)) return body->bytes;
    return "outcome:" + std::get<UploadOutcome::Permanent>(std::get<UploadOutcome>(result).value)
                            .reason.toUtf8();
}

QByteArray field(const char* name, const QByteArray& value) {
    return "--B\r\nContent-Disposition: form-data; name=\"" + QByteArray(name) + "\"\r\n\r\n" +
           value + "\r\n";
}

} // namespace

class TestRazuUpload : public QObject {
    Q_OBJECT
private slots:
    void boundaryIsFreshAndUpperCase() {
        const QString a = newBoundary();
        QVERIFY(a.startsWith("brisquel-snap-"));
        QCOMPARE(a.size(), 14 + 36);
        QCOMPARE(a.mid(14), a.mid(14).toUpper());
        QVERIFY(a != newBoundary());
    }

    void fieldsComeInOrder() {
        OutboxPayload p = basePayload();
        p.fields = QMap<QString, QString>{{"b", "2"}, {"a", "1"}};
        p.parts = {{"text", {}, {}, {}, "hello"}};
        QCOMPARE(build(p), field("client_ref", "razu-1") + field("a", "1") + field("b", "2") +
                               field("text", "hello") + "--B--\r\n");

        p.type = QString();
        p.fields.reset();
        p.parts = {{"todo", {}, {}, {}, std::nullopt}};
        QCOMPARE(build(p), field("client_ref", "razu-1") + field("type", "") + field("todo", "") +
                               "--B--\r\n");
    }

    void contextOnlyWhenSomethingIsLeft() {
        OutboxPayload p = basePayload();
        p.context = CaptureContext{QStringLiteral(" "), QStringLiteral("\n"), std::nullopt};
        QVERIFY(!build(p).contains("name=\"context\""));
        p.context = CaptureContext{QStringLiteral(" Mail "), std::nullopt, std::nullopt};
        QVERIFY(build(p).contains(field("context", R"({"app":"Mail"})")));
    }

    void fileEntries() {
        OutboxPayload p = basePayload();
        p.parts = {{"image", "part-1.png", std::nullopt, std::nullopt, {}},
                   {"file", "part-2", "a\"b\nc\rd.txt", std::nullopt, {}},
                   {"image", "part-3.jpg", "razu-3.jpg", "image/jpeg\r\nX-Evil: 1", {}}};
        const QByteArray body =
            build(p, {{"part-1.png", "PNG"}, {"part-2", "TXT"}, {"part-3.jpg", "JPG"}});
        QVERIFY(body.contains(
            "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"part-1.png\"\r\n"
            "Content-Type: image/png\r\n\r\nPNG\r\n"));
        // A quote and line breaks in a name never reach the header as such.
        QVERIFY(body.contains(
            "filename=\"a_b c d.txt\"\r\nContent-Type: application/octet-stream\r\n\r\nTXT\r\n"));
        QVERIFY(body.contains("Content-Type: image/jpeg  X-Evil: 1\r\n\r\nJPG\r\n"));
        QVERIFY(!body.contains("\r\nX-Evil"));
    }

    void fieldNamesCannotBreakTheHeader() {
        OutboxPayload p = basePayload();
        p.fields = QMap<QString, QString>{{"a\"\r\nb", "v"}};
        QVERIFY(build(p).contains(field("a_  b", "v")));
    }

    void stops_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("no file name")
            << "image" << QString() << QByteArray("outcome:spooled blob ? is unreadable");
        QTest::newRow("missing blob")
            << "file"
            << "part-9" << QByteArray("outcome:spooled blob part-9 is unreadable");
        QTest::newRow("unknown type") << "audio"
                                      << "x" << QByteArray("outcome:unknown spool part type audio");
    }
    void stops() {
        QFETCH(QString, type);
        QFETCH(QString, file);
        QFETCH(QByteArray, expected);
        OutboxPayload p = basePayload();
        p.parts = {{type, file.isNull() ? std::nullopt : std::optional<QString>(file), {}, {}, {}}};
        QCOMPARE(build(p), expected);
    }

    void judges_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("invalidate");
        const QByteArray refusal = R"({"reason":"rewind_forbidden"})";
        const QByteArray other = R"({"reason":"quota"})";
        const QString s = QStringLiteral("snap");
        QTest::newRow("200") << s << 200 << QByteArray("{}") << "deduped"
                             << "" << false;
        QTest::newRow("201") << s << 201 << QByteArray("{}") << "created"
                             << "" << false;
        QTest::newRow("409 snap") << s << 409 << refusal << "permanent"
                                  << QString("HTTP 409 ") + refusal << false;
        QTest::newRow("409 frame refused")
            << "frame" << 409 << refusal << "permanent"
            << QString("rewind_refused:rewind_forbidden HTTP 409 ") + refusal << false;
        QTest::newRow("422 frame other reason")
            << "frame" << 422 << other << "permanent" << QString("HTTP 422 ") + other << false;
        QTest::newRow("403 frame refused")
            << "frame" << 403 << refusal << "permanent"
            << QString("rewind_refused:rewind_forbidden HTTP 403 ") + refusal << false;
        QTest::newRow("403 frame plain")
            << "frame" << 403 << QByteArray() << "transient"
            << QStringLiteral("HTTP 403 \u2014 awaiting a valid sign-in") << true;
        QTest::newRow("401") << s << 401 << QByteArray("x") << "transient"
                             << QStringLiteral("HTTP 401 \u2014 awaiting a valid sign-in") << true;
        for (int status : {400, 404, 413, 415})
            QTest::addRow("%d", status) << s << status << QByteArray("bad") << "permanent"
                                        << QStringLiteral("HTTP %1 bad").arg(status) << false;
        QTest::newRow("500 empty") << s << 500 << QByteArray() << "transient"
                                   << "HTTP 500 " << false;
        QTest::newRow("302") << s << 302 << QByteArray() << "transient"
                             << "HTTP 302 " << false;
        QTest::newRow("429 long") << s << 429 << QByteArray(300, 'x') << "transient"
                                  << "HTTP 429 " + QString(120, 'x') << false;
        QTest::newRow("400 long") << s << 400 << QByteArray(300, 'x') << "permanent"
                                  << "HTTP 400 " + QString(160, 'x') << false;
        QTest::newRow("not utf-8") << s << 503 << QByteArray("\xff\xfe") << "transient"
                                   << "HTTP 503 " << false;
    }
    void judges() {
        QFETCH(QString, type);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(bool, invalidate);
        OutboxPayload p = basePayload();
        if (type == QLatin1String("frame")) p.type = type;
        const Judgement j = judge(Reply{std::nullopt, status, body}, p);
        QCOMPARE(j.invalidateToken, invalidate);
        if (kind == "deduped" || kind == "created") {
            QCOMPARE(j.outcome, UploadOutcome::success(kind == "deduped", body));
        } else if (kind == "permanent") {
            QCOMPARE(j.outcome, UploadOutcome::permanent(reason));
        } else {
            QCOMPARE(j.outcome, UploadOutcome::transient(reason));
        }
    }

    void judgesFailuresWithoutAnAnswer() {
        const OutboxPayload p = basePayload();
        QCOMPARE(judge(Reply{QStringLiteral("Connection refused"), std::nullopt, {}}, p).outcome,
                 UploadOutcome::transient("Connection refused"));
        QCOMPARE(judge(Reply{}, p).outcome, UploadOutcome::transient("no HTTP response"));
        QCOMPARE(judge(Reply{std::nullopt, 200, std::nullopt}, p).outcome,
                 UploadOutcome::success(true, std::nullopt));
    }

    void refusalCodes() {
        QCOMPARE(rewindRefusalCode(QByteArray(R"({"reason":"rewind"})")),
                 std::optional<QString>("rewind"));
        QVERIFY(!rewindRefusalCode(QByteArray(R"({"reason":"Rewind_off"})")));
        QVERIFY(!rewindRefusalCode(QByteArray(R"({"reason":1})")));
        QVERIFY(!rewindRefusalCode(QByteArray(R"(["rewind"])")));
        QVERIFY(!rewindRefusalCode(QByteArray("rewind")));
        QVERIFY(!rewindRefusalCode(std::nullopt));
    }

    void landedReplies() {
        QCOMPARE(
            landed(
                QByteArray(
                    R"({"title":"Mon","cards":[{"id":1,"kind":"text"},{"id":7,"kind":"media"},{"id":9,"kind":"media"}]})"),
                5),
            (Landed{"Mon", 3, 7}));
        QCOMPARE(
            landed(
                QByteArray(R"({"title":"Mon","cards":[{"kind":"media"},{"id":2,"kind":"media"}]})"),
                5),
            (Landed{"Mon", 2, std::nullopt}));
        QCOMPARE(landed(QByteArray(R"({"title":"Mon"})"), 3), (Landed{"today", 3, std::nullopt}));
        QCOMPARE(landed(QByteArray(R"({"title":"Mon","cards":[{"id":1}]})"), 3),
                 (Landed{"today", 3, std::nullopt}));
        QCOMPARE(landed(std::nullopt, 1), (Landed{"today", 1, std::nullopt}));
        QCOMPARE(landed(QByteArray("<html>"), 2), (Landed{"today", 2, std::nullopt}));
    }
};

QTEST_GUILESS_MAIN(TestRazuUpload)
#include "TestRazuUpload.moc"
