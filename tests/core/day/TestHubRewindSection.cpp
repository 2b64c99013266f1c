#include "core/day/HubRewindSection.h"

#include "core/rewind/RewindGate.h"

#include <QTest>

#include <optional>
#include <variant>

using namespace razu;

using MaybeLocal = std::optional<RewindRowInput>;
using MaybeDiary = std::optional<DiaryStatus>;
using MaybeText = std::optional<QString>;
using Rows = QList<HubRow>;
Q_DECLARE_METATYPE(MaybeLocal)
Q_DECLARE_METATYPE(MaybeDiary)
Q_DECLARE_METATYPE(MaybeText)
Q_DECLARE_METATYPE(Rows)

namespace {

using Verdict = RewindGate::Verdict;

// 13:00 on the calendar below, so labels show the zone is used rather than UTC.
const QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);
const QTimeZone calendar(3600);
const QString boardUrl = QStringLiteral("https://work.example/d/2024-03-05");

QDateTime utc(int month, int day, int hour, int minute) {
    return QDateTime(QDate(2024, month, day), QTime(hour, minute), Qt::UTC);
}

RewindRowInput local(Verdict verdict, qint64 framesToday = 0, qint64 buffered = 0, qint64 bytes = 0,
                     MaybeText error = std::nullopt, bool enabled = true,
                     bool orgForbidden = false) {
    return RewindRowInput(enabled, std::move(verdict), orgForbidden, framesToday, buffered, bytes,
                          std::move(error));
}

RewindStatus server(qint64 frames = 0, qint64 activeSec = 0, bool enabled = true,
                    bool allowed = true) {
    RewindStatus status;
    status.enabled = enabled;
    status.allowed = allowed;
    status.frames = frames;
    status.activeSec = activeSec;
    return status;
}

RewindStatus withTavi(RewindStatus status, RewindStatus::Tavi tavi) {
    status.tavi = std::move(tavi);
    return status;
}

DiaryStatus diary(std::optional<RewindStatus> rewind) {
    DiaryStatus status;
    status.url = boardUrl;
    status.rewind = std::move(rewind);
    return status;
}

HubRow row(const char* id, const QString& text, MaybeText hint, std::optional<HubAction> action,
           bool dim, MaybeText trail = std::nullopt) {
    HubRow result;
    result.id = QString::fromUtf8(id);
    result.text = text;
    result.hint = std::move(hint);
    result.action = std::move(action);
    result.dim = dim;
    result.trail = std::move(trail);
    return result;
}

HubRow state(const QString& text, std::optional<HubAction> action, bool dim, MaybeText trail,
             MaybeText hint = std::nullopt) {
    return row("rewind-state", text, std::move(hint), std::move(action), dim, std::move(trail));
}

HubRow note(const char* id, const QString& text, std::optional<HubAction> action = std::nullopt) {
    return row(id, text, std::nullopt, std::move(action), true);
}

const HubRow forbidden = note("rewind-forbidden", "rewind is turned off by your organization");
const HubAction pauseAction = HubAction::rewind(RewindVerb::pause());
const HubAction resumeAction = HubAction::rewind(RewindVerb::resume());

HubRow offRow(const QString& frames) {
    return state("rewind is off on this computer · " + frames,
                 HubAction::openSettings(SettingsTab::rewind), true, std::nullopt,
                 QStringLiteral("settings"));
}

QString describe(const std::optional<HubAction>& action) {
    if (!action) return QStringLiteral("-");
    return std::visit(
        [](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, HubAction::OpenBoard>)
                return "openBoard " + value.path;
            else if constexpr (std::is_same_v<T, HubAction::OpenSettings>)
                return value.tab ? "openSettings " + QString::number(int(*value.tab))
                                 : QStringLiteral("openSettings");
            else if constexpr (std::is_same_v<T, HubAction::RetryOutbox>)
                return "retryOutbox";
            else if constexpr (std::is_same_v<T, HubAction::Rewind>) {
                if (const auto* p = std::get_if<RewindVerb::Pause>(&value.verb.value))
                    return p->until ? "pause until " + p->until->toString(Qt::ISODate)
                                    : QStringLiteral("pause");
                if (std::holds_alternative<RewindVerb::Resume>(value.verb.value)) return "resume";
                return "rewind other";
            } else
                return "other";
        },
        action->value);
}

// One line per row, so a failure shows which field went wrong.
QString describe(const std::optional<HubSection>& section) {
    if (!section) return QStringLiteral("<no section>");
    QStringList lines{section->id + " / " + section->title};
    for (const HubRow& r : section->rows)
        lines << QStringList{r.id,
                             r.text,
                             r.hint.value_or("-"),
                             describe(r.action),
                             r.dim ? "dim" : "lit",
                             r.trail.value_or("-")}
                     .join(" | ");
    return lines.join('\n');
}

} // namespace

class TestHubRewindSection : public QObject {
    Q_OBJECT

private slots:
    void section_data() {
        QTest::addColumn<MaybeLocal>("local");
        QTest::addColumn<MaybeDiary>("diaryStatus");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<MaybeText>("chord");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<Rows>("rows");

        const MaybeLocal none;
        const MaybeDiary noDiary;
        const MaybeText noChord;
        const MaybeText chord = QStringLiteral("Ctrl+Alt+P");

        // Visibility
        QTest::newRow("nothing at all") << none << noDiary << false << noChord << false << Rows{};
        QTest::newRow("local off, no diary")
            << MaybeLocal(local(Verdict::off(), 4, 0, 0, std::nullopt, false)) << noDiary << false
            << noChord << false << Rows{};
        QTest::newRow("local off, diary without rewind")
            << MaybeLocal(local(Verdict::off(), 0, 0, 0, std::nullopt, false))
            << MaybeDiary(diary(std::nullopt)) << false << noChord << false << Rows{};
        QTest::newRow("local off, server off")
            << MaybeLocal(local(Verdict::off(), 0, 0, 0, std::nullopt, false))
            << MaybeDiary(diary(server(5, 0, false))) << false << noChord << false << Rows{};
        QTest::newRow("local off, server on")
            << MaybeLocal(local(Verdict::off(), 0, 0, 0, std::nullopt, false))
            << MaybeDiary(diary(server(3))) << false << noChord << true << Rows{offRow("3 frames")};
        QTest::newRow("no local, server on: counts as off")
            << none << MaybeDiary(diary(server(1, 59))) << false << chord << true
            << Rows{offRow("1 frame")};

        // Organization block
        QTest::newRow("org forbidden hides everything else")
            << MaybeLocal(local(Verdict::sample(), 40, 500, 9'000'000, QStringLiteral("Rewind x"),
                                true, true))
            << MaybeDiary(diary(withTavi(server(40), {.missed = 2}))) << true << chord << true
            << Rows{forbidden};
        QTest::newRow("server not allowed, no local")
            << none << MaybeDiary(diary(server(0, 0, true, false))) << false << noChord << true
            << Rows{forbidden};
        QTest::newRow("server not allowed, local on")
            << MaybeLocal(local(Verdict::sample(), 3))
            << MaybeDiary(diary(server(3, 0, true, false))) << false << noChord << true
            << Rows{forbidden};
        QTest::newRow("forbidden verdict")
            << MaybeLocal(local(Verdict::forbidden(), 3, 20, 100)) << noDiary << false << noChord
            << true << Rows{forbidden};

        // Frame text
        QTest::newRow("zero frames are plural")
            << MaybeLocal(local(Verdict::sample())) << noDiary << false << noChord << true
            << Rows{state("● capturing · 0 frames", pauseAction, false, QStringLiteral("pause"))};
        QTest::newRow("local count wins when larger")
            << MaybeLocal(local(Verdict::sample(), 9)) << MaybeDiary(diary(server(4))) << false
            << noChord << true
            << Rows{state("● capturing · 9 frames", pauseAction, false, QStringLiteral("pause"))};
        QTest::newRow("server count wins when larger, active time from 60 s")
            << MaybeLocal(local(Verdict::sample(), 2)) << MaybeDiary(diary(server(1, 60))) << false
            << chord << true
            << Rows{state("● capturing · 2 frames · 1 m", pauseAction, false,
                          QStringLiteral("pause Ctrl+Alt+P"))};
        QTest::newRow("hours of activity")
            << MaybeLocal(local(Verdict::sample(), 0)) << MaybeDiary(diary(server(312, 7505)))
            << false << noChord << true
            << Rows{state("● capturing · 312 frames · 2 h 5 m", pauseAction, false,
                          QStringLiteral("pause"))};

        // The other verdicts
        QTest::newRow("locked") << MaybeLocal(local(Verdict::locked(), 1)) << noDiary << false
                                << chord << true
                                << Rows{state("○ screen locked · 1 frame", pauseAction, true,
                                              QStringLiteral("pause Ctrl+Alt+P"))};
        QTest::newRow("meeting: no action, no trail")
            << MaybeLocal(local(Verdict::meeting(), 1)) << noDiary << false << chord << true
            << Rows{state("○ paused for the meeting · 1 frame", std::nullopt, true, std::nullopt)};
        QTest::newRow("idle") << MaybeLocal(local(Verdict::idle(), 7)) << noDiary << false
                              << noChord << true
                              << Rows{state("○ idle, nothing kept · 7 frames", pauseAction, true,
                                            QStringLiteral("pause"))};
        QTest::newRow("off locally while enabled")
            << MaybeLocal(local(Verdict::off(), 2)) << noDiary << false << chord << true
            << Rows{offRow("2 frames")};

        // Pauses: the calendar is one hour ahead of UTC.
        const auto paused = [&](const char* name, const QDateTime& until, const QString& label) {
            QTest::newRow(name) << MaybeLocal(local(Verdict::paused(until), 5)) << noDiary << false
                                << chord << true
                                << Rows{state("‖ " + label + " · 5 frames", resumeAction, true,
                                              QStringLiteral("resume Ctrl+Alt+P"))};
        };
        paused("pause ends later today", utc(3, 5, 22, 30), "paused until 23:30");
        paused("pause ends tomorrow on the calendar", utc(3, 5, 23, 30),
               "paused until tomorrow 00:30");
        paused("pause ends in six days", utc(3, 11, 12, 0), "paused until 11 Mar 13:00");
        paused("pause ends in exactly seven days", utc(3, 12, 12, 0), "paused until 12 Mar 13:00");
        paused("pause ends a second after seven days", utc(3, 12, 12, 0).addSecs(1), "paused");
        paused("pause ends in eight days", utc(3, 13, 12, 0), "paused");
        paused("open-ended pause", RewindGate::distantFuture(), "paused");
        paused("pause end already past", utc(3, 5, 11, 0), "paused until 12:00");
        QTest::newRow("pause without a chord")
            << MaybeLocal(local(Verdict::paused(utc(3, 5, 14, 0)))) << noDiary << false << noChord
            << true
            << Rows{state("‖ paused until 15:00 · 0 frames", resumeAction, true,
                          QStringLiteral("resume"))};

        // Waiting frames
        const HubRow sampling =
            state("● capturing · 0 frames", pauseAction, false, QStringLiteral("pause"));
        const auto waiting = [](const QString& text) {
            return row("rewind-buffered", text, QStringLiteral("retry now"),
                       HubAction::retryOutbox(), true);
        };
        QTest::newRow("nine waiting while reachable")
            << MaybeLocal(local(Verdict::sample(), 0, 9, 4096)) << noDiary << false << noChord
            << true << Rows{sampling};
        QTest::newRow("ten waiting while reachable")
            << MaybeLocal(local(Verdict::sample(), 0, 10, 1536 * 1024)) << noDiary << false
            << noChord << true << Rows{sampling, waiting("10 frames waiting · 1.5 MB")};
        QTest::newRow("one waiting while unreachable")
            << MaybeLocal(local(Verdict::sample(), 0, 1, 512)) << noDiary << true << noChord << true
            << Rows{sampling, waiting("1 frame waiting · 512 B")};
        QTest::newRow("none waiting while unreachable")
            << MaybeLocal(local(Verdict::sample())) << noDiary << true << noChord << true
            << Rows{sampling};

        // The assistant
        const MaybeLocal sample = local(Verdict::sample());
        const auto tavi = [&](const char* name, RewindStatus::Tavi value, Rows extra) {
            QTest::newRow(name) << sample << MaybeDiary(diary(withTavi(server(), std::move(value))))
                                << false << noChord << true << (Rows{sampling} + extra);
        };
        const HubAction board = HubAction::openBoard(boardUrl);
        tavi("tavi: every part, whole and fractional seconds",
             {.lastPassAt = QStringLiteral("2024-03-05T09:15:00Z"),
              .nextPassAt = QStringLiteral("2024-03-05T23:00:00.500Z"),
              .missed = 2,
              .open = 3,
              .workNotOptedIn = 1},
             {note("rewind-tavi",
                   "✦ last pass 10:15 · next tomorrow 00:00 · 2 missed · 3 open · "
                   "My Time off in a workspace",
                   board)});
        tavi("tavi: enabled true, only a count", {.enabled = true, .open = 4},
             {note("rewind-tavi", "✦ 4 open", board)});
        tavi("tavi: bad and empty times are left out",
             {.lastPassAt = QStringLiteral("yesterday"), .nextPassAt = QString(), .missed = 1},
             {note("rewind-tavi", "✦ 1 missed", board)});
        tavi("tavi: nothing to say", {.lastPassAt = QStringLiteral("2024-03-05")}, {});
        tavi("tavi: blocked shows only the reason",
             {.blocked = QStringLiteral("no_backend"),
              .lastPassAt = QStringLiteral("2024-03-05T09:15:00Z"),
              .missed = 2},
             {note("rewind-tavi", "✦ tavi is idle · no AI backend on this server")});
        tavi("tavi: empty blocked code is not a block", {.blocked = QString(), .missed = 1},
             {note("rewind-tavi", "✦ 1 missed", board)});
        tavi("tavi: disabled even when blocked",
             {.enabled = false, .blocked = QStringLiteral("ai_off"), .missed = 5}, {});

        // The last error: capture allowed but failing does not claim to capture.
        const HubRow failing =
            state("○ not recording · 0 frames", pauseAction, true, QStringLiteral("pause"));
        const QString longError = "Rewind " + QString(193, QLatin1Char('e'));
        QTest::newRow("long error cut to 80 characters")
            << MaybeLocal(local(Verdict::sample(), 0, 0, 0, longError)) << noDiary << false
            << noChord << true << Rows{failing, note("rewind-error", longError.left(80))};
        QTest::newRow("no X11 session")
            << MaybeLocal(local(Verdict::sample(), 3, 0, 0,
                                QStringLiteral("Rewind needs an X11 session to record the screen "
                                               "(this is a Wayland session)")))
            << noDiary << false << noChord << true
            << Rows{state("○ not recording · 3 frames", pauseAction, true, QStringLiteral("pause")),
                    note("rewind-error", "Rewind needs an X11 session to record the screen (this "
                                         "is a Wayland session)")};
        const QString family = QStringLiteral("👩‍👩‍👧");
        QTest::newRow("error cut by user-perceived characters")
            << MaybeLocal(local(Verdict::sample(), 0, 0, 0, QString(79, 'a') + family + "b"))
            << noDiary << false << noChord << true
            << Rows{failing, note("rewind-error", QString(79, 'a') + family)};
        QTest::newRow("empty error gives no row")
            << MaybeLocal(local(Verdict::sample(), 0, 0, 0, QString())) << noDiary << false
            << noChord << true << Rows{sampling};

        // Everything at once, in order
        QTest::newRow("row order")
            << MaybeLocal(local(Verdict::idle(), 3, 12, 2048, QStringLiteral("Rewind failed")))
            << MaybeDiary(diary(withTavi(server(1, 30), {.missed = 1}))) << false << chord << true
            << Rows{state("○ idle, nothing kept · 3 frames", pauseAction, true,
                          QStringLiteral("pause Ctrl+Alt+P")),
                    waiting("12 frames waiting · 2 KB"), note("rewind-tavi", "✦ 1 missed", board),
                    note("rewind-error", "Rewind failed")};
    }

    void section() {
        QFETCH(MaybeLocal, local);
        QFETCH(MaybeDiary, diaryStatus);
        QFETCH(bool, unreachable);
        QFETCH(MaybeText, chord);
        QFETCH(bool, shown);
        QFETCH(Rows, rows);

        CaptureHints hints;
        hints.rewindPause = chord;
        const std::optional<HubSection> actual =
            HubViewModel::rewindSection(local, diaryStatus, unreachable, hints, now, calendar);

        std::optional<HubSection> expected;
        if (shown) expected = HubSection{"rewind", "REWIND", rows};
        QCOMPARE(describe(actual), describe(expected));
        QVERIFY(actual == expected);
    }
};

QTEST_GUILESS_MAIN(TestHubRewindSection)
#include "TestHubRewindSection.moc"
