#include "core/day/HubSections.h"
#include "core/rewind/RewindGate.h"

#include "../hub/HubTestData.h"

#include <QTest>

using namespace razu;
using namespace razu::test::hub;
using namespace razu::HubViewModel;

using Inputs = SectionInputs;
Q_DECLARE_METATYPE(Inputs)
Q_DECLARE_METATYPE(std::optional<HubAction>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(DiaryStatus)
Q_DECLARE_METATYPE(DayCell)

namespace {

const QDateTime now = QDateTime(QDate(2026, 5, 28), QTime(12, 0), Qt::UTC);

// "id(row,row) id(row)": the shape of a list of sections.
QString outline(const QList<HubSection>& sections) {
    QStringList parts;
    for (const HubSection& section : sections) {
        QStringList rows;
        for (const HubRow& row : section.rows)
            rows << row.id;
        parts << section.id + QLatin1Char('(') + rows.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return parts.join(QLatin1Char(' '));
}

DiaryStatus diary(bool exists = true, const QString& tavi = QStringLiteral("idle"),
                  qint64 cards = 2) {
    return *DiaryStatus::fromJson(diaryJSON(exists, tavi, static_cast<int>(cards)));
}

TodayEntry entry(const QString& id, const QString& kind, const QDateTime& created,
                 const QString& caption = QString()) {
    TodayEntry e;
    e.id = id;
    e.kind = kind;
    e.createdAt = created;
    e.caption = caption;
    return e;
}

DayCell cell(const QString& key, const QDateTime& date, qint64 cards = 3,
             std::optional<QString> url = QStringLiteral("/boards/x"), QList<QUrl> faces = {}) {
    return DayCell{key, date, cards, std::move(faces), std::move(url)};
}

TrayState tray() {
    TrayState state;
    state.listening << TrayBoardRow{"board", "Core", "https://svc.example/boards/core", 5, 2, 0, 1};
    state.recent << TrayBoardRow{"board", "Ops", "https://svc.example/boards/ops"};
    return state;
}

Inputs base() {
    Inputs in;
    in.signedIn = true;
    in.statusLine = QStringLiteral("Signed in (keyring)");
    in.hints = hints();
    in.now = now;
    in.calendar = QTimeZone::utc();
    return in;
}

const QString kCapture = QStringLiteral("capture(area,screen,clipboard,voice,meeting)");

} // namespace

class TestHubSections : public QObject {
    Q_OBJECT
private slots:
    void assembly_data() {
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<QString>("expected");

        // What a signed-in user with a busy day has; the rows below take parts away.
        Inputs busy = base();
        busy.diary = diary(true, "working");
        busy.diary->lastEntry = QStringLiteral("2026-05-28T11:00:00Z");
        busy.rewind = RewindRowInput(true, RewindGate::Verdict::sample(), false, 3, 0, 0);
        busy.entries = QList<TodayEntry>{
            entry("1", "note", now.addSecs(-3600), "call back"),
            entry("2", "meeting", now.addSecs(-600), "standup"),
        };
        busy.days = {cell("2026-05-27", QDateTime(QDate(2026, 5, 27), QTime(0, 0), Qt::UTC))};
        busy.tray = tray();
        busy.outbox = snapshot(1, 0);

        QTest::newRow("busy day with listening and recent boards")
            << busy
            << "dnes(board,tavi,last-entry) rewind(rewind-state) timeline(entry-2,entry-1) "
               "days(day-2026-05-27) activity(summary,item-s0) "
               "listening(listen-https://svc.example/boards/core) "
               "recent(recent-https://svc.example/boards/ops) " +
                   kCapture;

        Inputs signedOut = busy;
        signedOut.signedIn = false;
        QTest::newRow("signed out: no Rewind, timeline or days")
            << signedOut
            << "dnes(signed-out) activity(summary,item-s0) "
               "listening(listen-https://svc.example/boards/core) "
               "recent(recent-https://svc.example/boards/ops) " +
                   kCapture;

        Inputs signedOutCommand = base();
        signedOutCommand.signedIn = false;
        signedOutCommand.paletteText = QStringLiteral("/");
        QTest::newRow("signed out with a slash: every command")
            << signedOutCommand
            << "dnes(signed-out) commands(cmd-razu-area,cmd-razu-screen,cmd-clipboard,cmd-voice,"
               "cmd-record,cmd-stop,cmd-pause,cmd-resume,cmd-promote,cmd-open-board,cmd-rewind,"
               "cmd-forget,cmd-summarize,cmd-remember,cmd-yesterday,cmd-settings) " +
                   kCapture;

        Inputs expired = busy;
        expired.sessionExpired = true;
        expired.outbox = {};
        expired.tray.reset();
        QTest::newRow("session expired, reachable")
            << expired << "dnes(session-expired) " + kCapture;

        Inputs expiredUnreachable = expired;
        expiredUnreachable.unreachable = true;
        QTest::newRow("session expired and unreachable: the day stays, its lists do not")
            << expiredUnreachable << "dnes(unreachable,board,tavi,last-entry) " + kCapture;

        Inputs unreachable = busy;
        unreachable.unreachable = true;
        unreachable.outbox = {};
        unreachable.tray.reset();
        QTest::newRow("unreachable with a known day")
            << unreachable
            << "dnes(unreachable,board,tavi,last-entry) rewind(rewind-state) "
               "timeline(entry-2,entry-1) days(day-2026-05-27) " +
                   kCapture;

        Inputs notFetched = base();
        notFetched.rewind = busy.rewind;
        QTest::newRow("signed in, diary not fetched yet: no first section")
            << notFetched << "rewind(rewind-state) " + kCapture;

        Inputs empty = base();
        empty.diary = diary(false);
        empty.entries = QList<TodayEntry>{};
        QTest::newRow("empty day") << empty << "dnes(no-snaps) timeline(no-entries) " + kCapture;

        Inputs command = busy;
        command.paletteText = QStringLiteral("/rec  later");
        QTest::newRow("a typed command replaces the timeline and days")
            << command
            << "dnes(board,tavi,last-entry) rewind(rewind-state) commands(cmd-record) "
               "activity(summary,item-s0) listening(listen-https://svc.example/boards/core) "
               "recent(recent-https://svc.example/boards/ops) " +
                   kCapture;

        Inputs noCommand = base();
        noCommand.paletteText = QStringLiteral("/zzz");
        noCommand.entries = QList<TodayEntry>{};
        QTest::newRow("a command that matches nothing")
            << noCommand << "commands(no-command) " + kCapture;

        Inputs note = busy;
        note.paletteText = QStringLiteral("just a note");
        note.outbox = {};
        note.tray.reset();
        QTest::newRow("a note in the palette changes nothing")
            << note
            << "dnes(board,tavi,last-entry) rewind(rewind-state) timeline(entry-2,entry-1) "
               "days(day-2026-05-27) " +
                   kCapture;
    }
    void assembly() {
        QFETCH(Inputs, inputs);
        QFETCH(QString, expected);
        QCOMPARE(outline(sections(inputs)), expected);
    }

    void firstSectionRows_data() {
        QTest::addColumn<DiaryStatus>("status");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("hint");

        QTest::newRow("one card") << diary(true, "idle", 1) << "board"
                                  << "Thursday" << std::optional<QString>("1 card");
        QTest::newRow("no cards") << diary(true, "idle", 0) << "board"
                                  << "Thursday" << std::optional<QString>("0 cards");
        QTest::newRow("assistant state differs in case") << diary(true, "Idle") << "tavi"
                                                         << "tavi Idle" << std::optional<QString>();
        QTest::newRow("assistant state empty") << diary(true, "") << "tavi"
                                               << "tavi " << std::optional<QString>();
        DiaryStatus reviewed = diary(true, "reviewing");
        reviewed.reviewNote = QStringLiteral("2 cards need you");
        QTest::newRow("review note")
            << reviewed << "tavi"
            << "tavi reviewing \u2014 2 cards need you" << std::optional<QString>();
        DiaryStatus fresh = diary();
        fresh.lastEntry = QStringLiteral("2026-05-28T11:59:57Z");
        QTest::newRow("last entry seconds ago") << fresh << "last-entry"
                                                << "last entry now ago" << std::optional<QString>();
        DiaryStatus older = diary();
        older.lastEntry = QStringLiteral("2026-05-28T09:00:00Z");
        QTest::newRow("last entry hours ago") << older << "last-entry"
                                              << "last entry 3h ago" << std::optional<QString>();
        QTest::newRow("no board yet") << diary(false) << "no-snaps"
                                      << "no snaps yet" << std::optional<QString>(hints().area);
    }
    void firstSectionRows() {
        QFETCH(DiaryStatus, status);
        QFETCH(QString, row);
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, hint);
        const auto section = dnesSection(true, QString(), status, false, false, hints(), now);
        QVERIFY(section);
        const auto found = findRow({*section}, row);
        QVERIFY(found);
        QCOMPARE(found->text, text);
        QCOMPARE(found->hint, hint);
        QVERIFY(!found->face && !found->trail);
    }

    void firstSectionDetails() {
        // A last entry written with a fraction of a second is not read.
        DiaryStatus status = diary(true, "idle");
        status.lastEntry = QStringLiteral("2026-05-28T11:00:00.5Z");
        auto section = dnesSection(true, QString(), status, false, false, hints(), now);
        QCOMPARE(outline({*section}), QStringLiteral("dnes(board)"));
        QCOMPARE(section->rows[0].action, HubAction::openBoard(status.url));
        QVERIFY(!section->rows[0].dim);

        section = dnesSection(false, "Not signed in", status, true, true, hints(), now);
        QCOMPARE(section->rows, (QList<HubRow>{{"signed-out", "Not signed in", "sign in",
                                                HubAction::openSettings(SettingsTab::account), true,
                                                std::nullopt, std::nullopt}}));
        section = dnesSection(true, "x", status, false, true, hints(), now);
        QCOMPARE(section->rows,
                 (QList<HubRow>{{"session-expired", "session expired \u2014 sign in", "sign in",
                                 HubAction::openSettings(SettingsTab::account), true, std::nullopt,
                                 std::nullopt}}));
        section = dnesSection(true, "x", std::nullopt, true, false, hints(), now);
        QCOMPARE(section->rows,
                 (QList<HubRow>{{"unreachable", "brisquel unreachable \u2014 retrying quietly",
                                 std::nullopt, std::nullopt, true, std::nullopt, std::nullopt}}));
        QVERIFY(!dnesSection(true, "x", std::nullopt, false, false, hints(), now));
    }

    void commandRows_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("withDiary");
        QTest::addColumn<std::optional<HubAction>>("action");
        QTest::addColumn<QString>("hint");
        const DiaryStatus status = diary(false);
        using A = std::optional<HubAction>;
        QTest::newRow("area") << "razu-area" << true << A(HubAction::captureArea()) << hints().area;
        QTest::newRow("screen") << "razu-screen" << true << A(HubAction::captureScreen())
                                << hints().screen;
        QTest::newRow("clipboard")
            << "clipboard" << true << A(HubAction::captureClipboard()) << hints().clipboard;
        QTest::newRow("settings") << "settings" << true << A(HubAction::openSettings())
                                  << "open Settings";
        QTest::newRow("open board, no board yet")
            << "open-board" << true << A(HubAction::openBoard(status.url))
            << "today's board in the browser";
        QTest::newRow("open board, no diary")
            << "open-board" << false << A() << "today's board in the browser";
        QTest::newRow("record") << "record" << true << A(HubAction::meeting(MeetingVerb::record))
                                << "record a meeting \u2014 mic + system audio";
        QTest::newRow("stop") << "stop" << true << A(HubAction::meeting(MeetingVerb::stop))
                              << "stop the meeting recording";
        QTest::newRow("voice runs in the store")
            << "voice" << true << A() << "hold " + hints().voice;
        for (const char* id : {"pause", "resume", "promote", "rewind", "forget", "summarize",
                               "remember", "yesterday"})
            QTest::newRow(id) << QString(id) << true << A() << QString();
    }
    void commandRows() {
        QFETCH(QString, id);
        QFETCH(bool, withDiary);
        QFETCH(std::optional<HubAction>, action);
        QFETCH(QString, hint);
        const HubSection section = commandsSection(
            QString(), withDiary ? std::optional(diary(false)) : std::nullopt, hints());
        QCOMPARE(section.id, QStringLiteral("commands"));
        QCOMPARE(section.title, QStringLiteral("COMMANDS"));
        const auto row = findRow({section}, "cmd-" + id);
        QVERIFY(row);
        QCOMPARE(row->action, action);
        if (!hint.isEmpty()) QCOMPARE(row->hint, std::optional<QString>(hint));
        QVERIFY(!row->dim && !row->face && !row->trail);
    }

    void noSuchCommand() {
        const HubSection section = commandsSection("nothing", std::nullopt, hints());
        QCOMPARE(section.rows, (QList<HubRow>{{"no-command", "no such command", std::nullopt,
                                               std::nullopt, true, std::nullopt, std::nullopt}}));
        // Names are matched as typed after a slash, in table order.
        QCOMPARE(outline({commandsSection("/RE", std::nullopt, hints())}),
                 QStringLiteral("commands(cmd-record,cmd-resume,cmd-rewind,cmd-remember)"));
    }

    void captureRows() {
        CaptureHints h = hints();
        HubSection section = captureSection(h);
        QCOMPARE(section.rows[3], (HubRow{"voice", "voice \u2014 download model in Settings",
                                          h.voice, HubAction::openSettings(SettingsTab::voice),
                                          true, std::nullopt, std::nullopt}));
        QCOMPARE(section.rows[4].hint, std::nullopt);
        QCOMPARE(section.rows[4].action, HubAction::meeting(MeetingVerb::record));
        h.voiceReady = true;
        h.meeting = QStringLiteral("\u2325\u21e7R");
        section = captureSection(h);
        QCOMPARE(section.rows[3], (HubRow{"voice", "voice note", "hold " + h.voice, std::nullopt,
                                          false, std::nullopt, std::nullopt}));
        QCOMPARE(section.rows[4].hint, h.meeting);
        QCOMPARE(section.rows[0], (HubRow{"area", "razu area", h.area, HubAction::captureArea(),
                                          false, std::nullopt, std::nullopt}));
    }

    void captureRowsWhereNoChordFires() {
        // Every label empty: the rows keep their actions but show no chord, and a last line
        // says what to do instead; the palette's commands show none either.
        CaptureHints h;
        h.voiceReady = true;
        h.desktopLimit = QStringLiteral("no hot keys here");
        const HubSection section = captureSection(h);
        QCOMPARE(section.rows.size(), 6);
        for (int i = 0; i < 5; ++i)
            QVERIFY2(!section.rows[i].hint, qPrintable(section.rows[i].id));
        QCOMPARE(section.rows[0].action, std::optional(HubAction::captureArea()));
        QCOMPARE(section.rows[5], (HubRow{"desktop-limit", "no hot keys here", std::nullopt,
                                          std::nullopt, true, std::nullopt, std::nullopt}));
        QCOMPARE(commandsSection("/voice", std::nullopt, h).rows[0].hint,
                 std::optional<QString>(QStringLiteral("hold to talk")));
        QCOMPARE(commandsSection("/razu-area", std::nullopt, h).rows[0].hint,
                 std::optional<QString>(QStringLiteral("pick a region of the screen")));
    }

    void noAreaOrScreenSnapsOnThisDesktop() {
        // A desktop that takes no screenshots for the program: no area or screen row, command
        // or pointer to them, and a line in their place saying why.
        CaptureHints h = hints();
        h.snapsLimit = QStringLiteral("no area or screen snaps here");
        const HubSection section = captureSection(h);
        QCOMPARE(section.rows[0],
                 (HubRow{"snaps-limit", "no area or screen snaps here", std::nullopt, std::nullopt,
                         true, std::nullopt, std::nullopt}));
        QCOMPARE(section.rows[1].id, QStringLiteral("clipboard"));
        QVERIFY(!findRow({section}, "area") && !findRow({section}, "screen"));
        QCOMPARE(commandsSection("/razu", std::nullopt, h).rows[0].id,
                 QStringLiteral("no-command"));
        QCOMPARE(commandsSection("", std::nullopt, h).rows[0].id, QStringLiteral("cmd-clipboard"));

        const auto first = dnesSection(true, QString(), diary(false), false, false, h, now);
        const auto empty = findRow({*first}, "no-snaps");
        QVERIFY(empty);
        QVERIFY(!empty->hint && !empty->action);
    }

    void statusItem_data() {
        QTest::addColumn<qint64>("buffered");
        QTest::addColumn<qint64>("myTurn");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("attention");
        QTest::newRow("nothing") << qint64(0) << qint64(0) << "\u2726" << false;
        QTest::newRow("my turn only") << qint64(0) << qint64(3) << "\u2726 \u2022" << true;
        QTest::newRow("snaps and my turn") << qint64(2) << qint64(3) << "\u2726 2" << true;
        QTest::newRow("negative counts") << qint64(-1) << qint64(-1) << "\u2726" << false;
    }
    void statusItem() {
        QFETCH(qint64, buffered);
        QFETCH(qint64, myTurn);
        QFETCH(QString, title);
        QFETCH(bool, attention);
        QCOMPARE(statusItemTitle(buffered, myTurn), title);
        QCOMPARE(statusItemState(buffered, myTurn) == StatusItemState::attention, attention);
    }

    void timeline() {
        QVERIFY(!timelineSection(std::nullopt, {}, QTimeZone::utc()));
        QCOMPARE(timelineSection(QList<TodayEntry>{}, {}, QTimeZone::utc())->rows,
                 (QList<HubRow>{{"no-entries", "no entries yet", std::nullopt, std::nullopt, true,
                                 std::nullopt, std::nullopt}}));

        const QDateTime nine(QDate(2026, 5, 28), QTime(9, 0), Qt::UTC);
        TodayEntry todo = entry("t", "todo", nine);
        todo.todo = {{"milk", true}, {"eggs", false}, {"bread", false}};
        TodayEntry photo = entry("p", "media", nine, "whiteboard");
        photo.face = QUrl("/faces/p.png");
        TodayEntry promotedHere = entry("m1", "meeting", nine.addSecs(60), "standup");
        TodayEntry filed = entry("m2", "meeting", nine.addSecs(120), "retro");
        filed.promotedTask = TodayEntry::PromotedTask{"/boards/tasks/9"};
        TodayEntry waiting = entry("m3", "meeting", nine.addSecs(-60));
        TodayEntry emptyTodo = entry("t2", "todo", nine.addSecs(-120));
        const QMap<QString, QString> promoted{{"m1", "/boards/tasks/1"}, {"m2", "/elsewhere"}};

        const auto section =
            timelineSection(QList<TodayEntry>{todo, photo, promotedHere, filed, waiting, emptyTodo},
                            promoted, QTimeZone(7200));
        // Newest first; the two at 09:00 keep their order.
        QCOMPARE(outline({*section}),
                 QStringLiteral("timeline(entry-m2,entry-m1,entry-t,entry-p,entry-m3,entry-t2)"));
        const auto& rows = section->rows;
        QCOMPARE(rows[0], (HubRow{"entry-m2", filed.glyph() + " retro", "11:02",
                                  HubAction::openBoard("/boards/tasks/9"), false, std::nullopt,
                                  "\u2192 task"}));
        QCOMPARE(rows[1].action, HubAction::openBoard("/boards/tasks/1"));
        QCOMPARE(rows[2].text, todo.glyph() + " todo \u00b7 1/3");
        QVERIFY(!rows[2].action && !rows[2].trail);
        QCOMPARE(rows[3].text, photo.glyph() + " whiteboard");
        QCOMPARE(rows[3].face, photo.face);
        QCOMPARE(rows[4].action, HubAction::promote("m3"));
        QCOMPARE(rows[4].trail, std::optional<QString>("promote"));
        QCOMPARE(rows[4].text, waiting.glyph() + QLatin1Char(' ') + waiting.meetingLine());
        QCOMPARE(rows[5].text, emptyTodo.glyph() + " todo");
    }

    void latest() {
        const QDateTime t(QDate(2026, 5, 28), QTime(9, 0), Qt::UTC);
        QVERIFY(!latestMeeting(std::nullopt));
        QVERIFY(!latestMeeting(QList<TodayEntry>{entry("n", "note", t)}));
        const QList<TodayEntry> list{entry("a", "meeting", t), entry("b", "Meeting", t.addSecs(9)),
                                     entry("c", "meeting", t),
                                     entry("d", "meeting", t.addSecs(-5))};
        QCOMPARE(latestMeeting(list)->id, QStringLiteral("a"));
    }

    void days_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QList<DayCell>>("cells");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("texts");

        // Thursday 28 May 2026, in a zone two hours east: 00:30 there is 22:30 UTC before.
        const QTimeZone zone(7200);
        const auto day = [&](int d) { return QDateTime(QDate(2026, 5, d), QTime(0, 0), zone); };
        const QDateTime halfPastMidnight(QDate(2026, 5, 28), QTime(0, 30), zone);
        QTest::newRow("the window: today and four days ago are left out")
            << halfPastMidnight
            << QList<DayCell>{cell("24", day(24)), cell("25", day(25)), cell("28", day(28)),
                              cell("27", day(27))}
            << "days(day-27,day-25)" << QStringList{"yesterday", "monday"};
        QTest::newRow("four in the window are cut to three")
            << halfPastMidnight
            << QList<DayCell>{cell("25", day(25)), cell("26", day(26)), cell("27", day(27)),
                              cell("27b", day(27))}
            << "days(day-27,day-27b,day-26)" << QStringList{"yesterday", "yesterday", "tuesday"};
        QTest::newRow("none in the window")
            << halfPastMidnight << QList<DayCell>{cell("20", day(20))} << "" << QStringList{};
    }
    void days() {
        QFETCH(QDateTime, now);
        QFETCH(QList<DayCell>, cells);
        QFETCH(QString, expected);
        QFETCH(QStringList, texts);
        QLocale::setDefault(QLocale(QLocale::English));
        const auto section = daysSection(cells, now, QTimeZone(7200));
        QCOMPARE(section ? outline({*section}) : QString(), expected);
        QStringList shown;
        if (section)
            for (const HubRow& row : section->rows)
                shown << row.text;
        QCOMPARE(shown, texts);
    }

    void dayRows() {
        const QDateTime yesterday(QDate(2026, 5, 27), QTime(0, 0), Qt::UTC);
        const QList<DayCell> cells{
            cell("a", yesterday, 1, std::nullopt, {QUrl("/f/1.png"), QUrl("/f/2.png")}),
            cell("b", yesterday.addDays(-1), 0)};
        const auto section = daysSection(cells, now, QTimeZone::utc());
        QCOMPARE(section->rows[0], (HubRow{"day-a", "yesterday", "1 card", std::nullopt, false,
                                           QUrl("/f/1.png"), std::nullopt}));
        QCOMPARE(section->rows[1].hint, std::optional<QString>("0 cards"));
        QCOMPARE(section->rows[1].action, HubAction::openBoard("/boards/x"));
        QVERIFY(!section->rows[1].face);
    }

    void activity() {
        QVERIFY(!activitySection(snapshot(0, 3), now));
        auto section = activitySection(snapshot(1, 3), now);
        QCOMPARE(section->rows[0],
                 (HubRow{"summary", "1 buffered \u00b7 2 KB", "retry now", HubAction::retryOutbox(),
                         false, std::nullopt, std::nullopt}));
        QCOMPARE(section->rows[1].id, QStringLiteral("item-s0"));
        QCOMPARE(section->rows[1].hint, std::optional<QString>("sending"));
        QVERIFY(section->rows[1].dim && !section->rows[1].action);
        section = activitySection(snapshot(0, 2, QString(100, QLatin1Char('x'))), now);
        QCOMPARE(outline({*section}), QStringLiteral("activity(last-error)"));
        QCOMPARE(section->rows[0].text, QString(80, QLatin1Char('x')));
        section = activitySection(snapshot(0, 0, QString()), now);
        QCOMPARE(outline({*section}), QStringLiteral("activity(last-error)"));
    }

    void boards_data() {
        QTest::addColumn<qint64>("work");
        QTest::addColumn<qint64>("questions");
        QTest::addColumn<qint64>("review");
        QTest::addColumn<std::optional<QString>>("hint");
        QTest::newRow("waiting on the user")
            << qint64(5) << qint64(2) << qint64(1) << std::optional<QString>("\u25cf 3");
        QTest::newRow("open work only")
            << qint64(5) << qint64(0) << qint64(0) << std::optional<QString>("5 open");
        QTest::newRow("nothing") << qint64(0) << qint64(0) << qint64(0) << std::optional<QString>();
    }
    void boards() {
        QFETCH(qint64, work);
        QFETCH(qint64, questions);
        QFETCH(qint64, review);
        QFETCH(std::optional<QString>, hint);
        TrayState state;
        state.listening << TrayBoardRow{"board", "Core", "u1", work, questions, 9, review}
                        << TrayBoardRow{"project", "api \u00b7 main", "u2"};
        const auto section = listeningSection(state);
        QCOMPARE(section->rows[0],
                 (HubRow{"listen-u1", "\u2317 Core", hint, HubAction::openBoard("u1"), false,
                         std::nullopt, std::nullopt}));
        QCOMPARE(section->rows[1].text, QStringLiteral("\u2237 api \u00b7 main"));
    }

    void listeningAndRecentNeedRows() {
        QVERIFY(!listeningSection(std::nullopt));
        QVERIFY(!recentSection(std::nullopt));
        QVERIFY(!listeningSection(TrayState{}));
        QVERIFY(!recentSection(TrayState{}));
        const auto section = recentSection(tray());
        QCOMPARE(section->rows,
                 (QList<HubRow>{{"recent-https://svc.example/boards/ops", "Ops", std::nullopt,
                                 HubAction::openBoard("https://svc.example/boards/ops"), false,
                                 std::nullopt, std::nullopt}}));
    }
};

QTEST_GUILESS_MAIN(TestHubSections)
#include "TestHubSections.moc"
