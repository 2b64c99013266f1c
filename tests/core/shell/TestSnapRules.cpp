// The snaps' pure decisions: which display the screen snap takes, what the clipboard snap
// sends, what came of the area selection tool's run, and which calendar event is in
// progress.

#include "core/shell/AreaSelection.h"
#include "core/shell/CalendarEvent.h"
#include "core/shell/DisplayChoice.h"
#include "core/shell/SnapRules.h"

#include <QTest>
#include <QTimeZone>

using namespace razu;

using Windows = QList<std::optional<QRect>>;
using Pointer = std::optional<QPoint>;
using Displays = QList<DisplayArea>;
using Decision = std::variant<SpoolPart, QString>;
using Outcome = AreaSelection::Outcome;
using Events = QList<CalendarEvent>;
using Title = std::optional<QString>;

Q_DECLARE_METATYPE(Windows)
Q_DECLARE_METATYPE(Pointer)
Q_DECLARE_METATYPE(Displays)
Q_DECLARE_METATYPE(Decision)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(AreaSelection::Run)
Q_DECLARE_METATYPE(Events)
Q_DECLARE_METATYPE(Title)

namespace {

// Two side by side: the left one main, the right one 1280 x 1024 beside it.
const Displays twoDisplays{{11, QRect(0, 0, 1920, 1080), true},
                           {22, QRect(1920, 0, 1280, 1024), false}};

QDateTime at(int hour, int minute) {
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute), QTimeZone::utc());
}

QByteArray png() {
    return QByteArray("\x89PNG\r\n\x1a\n-bytes", 15);
}

} // namespace

class TestSnapRules : public QObject {
    Q_OBJECT
private slots:
    void displayChoice_data() {
        QTest::addColumn<Displays>("displays");
        QTest::addColumn<Windows>("windows");
        QTest::addColumn<Pointer>("pointer");
        QTest::addColumn<quint32>("expected");

        const Pointer onLeft = QPoint(100, 100);
        const Pointer onRight = QPoint(2000, 100);
        const Pointer nowhere = QPoint(2500, 1050); // below the shorter right display
        QTest::newRow("front window's centre on the second display")
            << twoDisplays << Windows{QRect(2000, 100, 800, 600)} << onLeft << 22u;
        QTest::newRow("a window straddling both goes by its centre")
            << twoDisplays << Windows{QRect(1500, 0, 1000, 500)} << onLeft << 22u;
        QTest::newRow("a window one pixel wide is passed over")
            << twoDisplays << Windows{QRect(2000, 100, 1, 600), QRect(100, 100, 400, 300)}
            << onRight << 11u;
        QTest::newRow("a window one pixel high is passed over")
            << twoDisplays << Windows{QRect(100, 100, 400, 1), QRect(2000, 100, 400, 300)} << onLeft
            << 22u;
        QTest::newRow("a window of unknown size is passed over")
            << twoDisplays << Windows{std::nullopt, QRect(2000, 100, 400, 300)} << onLeft << 22u;
        QTest::newRow("a centre on no display tries the next window")
            << twoDisplays << Windows{QRect(2400, 1030, 200, 40), QRect(2000, 0, 200, 200)}
            << onLeft << 22u;
        QTest::newRow("a centre on the shared edge belongs to the right display")
            << twoDisplays << Windows{QRect(1820, 0, 200, 200)} << onLeft << 22u;
        QTest::newRow("no window: the display under the pointer")
            << twoDisplays << Windows{} << onRight << 22u;
        QTest::newRow("no window, pointer on no display: the main display")
            << twoDisplays << Windows{} << nowhere << 11u;
        QTest::newRow("no window, no pointer: the main display")
            << twoDisplays << Windows{} << Pointer() << 11u;
        QTest::newRow("the main display need not come first")
            << Displays{{22, QRect(1920, 0, 1280, 1024), false},
                        {11, QRect(0, 0, 1920, 1080), true}}
            << Windows{} << nowhere << 11u;
        QTest::newRow("none marked main: the first")
            << Displays{{5, QRect(0, 0, 800, 600), false}, {6, QRect(800, 0, 800, 600), false}}
            << Windows{} << Pointer() << 5u;
        QTest::newRow("no display at all")
            << Displays{} << Windows{QRect(0, 0, 100, 100)} << onLeft << 0u;
    }
    void displayChoice() {
        QFETCH(Displays, displays);
        QFETCH(Windows, windows);
        QFETCH(Pointer, pointer);
        QFETCH(quint32, expected);
        QCOMPARE(DisplayChoice::focused(displays, windows, pointer), expected);
    }

    void clipboardDecision_data() {
        QTest::addColumn<std::optional<QByteArray>>("image");
        QTest::addColumn<Title>("text");
        QTest::addColumn<Decision>("expected");

        const auto none = std::optional<QByteArray>();
        const QString todo = QStringLiteral("- milk\n- eggs\n[x] bread");
        const QString oneMarked = QStringLiteral("- milk\neggs\nbread");
        const QString padded = QStringLiteral("\n\n  some words \n\n");
        const QString crlf = QStringLiteral("- milk\r\n- eggs\r\n- bread");
        QTest::newRow("image and text: the image")
            << std::optional(png()) << Title(QStringLiteral("caption"))
            << Decision(SnapRules::pngPart(png()));
        QTest::newRow("a todo list") << none << Title(todo) << Decision(SpoolPart::todo(todo));
        QTest::newRow("one line of three marked is text")
            << none << Title(oneMarked) << Decision(SpoolPart::text(oneMarked));
        QTest::newRow("CR LF lines are one line: text")
            << none << Title(crlf) << Decision(SpoolPart::text(crlf));
        QTest::newRow("blank lines around the text are kept")
            << none << Title(padded) << Decision(SpoolPart::text(padded));
        QTest::newRow("an image that did not convert falls to the text")
            << std::optional(QByteArray()) << Title(QStringLiteral("words"))
            << Decision(SpoolPart::text(QStringLiteral("words")));
        QTest::newRow("spaces and line breaks only") << none << Title(QStringLiteral("  \n\t\r\n "))
                                                     << Decision(SnapRules::clipboardEmptyText);
        QTest::newRow("nothing at all")
            << none << Title() << Decision(SnapRules::clipboardEmptyText);
    }
    void clipboardDecision() {
        QFETCH(std::optional<QByteArray>, image);
        QFETCH(Title, text);
        QFETCH(Decision, expected);
        QCOMPARE(SnapRules::clipboardPart(image, text), expected);
    }

    void clipboardImagePartIsPNG() {
        const SpoolPart spool = SnapRules::pngPart(png());
        const auto* part = std::get_if<SpoolPart::Image>(&spool.value);
        QVERIFY(part);
        QCOMPARE(part->contentType, QStringLiteral("image/png"));
        QCOMPARE(part->fileExtension, QStringLiteral("png"));
        QCOMPARE(SnapRules::clipboardEmptyText,
                 QStringLiteral("Clipboard has no image or text to snap"));
    }

    void selectionOutcome_data() {
        QTest::addColumn<AreaSelection::Run>("run");
        QTest::addColumn<Outcome>("expected");

        const auto run = [](int exitCode, QByteArray errorOutput, QByteArray file) {
            AreaSelection::Run r;
            r.tool = QStringLiteral("scrot");
            r.exitCode = exitCode;
            r.errorOutput = std::move(errorOutput);
            r.file = std::move(file);
            return r;
        };
        QTest::newRow("a selection") << run(0, {}, png()) << Outcome(png());
        QTest::newRow("a file counts whatever the status")
            << run(1, "scrot: some warning\n", png()) << Outcome(png());
        QTest::newRow("Escape: the tool's abort")
            << run(1, "scrot: Key was pressed, aborting shot\nscrot: no image grabbed\n", {})
            << Outcome(AreaSelection::Cancelled{});
        QTest::newRow("a normal end without a file")
            << run(0, {}, {}) << Outcome(AreaSelection::Cancelled{});
        QTest::newRow("a refusal names its reason")
            << run(1, "\nscrot: couldn't grab pointer\n", {})
            << Outcome(AreaSelection::Failed{QStringLiteral("scrot: couldn't grab pointer")});
        QTest::newRow("a refusal without words gives the status")
            << run(2, {}, {})
            << Outcome(AreaSelection::Failed{QStringLiteral("scrot ended with status 2")});
        QTest::newRow("an abort with another status is a refusal")
            << run(3, "scrot: aborting\n", {})
            << Outcome(AreaSelection::Failed{QStringLiteral("scrot: aborting")});
        AreaSelection::Run missing = run(0, {}, {});
        missing.launchError = QStringLiteral("it is not installed");
        QTest::newRow("missing tool")
            << missing
            << Outcome(AreaSelection::Failed{QStringLiteral("scrot could not be started: it is "
                                                            "not installed")});
        AreaSelection::Run crashed = run(0, {}, png());
        crashed.crashed = true;
        QTest::newRow("a crash, even after writing")
            << crashed << Outcome(AreaSelection::Failed{QStringLiteral("scrot crashed")});
    }
    void selectionOutcome() {
        QFETCH(AreaSelection::Run, run);
        QFETCH(Outcome, expected);
        QCOMPARE(AreaSelection::judge(run), expected);
        if (const auto* failed = std::get_if<AreaSelection::Failed>(&expected))
            QCOMPARE(SnapRules::selectionFailedText(failed->reason),
                     QStringLiteral("screencapture failed: ") + failed->reason);
    }

    void longToolOutputIsCut() {
        AreaSelection::Run run;
        run.tool = QStringLiteral("scrot");
        run.exitCode = 1;
        run.errorOutput = QByteArray(5000, 'x');
        const Outcome outcome = AreaSelection::judge(run);
        const auto* failed = std::get_if<AreaSelection::Failed>(&outcome);
        QVERIFY(failed);
        QCOMPARE(failed->reason.size(), 200);
    }

    void currentEvent_data() {
        QTest::addColumn<Events>("events");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<Title>("expected");

        const auto event = [](const char* title, QDateTime start, QDateTime end) {
            return CalendarEvent{QString::fromUtf8(title), std::move(start), std::move(end)};
        };
        QTest::newRow("the later of two in progress")
            << Events{event("Planning", at(9, 0), at(11, 0)),
                      event("Standup", at(9, 30), at(10, 0)), event("Retro", at(8, 0), at(12, 0))}
            << at(9, 45) << Title(QStringLiteral("Standup"));
        QTest::newRow("an event ending now is over")
            << Events{event("Standup", at(9, 0), at(10, 0))} << at(10, 0) << Title();
        QTest::newRow("an event starting now is current")
            << Events{event("Standup", at(9, 0), at(10, 0))} << at(9, 0)
            << Title(QStringLiteral("Standup"));
        QTest::newRow("not yet begun")
            << Events{event("Later", at(11, 0), at(12, 0))} << at(10, 30) << Title();
        QTest::newRow("equal starts: the first listed")
            << Events{event("First", at(9, 0), at(10, 0)), event("Second", at(9, 0), at(11, 0))}
            << at(9, 15) << Title(QStringLiteral("First"));
        QTest::newRow("the chosen event has no title")
            << Events{event("Earlier", at(8, 0), at(12, 0)),
                      CalendarEvent{std::nullopt, at(9, 0), at(10, 0)}}
            << at(9, 30) << Title();
        QTest::newRow("an all-day event counts like any other")
            << Events{event("Offsite", at(0, 0), at(0, 0).addDays(1))} << at(15, 0)
            << Title(QStringLiteral("Offsite"));
        QTest::newRow("none") << Events{} << at(9, 0) << Title();
    }
    void currentEvent() {
        QFETCH(Events, events);
        QFETCH(QDateTime, now);
        QFETCH(Title, expected);
        QCOMPARE(CalendarEvents::currentTitle(events, now), expected);
    }
};

QTEST_APPLESS_MAIN(TestSnapRules)
#include "TestSnapRules.moc"
