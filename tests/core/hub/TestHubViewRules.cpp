// The hub panel's drawing rules: the column's sections, the palette's glyph and cue, the
// header's link and assistant label, the keyboard highlight, row clicks and the column's
// height.

#include "core/hub/HubViewRules.h"

#include <QTest>

using namespace razu;
using namespace razu::HubViewRules;

namespace {

HubRow row(const QString& id, bool withAction = false) {
    HubRow r;
    r.id = id;
    r.text = id;
    if (withAction) r.action = HubAction::openBoard(QStringLiteral("/b/") + id);
    return r;
}

HubSection section(const QString& id, const QStringList& rowIDs = {QStringLiteral("x")}) {
    HubSection s{id, id.toUpper(), {}};
    for (const QString& r : rowIDs)
        s.rows << row(r);
    return s;
}

QStringList ids(const QList<HubSection>& sections) {
    QStringList out;
    for (const HubSection& s : sections)
        out << s.id;
    return out;
}

using Rows = std::optional<QList<HubRow>>;

} // namespace

class TestHubViewRules : public QObject {
    Q_OBJECT
private slots:
    void listSections_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<QStringList>("expected");
        const QStringList day{"dnes",     "timeline",  "days",   "commands",
                              "activity", "listening", "recent", "capture"};
        QTest::newRow("no search: capture goes under the column")
            << day << false << QStringList{"dnes",     "timeline",  "days",  "commands",
                                           "activity", "listening", "recent"};
        QTest::newRow("search: results before activity, timeline and days gone")
            << day << true
            << QStringList{"dnes", "commands", "results", "activity", "listening", "recent"};
        QTest::newRow("results before listening")
            << QStringList{"dnes", "listening", "activity"} << true
            << QStringList{"dnes", "results", "listening", "activity"};
        QTest::newRow("results before recent") << QStringList{"commands", "recent"} << true
                                               << QStringList{"commands", "results", "recent"};
        QTest::newRow("none of the three: results last")
            << QStringList{"dnes", "timeline", "commands", "capture"} << true
            << QStringList{"dnes", "commands", "results"};
    }
    void listSections() {
        QFETCH(QStringList, given);
        QFETCH(bool, searching);
        QFETCH(QStringList, expected);
        QList<HubSection> sections;
        for (const QString& id : given)
            sections << section(id);
        const Rows search = searching ? Rows(QList<HubRow>{row("hit-0", true)}) : std::nullopt;
        QCOMPARE(ids(HubViewRules::listSections(sections, search, false)), expected);
    }

    void theDayLosesBoardAndTavi() {
        const QList<HubSection> both{section("dnes", {"board", "tavi", "outbox"}),
                                     section("timeline")};
        const auto kept = HubViewRules::listSections(both, std::nullopt, false);
        QCOMPARE(kept[0].rows.size(), 1);
        QCOMPARE(kept[0].rows[0].id, QStringLiteral("outbox"));
        // Nothing else left: the section goes, searching or not.
        const QList<HubSection> only{section("dnes", {"board", "tavi"}), section("timeline")};
        QCOMPARE(ids(HubViewRules::listSections(only, std::nullopt, false)),
                 QStringList{"timeline"});
        QCOMPARE(ids(HubViewRules::listSections(only, Rows(QList<HubRow>{}), false)),
                 QStringList{"results"});
    }

    void emptyResultsShowAPlaceholder() {
        const QList<HubSection> sections{section("activity")};
        for (const bool pending : {true, false}) {
            const auto list = HubViewRules::listSections(sections, Rows(QList<HubRow>{}), pending);
            QCOMPARE(list[0].title, QStringLiteral("RESULTS"));
            QCOMPARE(list[0].rows.size(), 1);
            const HubRow& placeholder = list[0].rows[0];
            QCOMPARE(placeholder.id, QStringLiteral("no-results"));
            QCOMPARE(placeholder.text,
                     pending ? QStringLiteral("searching\u2026") : QStringLiteral("nothing found"));
            QVERIFY(placeholder.dim);
            QVERIFY(!placeholder.action && !placeholder.hint && !placeholder.face &&
                    !placeholder.trail);
            QCOMPARE(rowClick(placeholder), RowClick::none);
        }
        QVERIFY(!captureSection(sections));
        QCOMPARE(captureSection({section("capture", {"a"}), section("capture", {"b"})})->rows[0].id,
                 QStringLiteral("a"));
    }

    void glyph_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("note") << "buy milk"
                              << "\u00b6";
        QTest::newRow("todo") << "- milk\n- bread"
                              << "\u2261";
        // The line's own "/" or "?" says it; the glyph does not repeat it.
        QTest::newRow("command") << "/forget 5"
                                 << "\u203a";
        QTest::newRow("search") << "?budget"
                                << "\u203a";
        QTest::newRow("empty") << ""
                               << "\u203a";
        QTest::newRow("spaces only") << "   "
                                     << "\u203a";
    }
    void glyph() {
        QFETCH(QString, text);
        QFETCH(QString, glyph);
        QCOMPARE(HubViewRules::glyph(text), glyph);
    }

    void cue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selected"); // -1: none
        QTest::addColumn<bool>("selectable");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("cue"); // empty: none
        QTest::newRow("a selection, whatever the line")
            << "buy milk" << 0 << true << true << "Return opens";
        QTest::newRow("note") << "buy milk" << -1 << false << false << "Return captures";
        QTest::newRow("todo") << "- a\n- b" << -1 << false << false << "Return captures";
        QTest::newRow("command with rows")
            << "/re" << -1 << true << false << "Tab completes \u00b7 Return runs";
        QTest::newRow("command without rows") << "/zzz" << -1 << false << false << "";
        QTest::newRow("search in flight") << "?x" << -1 << true << true << "searching\u2026";
        QTest::newRow("search answered") << "?x" << -1 << true << false << "\u2193 pick";
        QTest::newRow("search, nothing to pick") << "?x" << -1 << false << false << "";
        QTest::newRow("spaces only") << "  " << -1 << false << false << "";
    }
    void cue() {
        QFETCH(QString, text);
        QFETCH(int, selected);
        QFETCH(bool, selectable);
        QFETCH(bool, pending);
        QFETCH(QString, cue);
        const auto result = HubViewRules::cue(
            text, selected < 0 ? std::nullopt : std::optional<int>(selected), selectable, pending);
        QCOMPARE(result.value_or(QString()), cue);
        QCOMPARE(result.has_value(), !cue.isEmpty());
    }

    void theHeaderPicksBoardAndAssistant() {
        TodayResponse today;
        today.title = QStringLiteral("Today");
        today.url = QStringLiteral("/b/today");
        today.tavi = QStringLiteral("working");
        DiaryStatus diary;
        diary.title = QStringLiteral("Diary");
        diary.url = QStringLiteral("/b/diary");
        diary.tavi = QStringLiteral("idle");

        QVERIFY(!boardLink(std::nullopt, std::nullopt));
        QVERIFY(!boardLink(today, diary)); // neither exists
        diary.exists = true;
        QCOMPARE(boardLink(today, diary), (BoardLink{"Diary", "/b/diary"}));
        today.exists = true;
        QCOMPARE(boardLink(today, diary), (BoardLink{"Today", "/b/today"}));

        QVERIFY(!taviLabel(std::nullopt, std::nullopt, std::nullopt));
        QVERIFY(!taviLabel(std::nullopt, diary, std::nullopt));
        QCOMPARE(taviLabel(today, diary, std::nullopt), QStringLiteral("tavi working"));
        today.tavi.clear();
        QCOMPARE(taviLabel(today, diary, std::nullopt), QStringLiteral("tavi "));
        QCOMPARE(taviLabel(std::nullopt, diary, QStringLiteral("thinking")),
                 QStringLiteral("thinking"));
    }

    void theHighlightOnlyInCommandsAndResults() {
        const QList<HubRow> selectable{row("hit-0", true), row("hit-1", true)};
        QVERIFY(isSelected("results", row("hit-0"), 0, selectable));
        QVERIFY(!isSelected("results", row("hit-1"), 0, selectable));
        QVERIFY(isSelected("commands", row("hit-1"), 1, selectable));
        QVERIFY(!isSelected("timeline", row("hit-0"), 0, selectable));
        QVERIFY(!isSelected("results", row("hit-0"), std::nullopt, selectable));
        QVERIFY(!isSelected("results", row("hit-0"), 2, selectable));
        QVERIFY(!isSelected("results", row("hit-0"), -1, selectable));
    }

    void rowClicks() {
        QCOMPARE(rowClick(row("area", true)), RowClick::action);
        QCOMPARE(rowClick(row("cmd-voice")), RowClick::activate);
        QCOMPARE(rowClick(row("cmd-area", true)), RowClick::activate);
        QCOMPARE(rowClick(row("entry-1")), RowClick::none);
    }

    void theColumnHeight() {
        ColumnHeight column(300);
        QVERIFY(!column.height()); // before the first measurement
        QVERIFY(column.report(250.2));
        QCOMPARE(column.height(), 250);
        QVERIFY(!column.report(250.4)); // both round to 250
        QVERIFY(!column.report(249.6));
        QVERIFY(column.report(250.5)); // halves away from zero
        QCOMPARE(column.measured(), 251);
        QVERIFY(column.report(420));
        QCOMPARE(column.height(), 300);
        QVERIFY(column.report(0));
        QVERIFY(!column.height());
        QVERIFY(!column.report(qQNaN()));
    }

    // Less room than 300 lowers the cap, never under the floor; a room of 300 or more, or
    // none, is the usual cap again.
    void theColumnGivesWayToARoom() {
        ColumnHeight column(300);
        QVERIFY(column.report(420));
        QVERIFY(column.limit(180, 72));
        QCOMPARE(column.height(), 180);
        QVERIFY(!column.limit(180, 72));
        QVERIFY(column.limit(10, 72));
        QCOMPARE(column.height(), 72);
        QVERIFY(column.limit(500, 72));
        QCOMPARE(column.height(), 300);
        QVERIFY(column.limit(200, 72));
        QVERIFY(column.limit(std::nullopt, 72));
        QCOMPARE(column.height(), 300);
        // Content shorter than the room: the cap changes nothing that shows.
        QVERIFY(column.report(120));
        QVERIFY(!column.limit(150, 72));
        QCOMPARE(column.height(), 120);
    }

    // A column cut short ends above a heading it would leave alone at its bottom, never
    // below the floor; a heading with its first row whole, or past the cut, leaves it be.
    void noHeadingAloneAtTheBottom_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("floor");
        QTest::addColumn<int>("expected");
        QTest::newRow("cut inside a section's rows") << 250 << 100 << 250;
        QTest::newRow("cut between heading and first row") << 330 << 100 << 300;
        QTest::newRow("cut through the first row") << 350 << 100 << 300;
        QTest::newRow("cut right after the first row") << 360 << 100 << 360;
        QTest::newRow("the floor holds") << 330 << 310 << 330;
        QTest::newRow("cut above every heading but the first") << 40 << 0 << 0;
    }
    void noHeadingAloneAtTheBottom() {
        QFETCH(int, height);
        QFETCH(int, floor);
        QFETCH(int, expected);
        // Three sections: headings at 0, 120 and 300, first rows ending 50, 170 and 360.
        const QList<SectionSpan> sections{{0, 50}, {120, 170}, {300, 360}};
        QCOMPARE(clearOfHeadings(height, sections, floor), expected);
    }
};

QTEST_APPLESS_MAIN(TestHubViewRules)
#include "TestHubViewRules.moc"
