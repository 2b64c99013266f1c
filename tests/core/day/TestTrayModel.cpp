#include "core/day/TrayModel.h"

#include "core/base/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

#include <limits>

using namespace razu;

using Rows = QList<TrayBoardRow>;
using Increases = QList<MyTurnIncrease>;
using TurnMap = QMap<QString, MyTurn>;
using WorkMap = QMap<QString, TrayPayload::WorkCounts>;
using QuestionMap = QMap<QString, TrayPayload::QuestionCounts>;
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Increases)
Q_DECLARE_METATYPE(TurnMap)

namespace razu {
// Readable failures: QCOMPARE prints rows instead of "<unknown>".
inline char* toString(const TrayBoardRow& row) {
    return qstrdup(QStringLiteral("%1 \"%2\" %3 w%4 q%5 s%6 r%7")
                       .arg(row.kind, row.title, row.url)
                       .arg(row.work)
                       .arg(row.questions)
                       .arg(row.staged)
                       .arg(row.review)
                       .toUtf8()
                       .constData());
}
inline char* toString(const MyTurnIncrease& increase) {
    return qstrdup(QStringLiteral("\"%1\" %2 q%3 r%4")
                       .arg(increase.title, increase.url)
                       .arg(increase.questions)
                       .arg(increase.review)
                       .toUtf8()
                       .constData());
}
} // namespace razu

namespace {

const QString base = QStringLiteral("https://svc.example:8443");
const QString me = QStringLiteral("macbook-pro");

TrayBoardRow board(const QString& title, const QString& url, qint64 work = 0, qint64 questions = 0,
                   qint64 staged = 0, qint64 review = 0) {
    return TrayBoardRow{QStringLiteral("board"), title, url, work, questions, staged, review};
}

TrayBoardRow project(const QString& title) {
    return TrayBoardRow{QStringLiteral("project"), title, base, 0, 0, 0, 0};
}

QString boardURL(const QString& slug) {
    return base + "/boards/" + slug;
}

// A listener JSON object; an empty branch text here means the key is left out.
QString listener(const QString& kind, const QString& scope, const QString& session,
                 const QString& branchJSON = {}) {
    QString text = QStringLiteral(R"({"scopeKind":"%1","scope":"%2","session":"%3")")
                       .arg(kind, scope, session);
    if (!branchJSON.isEmpty()) text += QStringLiteral(R"(,"branch":)") + branchJSON;
    return text + "}";
}

QString boardJSON(const QString& slug, const QString& title) {
    return QStringLiteral(R"({"slug":"%1","title":"%2","url":"%3"})")
        .arg(slug, title, boardURL(slug));
}

QByteArray reply(const QStringList& listeners, const QStringList& boards,
                 const QString& work = QStringLiteral("{}"),
                 const QString& questions = QStringLiteral("{}")) {
    return QStringLiteral(R"({"listeners":[%1],"boards":[%2],"work":%3,"questions":%4})")
        .arg(listeners.join(','), boards.join(','), work, questions)
        .toUtf8();
}

// A reply in which every key holds something, so a test can tell which keys survived.
// (Single-line pieces: moc's scanner stumbles over long raw strings that span lines.)
const QByteArray fullReply =
    R"({"listeners": [)"
    R"({"scopeKind": "board", "scope": "core", "session": "macbook-pro:1", "extra": true},)"
    R"({"scopeKind": "project", "scope": "api", "branch": null, "session": "studio:2"}],)"
    R"("boards": [)"
    R"({"slug": "core", "title": "Core", "url": "https://svc.example:8443/boards/core", "project": "api"},)"
    R"({"slug": "ops", "title": "Ops", "url": "https://svc.example:8443/boards/ops", "project": null}],)"
    R"("work": {"core": {"open": 5, "inReview": 1}, "ops": {"open": 0, "inReview": 0}},)"
    R"("questions": {"core": {"open": 2, "staged": 4}, "ops": {"open": 0, "staged": 0}},)"
    R"("unknown": [1, 2, 3]})";

QByteArray replacing(const QString& key, const QJsonValue& value) {
    QJsonObject object = *parseJsonObject(fullReply);
    object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonValue json(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

} // namespace

class TestTrayModel : public QObject {
    Q_OBJECT
private slots:
    void normalisesHostNames_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded, upper-case .local") << " MacBook-Pro.LOCAL "
                                                   << "macbook-pro";
        QTest::newRow("other domain kept") << "studio.lan"
                                           << "studio.lan";
        QTest::newRow("only the last .local goes") << "box.local.local"
                                                   << "box.local";
        QTest::newRow("tabs") << "\tStudio\t"
                              << "studio";
        QTest::newRow("no-break and em spaces") << "\u00A0Studio\u2003"
                                                << "studio";
        QTest::newRow("line breaks stay") << "studio\n"
                                          << "studio\n";
        QTest::newRow("just .local") << ".local"
                                     << "";
        QTest::newRow("local without a dot") << "mylocal"
                                             << "mylocal";
        QTest::newRow("empty") << ""
                               << "";
    }
    void normalisesHostNames() {
        QFETCH(QString, host);
        QFETCH(QString, expected);
        QCOMPARE(TrayState::normHost(host), expected);
    }

    void decodesAFullReply() {
        const auto payload = TrayPayload::decode(fullReply);
        QVERIFY(payload);
        QCOMPARE(payload->listeners.size(), 2);
        QCOMPARE(payload->listeners[0],
                 (TrayPayload::Listener{"board", "core", std::nullopt, "macbook-pro:1"}));
        QCOMPARE(payload->listeners[1],
                 (TrayPayload::Listener{"project", "api", std::nullopt, "studio:2"}));
        QCOMPARE(payload->boards.size(), 2);
        QCOMPARE(payload->boards[0], (TrayPayload::Board{"core", "Core", boardURL("core"), "api"}));
        QVERIFY(!payload->boards[1].project);
        QCOMPARE(payload->work.value("core"), (TrayPayload::WorkCounts{5, 1}));
        QCOMPARE(payload->questions.value("core"), (TrayPayload::QuestionCounts{2, 4}));
        QCOMPARE(payload->work.size(), 2);
        QCOMPARE(payload->questions.size(), 2);
    }

    // Each top-level key falls back on its own: the columns say which keys still hold
    // their full content after one key was spoiled.
    void eachTopLevelKeyFallsBackOnItsOwn_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("listeners");
        QTest::addColumn<bool>("boards");
        QTest::addColumn<bool>("work");
        QTest::addColumn<bool>("questions");

        QTest::newRow("empty object") << QByteArray("{}") << false << false << false << false;
        QTest::newRow("all null")
            << QByteArray(R"({"listeners":null,"boards":null,"work":null,"questions":null})")
            << false << false << false << false;

        QTest::newRow("listeners not a list")
            << replacing("listeners", json(R"({"a":1})")) << false << true << true << true;
        QTest::newRow("listener without session")
            << replacing("listeners",
                         json(R"([{"scopeKind":"board","scope":"core","session":"macbook-pro:1"},
                                  {"scopeKind":"board","scope":"x"}])"))
            << false << true << true << true;
        QTest::newRow("listener branch a number")
            << replacing(
                   "listeners",
                   json(R"([{"scopeKind":"project","scope":"a","session":"h:1","branch":7}])"))
            << false << true << true << true;
        QTest::newRow("listener element not an object")
            << replacing("listeners", json(R"(["macbook-pro:1"])")) << false << true << true
            << true;
        QTest::newRow("listener scope a number")
            << replacing("listeners", json(R"([{"scopeKind":"board","scope":3,"session":"h:1"}])"))
            << false << true << true << true;

        QTest::newRow("boards an object")
            << replacing("boards", json(R"({"core":{}})")) << true << false << true << true;
        QTest::newRow("board without title")
            << replacing("boards", json(R"([{"slug":"a","url":"u"}])")) << true << false << true
            << true;
        QTest::newRow("board title null")
            << replacing("boards", json(R"([{"slug":"a","title":null,"url":"u"}])")) << true
            << false << true << true;
        QTest::newRow("board project a number")
            << replacing("boards", json(R"([{"slug":"a","title":"A","url":"u","project":1}])"))
            << true << false << true << true;

        QTest::newRow("work a list")
            << replacing("work", json("[]")) << true << true << false << true;
        QTest::newRow("work open as text")
            << replacing("work", json(R"({"core":{"open":"5","inReview":1}})")) << true << true
            << false << true;
        QTest::newRow("work open fractional")
            << replacing("work", json(R"({"core":{"open":1.5,"inReview":1}})")) << true << true
            << false << true;
        QTest::newRow("work entry without inReview")
            << replacing("work", json(R"({"core":{"open":1},"ops":{"open":0,"inReview":0}})"))
            << true << true << false << true;
        QTest::newRow("work entry a number")
            << replacing("work", json(R"({"core":3})")) << true << true << false << true;

        QTest::newRow("questions a text")
            << replacing("questions", json(R"("none")")) << true << true << true << false;
        QTest::newRow("questions entry without staged")
            << replacing("questions", json(R"({"core":{"open":2}})")) << true << true << true
            << false;
        QTest::newRow("questions staged null")
            << replacing("questions", json(R"({"core":{"open":2,"staged":null}})")) << true << true
            << true << false;
    }
    void eachTopLevelKeyFallsBackOnItsOwn() {
        QFETCH(QByteArray, body);
        QFETCH(bool, listeners);
        QFETCH(bool, boards);
        QFETCH(bool, work);
        QFETCH(bool, questions);
        const auto full = TrayPayload::decode(fullReply);
        const auto payload = TrayPayload::decode(body);
        QVERIFY(payload);
        QCOMPARE(payload->listeners, listeners ? full->listeners : QList<TrayPayload::Listener>());
        QCOMPARE(payload->boards, boards ? full->boards : QList<TrayPayload::Board>());
        QCOMPARE(payload->work, work ? full->work : WorkMap());
        QCOMPARE(payload->questions, questions ? full->questions : QuestionMap());
    }

    void refusesAReplyThatIsNoObject_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("list") << QByteArray(R"([{"listeners":[]}])");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray(R"({"listeners":[)");
    }
    void refusesAReplyThatIsNoObject() {
        QFETCH(QByteArray, body);
        QString error;
        QVERIFY(!TrayPayload::decode(body, &error));
        QVERIFY(!error.isEmpty());
    }

    void assemblesTheTray_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Rows>("listening");
        QTest::addColumn<Rows>("recent");

        const QString coreWork = R"({"core":{"open":5,"inReview":1}})";
        const QString coreQuestions = R"({"core":{"open":2,"staged":4}})";

        QTest::newRow("empty object") << QByteArray("{}") << Rows{} << Rows{};

        QTest::newRow("session host spelled differently")
            << reply({listener("board", "core", " MacBook-Pro.local:4711")},
                     {boardJSON("core", "Core")}, coreWork, coreQuestions)
            << Rows{board("Core", boardURL("core"), 5, 2, 4, 1)} << Rows{};
        QTest::newRow("host is the text before the last colon")
            << reply({listener("board", "a", "macbook-pro:x:1"),
                      listener("board", "b", "macbook-pro:1")},
                     {})
            << Rows{board("b", boardURL("b"))} << Rows{};
        QTest::newRow("session without a colon is the host")
            << reply({listener("board", "a", "MacBook-Pro")}, {}) << Rows{board("a", boardURL("a"))}
            << Rows{};
        QTest::newRow("other machines add nothing")
            << reply({listener("board", "core", "studio:1"),
                      listener("project", "api", "studio:2", R"("main")")},
                     {boardJSON("core", "Core")}, coreWork, coreQuestions)
            << Rows{} << Rows{board("Core", boardURL("core"))};

        QTest::newRow("same board twice: one row at the first place")
            << reply({listener("board", "core", "macbook-pro:1"),
                      listener("project", "api", "macbook-pro:2"),
                      listener("board", "core", "macbook-pro:3")},
                     {boardJSON("core", "Core")}, coreWork, coreQuestions)
            << Rows{board("Core", boardURL("core"), 5, 2, 4, 1), project("api (project)")}
            << Rows{};
        QTest::newRow("board of another machine does not block this one's")
            << reply({listener("board", "core", "studio:1"),
                      listener("board", "core", "macbook-pro:1")},
                     {boardJSON("core", "Core")})
            << Rows{board("Core", boardURL("core"))} << Rows{};
        QTest::newRow("unknown board: slug title, built address, its counts")
            << reply({listener("board", "core", "macbook-pro:1")}, {}, coreWork, coreQuestions)
            << Rows{board("core", boardURL("core"), 5, 2, 4, 1)} << Rows{};
        QTest::newRow("address as the service gives it")
            << reply({listener("board", "core", "macbook-pro:1")},
                     {R"({"slug":"core","title":"Core","url":"/w/team/boards/core"})"})
            << Rows{board("Core", "/w/team/boards/core")} << Rows{};
        QTest::newRow("board without counts")
            << reply({listener("board", "ops", "macbook-pro:1")}, {}, coreWork, coreQuestions)
            << Rows{board("ops", boardURL("ops"))} << Rows{};
        QTest::newRow("work without questions")
            << reply({listener("board", "core", "macbook-pro:1")}, {}, coreWork)
            << Rows{board("core", boardURL("core"), 5, 0, 0, 1)} << Rows{};
        QTest::newRow("empty board scope skipped")
            << reply({listener("board", "", "macbook-pro:1")}, {}) << Rows{} << Rows{};
        QTest::newRow("scope kinds are exact") << reply({listener("Board", "core", "macbook-pro:1"),
                                                         listener("team", "core", "macbook-pro:1")},
                                                        {})
                                               << Rows{} << Rows{};

        QTest::newRow("projects: branch, none, empty, null; no de-duplication")
            << reply({listener("project", "api", "macbook-pro:1", R"("main")"),
                      listener("project", "api", "macbook-pro:2"),
                      listener("project", "api", "macbook-pro:3", R"("")"),
                      listener("project", "", "macbook-pro:4", "null")},
                     {}, R"({"api":{"open":9,"inReview":9}})")
            << Rows{project("api \u00B7 main"), project("api (project)"), project("api (project)"),
                    project(" (project)")}
            << Rows{};

        QTest::newRow("empty title shows the slug; empty slug never listed")
            << reply({}, {boardJSON("a", ""), R"({"slug":"","title":"Nameless","url":"u"})",
                          boardJSON("b", "B")})
            << Rows{} << Rows{board("a", boardURL("a")), board("B", boardURL("b"))};
        QTest::newRow("listened board left out of recent; first four of the rest")
            << reply({listener("board", "b", "macbook-pro:1")},
                     {boardJSON("a", "A"), boardJSON("b", "B"), boardJSON("c", "C"),
                      boardJSON("d", "D"), boardJSON("e", "E"), boardJSON("f", "F"),
                      boardJSON("g", "G")},
                     R"({"a":{"open":3,"inReview":3}})")
            << Rows{board("B", boardURL("b"))}
            << Rows{board("A", boardURL("a")), board("C", boardURL("c")), board("D", boardURL("d")),
                    board("E", boardURL("e"))};
        QTest::newRow("a board at the origin is taken by a project row")
            << reply({listener("project", "api", "macbook-pro:1")},
                     {QStringLiteral(R"({"slug":"home","title":"Home","url":"%1"})").arg(base),
                      boardJSON("a", "A")})
            << Rows{project("api (project)")} << Rows{board("A", boardURL("a"))};
        QTest::newRow("repeated slug: later title, first place, listed once")
            << reply({listener("board", "a", "macbook-pro:1")},
                     {boardJSON("a", "Old"), boardJSON("b", "Old B"), boardJSON("c", "C"),
                      boardJSON("b", "New B"), boardJSON("a", "New A")})
            << Rows{board("New A", boardURL("a"))}
            << Rows{board("New B", boardURL("b")), board("C", boardURL("c"))};

        QTest::newRow("one malformed listener: no listening, boards still recent")
            << reply({listener("board", "a", "macbook-pro:1"),
                      R"({"scopeKind":"board","scope":"b"})"},
                     {boardJSON("a", "A"), boardJSON("b", "B")})
            << Rows{} << Rows{board("A", boardURL("a")), board("B", boardURL("b"))};
        QTest::newRow("malformed boards: listening rows keep their counts")
            << reply({listener("board", "core", "macbook-pro:1")},
                     {boardJSON("core", "Core"), R"({"slug":"x"})"}, coreWork, coreQuestions)
            << Rows{board("core", boardURL("core"), 5, 2, 4, 1)} << Rows{};
    }
    void assemblesTheTray() {
        QFETCH(QByteArray, body);
        QFETCH(Rows, listening);
        QFETCH(Rows, recent);
        const auto payload = TrayPayload::decode(body);
        QVERIFY(payload);
        const TrayState state = TrayState::assemble(base, me, *payload);
        QCOMPARE(state.listening, listening);
        QCOMPARE(state.recent, recent);
    }

    void meIsComparedUnchanged() {
        // The caller normalises its own name once; an unnormalised one matches nothing.
        const auto payload =
            TrayPayload::decode(reply({listener("board", "a", "MacBook-Pro.local:1")}, {}));
        QVERIFY(TrayState::assemble(base, "MacBook-Pro.local", *payload).listening.isEmpty());
        QCOMPARE(TrayState::assemble(base, me, *payload).listening.size(), 1);
    }

    void countsWhatWaitsOnTheUser() {
        const TrayState empty;
        QCOMPARE(empty.myTurn(), qint64(0));
        QVERIFY(empty.myTurnByURL().isEmpty());

        // A board at the origin shares its URL with every project row: its counts stay.
        const TrayState state{{board("Home", base, 7, 2, 5, 1), project("api (project)"),
                               board("A", boardURL("a"), 9, 0, 3, 4),
                               board("B", boardURL("b"), 1, 6, 0, 0)},
                              {board("R", boardURL("r"), 0, 50, 0, 50)}};
        QCOMPARE(state.myTurn(), qint64(2 + 1 + 4 + 6));
        const TurnMap expected{
            {base, MyTurn{2, 1}}, {boardURL("a"), MyTurn{0, 4}}, {boardURL("b"), MyTurn{6, 0}}};
        QCOMPARE(state.myTurnByURL(), expected);

        const TrayState first{{project("x (project)"), board("Home", base, 0, 3, 0, 3)}, {}};
        QCOMPARE(first.myTurnByURL(), (TurnMap{{base, MyTurn{0, 0}}}));
        QCOMPARE(first.myTurn(), qint64(6));
    }

    void myTurnSaturatesInsteadOfWrapping() {
        const qint64 max = std::numeric_limits<qint64>::max();
        const TrayState state{{board("A", "a", 0, max, 0, 1), board("B", "b", 0, 1, 0, 0)}, {}};
        QCOMPARE(state.myTurn(), max);
    }

    void findsIncreases_data() {
        QTest::addColumn<TurnMap>("prev");
        QTest::addColumn<Rows>("cur");
        QTest::addColumn<Increases>("expected");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();

        QTest::newRow("nothing before: every row with counts, in order")
            << TurnMap{}
            << Rows{board("A", "a", 9, 0, 7, 0), board("B", "b", 0, 2, 0, 1),
                    project("api (project)"), board("C", "c", 0, 0, 0, 3)}
            << Increases{{"B", "b", 2, 1}, {"C", "c", 0, 3}};
        QTest::newRow("questions fell, review rose")
            << TurnMap{{"a", {3, 0}}} << Rows{board("A", "a", 0, 1, 0, 2)}
            << Increases{{"A", "a", 0, 2}};
        QTest::newRow("only fell")
            << TurnMap{{"a", {3, 2}}} << Rows{board("A", "a", 0, 1, 0, 0)} << Increases{};
        QTest::newRow("unchanged")
            << TurnMap{{"a", {3, 2}}} << Rows{board("A", "a", 0, 3, 0, 2)} << Increases{};
        QTest::newRow("rise by one")
            << TurnMap{{"a", {3, 2}}, {"b", {1, 1}}}
            << Rows{board("A", "a", 0, 4, 0, 2), board("B", "b", 0, 1, 0, 1)}
            << Increases{{"A", "a", 1, 0}};
        QTest::newRow("new board among known ones")
            << TurnMap{{"a", {1, 1}}}
            << Rows{board("N", "n", 0, 1, 0, 0), board("A", "a", 0, 1, 0, 1)}
            << Increases{{"N", "n", 1, 0}};
        QTest::newRow("rows sharing a URL each compare with it")
            << TurnMap{{"a", {1, 0}}}
            << Rows{board("A", "a", 0, 2, 0, 0), board("A2", "a", 0, 3, 0, 0)}
            << Increases{{"A", "a", 1, 0}, {"A2", "a", 2, 0}};
        QTest::newRow("extreme counts saturate")
            << TurnMap{{"a", {min, max}}} << Rows{board("A", "a", 0, max, 0, min)}
            << Increases{{"A", "a", max, 0}};
    }
    void findsIncreases() {
        QFETCH(TurnMap, prev);
        QFETCH(Rows, cur);
        QFETCH(Increases, expected);
        QCOMPARE(TrayState::myTurnIncreases(prev, cur), expected);
    }

    void writesTheNotification_data() {
        QTest::addColumn<qint64>("questions");
        QTest::addColumn<qint64>("review");
        QTest::addColumn<QString>("body");
        QTest::newRow("both") << qint64(3) << qint64(2)
                              << "Your turn \u2014 3 questions \u00B7 2 to review";
        QTest::newRow("one question") << qint64(1) << qint64(0) << "Your turn \u2014 1 question";
        QTest::newRow("review only") << qint64(0) << qint64(2) << "Your turn \u2014 2 to review";
        QTest::newRow("one of each")
            << qint64(1) << qint64(1) << "Your turn \u2014 1 question \u00B7 1 to review";
        QTest::newRow("many") << qint64(12000) << qint64(0) << "Your turn \u2014 12000 questions";
    }
    void writesTheNotification() {
        QFETCH(qint64, questions);
        QFETCH(qint64, review);
        QFETCH(QString, body);
        const MyTurnIncrease increase{"Core \u00B7 main", "u", questions, review};
        QCOMPARE(increase.notificationTitle(), QStringLiteral("Core \u00B7 main"));
        QCOMPARE(increase.notificationBody(), body);
    }

    // Two refreshes as the hub store runs them: the second reply's rise is reported once,
    // a board that went quiet is not.
    void reportsTheRiseBetweenTwoReplies() {
        const QStringList listeners{listener("board", "core", "macbook-pro:1"),
                                    listener("board", "ops", "macbook-pro:2")};
        const QStringList boards{boardJSON("core", "Core"), boardJSON("ops", "Ops")};
        const auto first = TrayPayload::decode(
            reply(listeners, boards, "{}",
                  R"({"core":{"open":1,"staged":0},"ops":{"open":2,"staged":0}})"));
        const auto second = TrayPayload::decode(
            reply(listeners, boards, "{}",
                  R"({"core":{"open":2,"staged":0},"ops":{"open":0,"staged":0}})"));
        QVERIFY(first && second);
        const TrayState before = TrayState::assemble(base, me, *first);
        const TrayState after = TrayState::assemble(base, me, *second);
        QCOMPARE(before.myTurn(), qint64(3));
        const Increases increases =
            TrayState::myTurnIncreases(before.myTurnByURL(), after.listening);
        QCOMPARE(increases, (Increases{{"Core", boardURL("core"), 1, 0}}));
        QCOMPARE(increases[0].notificationBody(), QStringLiteral("Your turn \u2014 1 question"));
    }
};

QTEST_APPLESS_MAIN(TestTrayModel)
#include "TestTrayModel.moc"
