#include "core/rewind/RewindGate.h"
#include "core/shell/StatusMenu.h"

#include <QTest>

#include <algorithm>

using namespace razu;

namespace {

using Action = StatusMenuAction;
using Kind = StatusMenuRow::Kind;

StatusMenuInput quiet() {
    StatusMenuInput input;
    input.nativeCombos = true;
    input.areaHint = QStringLiteral("Shift+Super+4");
    input.screenHint = QStringLiteral("Shift+Super+3");
    input.clipboardHint = QStringLiteral("Alt+Shift+C");
    input.voiceHint = QStringLiteral("Alt+Space");
    input.voiceModelDownloaded = true;
    input.meetingChord = QStringLiteral("Alt+Shift+M");
    return input;
}

StatusMenuInput::Rewind rewindBlock(bool enabled, bool paused, bool orgForbidden,
                                    std::optional<QString> pauseHint = std::nullopt) {
    StatusMenuInput::Rewind rewind;
    rewind.captureEnabled = enabled;
    rewind.state.paused = paused;
    rewind.state.orgForbidden = orgForbidden;
    rewind.state.verdict = RewindGate::Verdict::sample();
    rewind.header = {QStringLiteral("●"), RewindMenuHeader::Color::red,
                     QStringLiteral("Rewind is capturing · 3 today")};
    rewind.pauseHint = std::move(pauseHint);
    return rewind;
}

// One line per row: "-" for a separator, "# title" for a header, else the title with
// "[hint]" when it has one, "^key" for a key equivalent and "(off)" when disabled.
QStringList outline(const QList<StatusMenuRow>& rows) {
    QStringList lines;
    for (const StatusMenuRow& row : rows) {
        if (row.kind == Kind::separator) {
            lines << QStringLiteral("-");
            continue;
        }
        QString line = (row.kind == Kind::header ? QStringLiteral("# ") : QString()) + row.title;
        if (row.hint) line += QStringLiteral(" [") + *row.hint + QLatin1Char(']');
        if (!row.keyEquivalent.isEmpty()) line += QStringLiteral(" ^") + row.keyEquivalent;
        if (!row.enabled) line += QStringLiteral(" (off)");
        lines << line;
    }
    return lines;
}

const QStringList kTail = {
    "-", "Open today's board", "-", "Settings… ^,", "Quit Brisquel Vuze ^q",
};

} // namespace

Q_DECLARE_METATYPE(StatusMenuInput)

class TestStatusMenu : public QObject {
    Q_OBJECT
private slots:
    void rows_data() {
        QTest::addColumn<StatusMenuInput>("input");
        QTest::addColumn<QStringList>("lines");

        const QStringList snaps = {"Vuze area [Shift+Super+4]", "Vuze screen [Shift+Super+3]",
                                   "Vuze clipboard [Alt+Shift+C]",
                                   "Voice note [hold Alt+Space] (off)"};

        QTest::newRow("no Rewind engine, no meeting")
            << quiet() << snaps + QStringList{"Record meeting [Alt+Shift+M]"} + kTail;

        // A desktop where no chord fires: no hints, and a line saying what to do instead.
        StatusMenuInput noKeys = quiet();
        noKeys.areaHint.clear();
        noKeys.screenHint.clear();
        noKeys.clipboardHint.clear();
        noKeys.voiceHint.clear();
        noKeys.meetingChord.reset();
        noKeys.desktopLimit = QStringLiteral("No hot keys on this desktop — bind its shortcuts");
        QTest::newRow("no hot keys on this desktop")
            << noKeys
            << QStringList{"Vuze area []",
                           "Vuze screen []",
                           "Vuze clipboard []",
                           "Voice note [] (off)",
                           "Record meeting []",
                           "No hot keys on this desktop — bind its shortcuts (off)"} +
                   kTail;

        // A desktop that takes no screenshots for the program: no area or screen items, and
        // a line in their place saying why.
        StatusMenuInput noShots = quiet();
        noShots.snapsLimit = QStringLiteral("No area or screen snaps — no screenshot portal");
        QTest::newRow("no screenshots on this desktop")
            << noShots
            << QStringList{"No area or screen snaps — no screenshot portal (off)",
                           "Vuze clipboard [Alt+Shift+C]", "Voice note [hold Alt+Space] (off)",
                           "Record meeting [Alt+Shift+M]"} +
                   kTail;

        StatusMenuInput input = quiet();
        input.rewind = rewindBlock(false, false, false);
        QTest::newRow("Rewind off locally: no block, no separator")
            << input << snaps + QStringList{"Record meeting [Alt+Shift+M]"} + kTail;

        input = quiet();
        input.rewind = rewindBlock(false, false, true);
        input.rewind->header = {QStringLiteral("○"), RewindMenuHeader::Color::secondary,
                                QStringLiteral("Rewind is turned off by your organization")};
        QTest::newRow("forbidden by the organization: the header alone")
            << input
            << QStringList{"# ○ Rewind is turned off by your organization (off)", "-"} + snaps +
                   QStringList{"Record meeting [Alt+Shift+M]"} + kTail;

        input = quiet();
        input.rewind = rewindBlock(true, false, false, QStringLiteral("Alt+Shift+P"));
        QTest::newRow("capturing, pause chord in force")
            << input
            << QStringList{"# ● Rewind is capturing · 3 today (off)",
                           "Pause for 1 hour [Alt+Shift+P]",
                           "Pause until tomorrow",
                           "Forget the last 5 minutes",
                           "Forget the last hour",
                           "Open today's Rewind",
                           "-"} +
                   snaps + QStringList{"Record meeting [Alt+Shift+M]"} + kTail;

        input = quiet();
        input.rewind = rewindBlock(true, true, false);
        QTest::newRow("paused, pause chord taken elsewhere: empty hint")
            << input
            << QStringList{"# ● Rewind is capturing · 3 today (off)",
                           "Resume Rewind []",
                           "Forget the last 5 minutes",
                           "Forget the last hour",
                           "Open today's Rewind",
                           "-"} +
                   snaps + QStringList{"Record meeting [Alt+Shift+M]"} + kTail;

        input = quiet();
        input.meeting = MeetingState::recording;
        QTest::newRow("recording")
            << input
            << snaps + QStringList{"Stop recording [Alt+Shift+M]", "Pause recording"} + kTail;

        input.meeting = MeetingState::paused;
        input.meetingChord.reset();
        QTest::newRow("paused meeting, meeting chord unbound")
            << input << snaps + QStringList{"Stop recording []", "Resume recording"} + kTail;

        input.meeting = MeetingState::starting;
        QTest::newRow("starting") << input << snaps + QStringList{"Record meeting []"} + kTail;

        input.meeting = MeetingState::finishing;
        QTest::newRow("finishing") << input << snaps + QStringList{"Record meeting []"} + kTail;

        input = quiet();
        input.nativeCombos = false;
        input.areaHint = QStringLiteral("Alt+Shift+4");
        input.screenHint = QStringLiteral("Alt+Shift+3");
        input.voiceModelDownloaded = false;
        QTest::newRow("fallback chords, no voice model")
            << input
            << QStringList{"Vuze area [Alt+Shift+4]",
                           "Vuze screen [Alt+Shift+3]",
                           "Vuze clipboard [Alt+Shift+C]",
                           "Voice note — download model in Settings [Alt+Space]",
                           "Record meeting [Alt+Shift+M]",
                           "-",
                           "Open today's board",
                           "Use native Shift+Super+3 / Shift+Super+4…",
                           "-",
                           "Settings… ^,",
                           "Quit Brisquel Vuze ^q"};
    }

    void rows() {
        QFETCH(StatusMenuInput, input);
        QFETCH(QStringList, lines);
        QCOMPARE(outline(StatusMenu::rows(input)), lines);
    }

    void actions() {
        StatusMenuInput input = quiet();
        input.nativeCombos = false;
        input.rewind = rewindBlock(true, false, false);
        input.meeting = MeetingState::paused;
        QList<Action> got;
        for (const StatusMenuRow& row : StatusMenu::rows(input))
            if (row.kind == Kind::item) got << row.action;
        const QList<Action> expected = {
            Action::rewindPauseHour,     Action::rewindPauseTomorrow, Action::rewindForgetFive,
            Action::rewindForgetHour,    Action::openRewind,          Action::razuScreenshot,
            Action::razuFullScreen,      Action::razuClipboard,       Action::none,
            Action::stopMeeting,         Action::pauseMeeting,        Action::openToday,
            Action::explainNativeCombos, Action::openSettings,        Action::quitRequested,
        };
        QCOMPARE(got, expected);

        input.rewind = rewindBlock(true, true, false);
        input.voiceModelDownloaded = false;
        input.meeting = MeetingState::idle;
        const QList<StatusMenuRow> rows = StatusMenu::rows(input);
        QCOMPARE(rows.at(0).action, Action::none);
        QVERIFY(rows.at(0).header);
        QCOMPARE(rows.at(0).header->color, RewindMenuHeader::Color::red);
        QCOMPARE(rows.at(1).action, Action::rewindResume);
        const auto voice = std::find_if(rows.begin(), rows.end(), [](const StatusMenuRow& row) {
            return row.title.startsWith(QStringLiteral("Voice note"));
        });
        // The model is downloaded on the Voice tab, which the item opens.
        QCOMPARE(voice->action, Action::openVoiceSettings);
        QVERIFY(voice->enabled);
        QCOMPARE(std::find_if(
                     rows.begin(), rows.end(),
                     [](const StatusMenuRow& row) { return row.action == Action::recordMeeting; })
                     ->enabled,
                 true);
    }

    // What a tray that draws the menu itself is given: the title alone, the keys apart in
    // the names of X keysyms, which the desktops' menu libraries read ("comma", not ",");
    // the hint stays after a tab only where its keys are the desktop's own words.
    void exportedToATray() {
        StatusMenuInput input = quiet();
        input.areaChord = HotKeyMap::areaChord(true);
        input.screenChord = HotKeyMap::screenChord(true);
        input.clipboardChord = HotKeyMap::clipboard;
        input.voiceChord = HotKeySpec{HotKeySpec::Modifiers::option,
                                      *HotKeySpec::codeForKeyName(QStringLiteral("space"))};
        // The meeting's keys come in the desktop's words only.
        input.meetingChord = QStringLiteral("Meta+Shift+R");
        input.rewind = rewindBlock(true, false, false, QStringLiteral("Alt+Shift+`"));
        input.rewind->pauseChord =
            HotKeySpec{HotKeySpec::Modifiers::option | HotKeySpec::Modifiers::shift,
                       *HotKeySpec::codeForKeyName(QStringLiteral("`"))};
        QStringList got;
        for (const StatusMenuRow& row : StatusMenu::rows(input)) {
            if (row.kind == Kind::separator) continue;
            const QStringList keys = StatusMenu::exportedShortcut(row);
            got << StatusMenu::exportedLabel(row) +
                       (keys.isEmpty() ? QString() : " [" + keys.join('+') + "]");
        }
        const QStringList expected = {
            // Its red dot is the row's icon: the glyph is not said again.
            "Rewind is capturing · 3 today", "Pause for 1 hour [Alt+Shift+grave]",
            "Pause until tomorrow",          "Forget the last 5 minutes",
            "Forget the last hour",          "Open today's Rewind",
            "Vuze area [Shift+Super+4]",     "Vuze screen [Shift+Super+3]",
            "Vuze clipboard [Alt+Shift+c]",  "Voice note [Alt+space]",
            "Record meeting\tMeta+Shift+R",  "Open today's board",
            "Settings… [Control+comma]",     "Quit Brisquel Vuze [Control+q]",
        };
        QCOMPARE(got, expected);
        // A grey glyph has no icon in its place: it stays in the label.
        input.rewind->header = {QStringLiteral("‖"), RewindMenuHeader::Color::secondary,
                                QStringLiteral("Rewind is paused · 3 today")};
        const StatusMenuRow paused = StatusMenu::rows(input).first();
        QVERIFY(!StatusMenu::exportedRedDot(paused));
        QCOMPARE(StatusMenu::exportedLabel(paused), QStringLiteral("‖ Rewind is paused · 3 today"));

        // A line of the desktop's own with "_" keeps it: one "_" would mark a mnemonic.
        StatusMenuRow line;
        line.title = QStringLiteral("bind brisquel_razu --snap area");
        QCOMPARE(StatusMenu::exportedLabel(line),
                 QStringLiteral("bind brisquel__razu --snap area"));
        // A chord on a key outside the named keys is said in the label instead.
        StatusMenuRow unnamed;
        unnamed.title = QStringLiteral("Record meeting");
        unnamed.hint = QStringLiteral("Alt+#122");
        unnamed.chord = HotKeySpec{HotKeySpec::Modifiers::option, 122};
        QVERIFY(StatusMenu::exportedShortcut(unnamed).isEmpty());
        QCOMPARE(StatusMenu::exportedLabel(unnamed), QStringLiteral("Record meeting\tAlt+#122"));
    }
};

QTEST_APPLESS_MAIN(TestStatusMenu)
#include "TestStatusMenu.moc"
