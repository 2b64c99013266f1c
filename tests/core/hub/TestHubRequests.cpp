#include "core/hub/HubRequests.h"

#include "HubTestData.h"

#include <QTest>

using namespace razu;
using namespace razu::HubRequests;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

SearchHit hit(const QString& title, const QString& path, const QString& group = "cards") {
    return SearchHit{group, title, std::nullopt, path, std::nullopt, std::nullopt};
}

} // namespace

class TestHubRequests : public QObject {
    Q_OBJECT
private slots:
    void resolveUnderTheBase_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("url"); // empty: nothing

        QTest::newRow("origin only") << "https://svc.example"
                                     << "api/v1/tray"
                                     << "https://svc.example/api/v1/tray";
        QTest::newRow("a base with a path keeps it")
            << "https://svc.example/brisquel"
            << "api/v1/diary/status"
            << "https://svc.example/brisquel/api/v1/diary/status";
        QTest::newRow("and with a trailing slash") << "https://svc.example/brisquel/"
                                                   << "api/v1/tray"
                                                   << "https://svc.example/brisquel/api/v1/tray";
        QTest::newRow("port and query") << "http://127.0.0.1:8080"
                                        << "api/v1/diary/days?from=2024-02-26&to=2024-02-28"
                                        << "http://127.0.0.1:8080/api/v1/diary/days"
                                           "?from=2024-02-26&to=2024-02-28";
        QTest::newRow("a network path stays on the base's host")
            << "https://svc.example"
            << "//evil.example/api/v1/search?q=x"
            << "https://svc.example///evil.example/api/v1/search?q=x";
        QTest::newRow("an absolute URL is only a path here")
            << "https://svc.example"
            << "https://evil.example/x"
            << "https://svc.example/https://evil.example/x";
        QTest::newRow("an encoded slash stays encoded")
            << "https://svc.example"
            << "api/v1/boards/a%2F..%2Fb/events"
            << "https://svc.example/api/v1/boards/a%2F..%2Fb/events";
        QTest::newRow("no host in the base") << "file:///tmp"
                                             << "api/v1/tray"
                                             << "";
    }
    void resolveUnderTheBase() {
        QFETCH(QString, base);
        QFETCH(QString, relative);
        QFETCH(QString, url);
        const std::optional<QUrl> resolved = resolve(QUrl(base), relative);
        QCOMPARE(resolved ? QString::fromUtf8(resolved->toEncoded()) : QString(), url);
        if (resolved) QVERIFY(sameOrigin(*resolved, QUrl(base)));
    }

    void origins_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("default port written out") << "https://Svc.example:443/x"
                                                  << "https://svc.example" << true;
        QTest::newRow("other port") << "http://127.0.0.1:81/"
                                    << "http://127.0.0.1:80" << false;
        QTest::newRow("other scheme") << "http://svc.example"
                                      << "https://svc.example" << false;
        QTest::newRow("other host") << "https://svc.example.evil"
                                    << "https://svc.example" << false;
        QTest::newRow("no host") << "/faces/a.png"
                                 << "https://svc.example" << false;
    }
    void origins() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(sameOrigin(QUrl(a), QUrl(b)), same);
    }

    void pathsEncodeValuesAsOneSegment() {
        QCOMPARE(eventsPath("diary/2026 05?x#y%"),
                 QStringLiteral("api/v1/boards/diary%2F2026%2005%3Fx%23y%25/events"));
        QCOMPARE(summarizePath("2026-05-28/../x"),
                 QStringLiteral("api/v1/personal/2026-05-28%2F..%2Fx/summarize"));
        QCOMPARE(promotePath("42?a=b"), QStringLiteral("api/v1/diary/cards/42%3Fa%3Db/promote"));
        QCOMPARE(daysPath("2024-02-26", "2024-02-28"),
                 QStringLiteral("api/v1/diary/days?from=2024-02-26&to=2024-02-28"));
    }

    void searchPaths_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("path");
        QTest::newRow("no workspace") << ""
                                      << "standup notes"
                                      << "api/v1/search?q=standup%20notes&groups=cards%2Cboards"
                                         "&limit=8";
        QTest::newRow("workspace") << "/w/acme"
                                   << "c++ & co"
                                   << "w/acme/api/v1/search?q=c%2B%2B%20%26%20co"
                                      "&groups=cards%2Cboards&limit=8";
        QTest::newRow("a hostile prefix") << "///evil.example"
                                          << "x"
                                          << "//evil.example/api/v1/search?q=x"
                                             "&groups=cards%2Cboards&limit=8";
    }
    void searchPaths() {
        QFETCH(QString, prefix);
        QFETCH(QString, query);
        QFETCH(QString, path);
        QCOMPARE(searchPath(prefix, query), path);
        const QUrl base("https://svc.example/brisquel");
        const auto url = resolve(base, path);
        QVERIFY(url);
        QCOMPARE(url->host(), QStringLiteral("svc.example"));
        QVERIFY(url->path().startsWith("/brisquel/"));
    }

    void thumbnailTargets_data() {
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("target"); // empty: not fetched
        QTest::addColumn<bool>("sameAsBase");
        QTest::newRow("site path") << "/faces/a.png"
                                   << "https://svc.example/faces/a.png" << true;
        QTest::newRow("relative") << "faces/a.png"
                                  << "https://svc.example/w/faces/a.png" << true;
        QTest::newRow("other host") << "https://cdn.example/a.png"
                                    << "https://cdn.example/a.png" << false;
        QTest::newRow("network path") << "//cdn.example/a.png"
                                      << "https://cdn.example/a.png" << false;
        QTest::newRow("plain http") << "http://svc.example/a.png"
                                    << "http://svc.example/a.png" << false;
        QTest::newRow("file") << "file:///etc/passwd"
                              << "" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA"
                              << "" << false;
        QTest::newRow("no host") << "https:/a.png"
                                 << "" << false;
    }
    void thumbnailTargets() {
        QFETCH(QString, face);
        QFETCH(QString, target);
        QFETCH(bool, sameAsBase);
        const QUrl base("https://svc.example/w/");
        const auto resolved = thumbnailTarget(QUrl(face), base);
        QCOMPARE(resolved ? resolved->toString() : QString(), target);
        if (resolved) QCOMPARE(sameOrigin(*resolved, base), sameAsBase);
    }

    void workspace() {
        using test::hub::todayJSON;
        const auto today = TodayResponse::fromJson(todayJSON());
        auto diary = DiaryStatus::fromJson(test::hub::diaryJSON());
        QCOMPARE(workspacePrefix(today, std::nullopt), QStringLiteral("/w/acme"));
        diary->url = QStringLiteral("/w/other/boards/x");
        QCOMPARE(workspacePrefix(std::nullopt, diary), QStringLiteral("/w/other"));
        QCOMPARE(workspacePrefix(today, diary), QStringLiteral("/w/acme")); // today first
        diary->url = QStringLiteral("/diary/today");
        QCOMPARE(workspacePrefix(std::nullopt, diary), QString());
        QCOMPARE(workspacePrefix(std::nullopt, std::nullopt), QString());
    }

    void errorLines_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<std::optional<QByteArray>>("data");
        QTest::addColumn<QString>("line");
        const QString seventy = QString(60, QLatin1Char('a')) + QString(10, QLatin1Char('b'));
        QTest::newRow("no answer, whatever the body")
            << 0 << std::optional<QByteArray>(R"({"error":"x"})") << "brisquel unreachable";
        QTest::newRow("long error")
            << 500
            << std::optional<QByteArray>(QByteArray(R"({"error":")") + seventy.toUtf8() + "\"}")
            << "HTTP 500 \u2014 " + QString(60, QLatin1Char('a'));
        QTest::newRow("no body") << 404 << std::optional<QByteArray>() << "HTTP 404";
        QTest::newRow("not JSON") << 404 << std::optional<QByteArray>("<html>") << "HTTP 404";
        QTest::newRow("empty error")
            << 404 << std::optional<QByteArray>(R"({"error":""})") << "HTTP 404";
        QTest::newRow("error not text")
            << 409 << std::optional<QByteArray>(R"({"error":3})") << "HTTP 409";
        QTest::newRow("emoji counted as characters")
            << 422 << std::optional<QByteArray>(R"({"error":"no \ud83d\udc4d"})")
            << "HTTP 422 \u2014 no \U0001F44D";
    }
    void errorLines() {
        QFETCH(int, code);
        QFETCH(std::optional<QByteArray>, data);
        QFETCH(QString, line);
        QCOMPARE(errorLine(code, data), line);
    }

    void dateHints_data() {
        QTest::addColumn<std::optional<QString>>("slug");
        QTest::addColumn<std::optional<QString>>("hint");
        using S = std::optional<QString>;
        QTest::newRow("diary") << S("diary-2026-05-07") << S("7. 5.");
        QTest::newRow("empty pieces") << S("diary--2026--12-31-") << S("31. 12.");
        QTest::newRow("absent") << S() << S();
        QTest::newRow("other prefix") << S("board-2026-05-07") << S();
        QTest::newRow("two numbers") << S("diary-2026-05") << S();
        QTest::newRow("four numbers") << S("diary-2026-05-07-2") << S();
        QTest::newRow("words skipped") << S("diary-team-2026-05-07") << S("7. 5.");
    }
    void dateHints() {
        QFETCH(std::optional<QString>, slug);
        QFETCH(std::optional<QString>, hint);
        QCOMPARE(dateHint(slug), hint);
    }

    void searchReplies() {
        QVERIFY(!SearchEnvelope::decode(R"({"boards":[]})"));
        QVERIFY(!SearchEnvelope::decode(R"({"boards":[],"cards":[{"title":"x","path":"/p"}]})"));
        const auto decoded = SearchEnvelope::decode(
            R"({"boards":[],"cards":[{"group":"g","title":"t","path":"/p","slug":null}],"x":1})");
        QVERIFY(decoded);
        QCOMPARE(decoded->cards,
                 (QList<SearchHit>{{"g", "t", std::nullopt, "/p", std::nullopt, std::nullopt}}));

        SearchEnvelope envelope;
        for (int i = 0; i < 5; ++i) {
            envelope.cards << hit(QString("card %1").arg(i), QString("/c/%1").arg(i));
            envelope.boards << hit(QString("board %1").arg(i), QString("/b/%1").arg(i), "boards");
        }
        const QList<HubRow> rows = searchRows(envelope);
        QStringList rowIDs;
        for (const HubRow& row : rows)
            rowIDs << row.id;
        QCOMPARE(rowIDs, (QStringList{"hit-0-/c/0", "hit-1-/c/1", "hit-2-/c/2", "hit-3-/c/3",
                                      "hit-4-/c/4", "hit-5-/b/0", "hit-6-/b/1", "hit-7-/b/2"}));
        QCOMPARE(rows[5], (HubRow{"hit-5-/b/0", "board 0", "boards", HubAction::openBoard("/b/0"),
                                  false, std::nullopt, std::nullopt}));

        // Text: the title, else the snippet, else the path. Hint: a diary date, else the
        // subtitle, else the group.
        SearchEnvelope fallbacks;
        fallbacks.cards << SearchHit{"cards", "",           std::nullopt,
                                     "/c/x",  std::nullopt, "diary-2026-05-07"}
                        << SearchHit{"cards", "", "sub", "/c/y", "snip", "other"}
                        << SearchHit{"cards", "T", std::nullopt, "/c/z", std::nullopt, "diary-x"};
        const QList<HubRow> shown = searchRows(fallbacks);
        QCOMPARE(shown[0].text, QStringLiteral("/c/x"));
        QCOMPARE(shown[0].hint, std::optional<QString>("7. 5."));
        QCOMPARE(shown[1].text, QStringLiteral("snip"));
        QCOMPARE(shown[1].hint, std::optional<QString>("sub"));
        QCOMPARE(shown[2].hint, std::optional<QString>("cards"));

        QCOMPARE(searchErrorRow(401, QByteArray()),
                 (HubRow{"search-error", "HTTP 401", std::nullopt, std::nullopt, true, std::nullopt,
                         std::nullopt}));
    }

    void taskURLs() {
        QCOMPARE(taskURL(R"({"url":"/boards/t/1"})"), std::optional<QString>("/boards/t/1"));
        QCOMPARE(taskURL(R"({"url":""})"), std::nullopt);
        QCOMPARE(taskURL(R"({"id":3})"), std::nullopt);
        QCOMPARE(taskURL(""), std::nullopt);
    }

    void bodies() {
        QCOMPARE(rememberBody("buy \"milk\""),
                 QByteArray("{\"page\":\"Inbox\",\"text\":\"buy \\\"milk\\\"\"}"));
        QCOMPARE(promoteBody(*PromoteTarget::parse("acme/ops")),
                 QByteArray(R"({"project":"ops","workspace":"acme"})"));
        QCOMPARE(promoteBody(*PromoteTarget::parse("ops")), QByteArray(R"({"project":"ops"})"));
    }

    void eventLines_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("rest");
        using L = QList<QByteArray>;
        QTest::newRow("LF") << L{"data: a\ndata: b\n"} << L{"data: a", "data: b"} << QByteArray();
        QTest::newRow("CRLF") << L{"data: a\r\n\r\n"} << L{"data: a", ""} << QByteArray();
        QTest::newRow("split anywhere")
            << L{"da", "ta: a\r", "\nda", "ta: b"} << L{"data: a"} << QByteArray("data: b");
        // Event streams end lines at CR, LF or CRLF, also when the CR ends one chunk and
        // the LF starts the next.
        QTest::newRow("bare CR") << L{"data: a\rdata: b\r\r"} << L{"data: a", "data: b", ""}
                                 << QByteArray();
        QTest::newRow("CRLF across chunks") << L{"data: a\r", "\ndata: b\r", "\n\r", "\n"}
                                            << L{"data: a", "data: b", ""} << QByteArray();
        QTest::newRow("CR then the next line") << L{"a\r", "b"} << L{"a"} << QByteArray("b");
        QTest::newRow("LF CR is two ends") << L{"a\n\rb\n"} << L{"a", "", "b"} << QByteArray();
    }
    void eventLines() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, rest);
        EventLines buffer;
        QList<QByteArray> got;
        for (const QByteArray& chunk : chunks)
            got += buffer.append(chunk);
        QCOMPARE(got, lines);
        QCOMPARE(buffer.finish().value_or(QByteArray()), rest);
        QVERIFY(!buffer.finish());
        QVERIFY(!buffer.overflowed());
    }

    // A line may be as long as the cap, whether it comes in one chunk or many; one byte
    // more overflows the buffer, which keeps the lines completed before and ignores the
    // rest of the stream until it is cleared.
    void eventLinesOverflow() {
        const qsizetype cap = EventLines::maxLineBytes;
        EventLines buffer;
        QByteArray longest(cap, 'x');
        QList<QByteArray> got = buffer.append(longest.left(cap / 2));
        got += buffer.append(longest.mid(cap / 2) + "\n");
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].size(), cap);
        QVERIFY(!buffer.overflowed());

        got = buffer.append("data: kept\n" + QByteArray(cap, 'y'));
        QCOMPARE(got, QList<QByteArray>{"data: kept"});
        QVERIFY(!buffer.overflowed());
        QVERIFY(buffer.append("y\ndata: after\n").isEmpty());
        QVERIFY(buffer.overflowed());
        QVERIFY(!buffer.finish());

        // An overlong line that ends inside its chunk overflows as well.
        buffer.clear();
        QVERIFY(!buffer.overflowed());
        QVERIFY(buffer.append(QByteArray(cap + 1, 'z') + "\ndata: b\n").isEmpty());
        QVERIFY(buffer.overflowed());
        buffer.clear();
        QCOMPARE(buffer.append("data: c\n"), QList<QByteArray>{"data: c"});
    }
};

QTEST_GUILESS_MAIN(TestHubRequests)
#include "TestHubRequests.moc"
