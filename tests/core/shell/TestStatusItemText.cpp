#include "core/rewind/RewindGate.h"
#include "core/shell/StatusItemText.h"

#include <QTest>

using namespace razu;

namespace {

using Header = RewindMenuHeader;
using Color = RewindMenuHeader::Color;

// 10:00 in a zone one hour east of UTC.
const QTimeZone kZone(3600);
const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

OutboxStore::Snapshot snapshot(qint64 pending, qint64 frames) {
    OutboxStore::Snapshot s;
    s.pendingCount = pending;
    s.frameCount = frames;
    return s;
}

TrayState trayWaiting(qint64 questions, qint64 review) {
    TrayState tray;
    TrayBoardRow row;
    row.kind = QStringLiteral("board");
    row.title = QStringLiteral("Launch");
    row.url = QStringLiteral("https://app.brisquel.example/b/launch");
    row.questions = questions;
    row.review = review;
    tray.listening.append(row);
    return tray;
}

DiaryStatus diaryWith(const QString& tavi, std::optional<qint64> rewindFrames) {
    DiaryStatus diary;
    diary.tavi = tavi;
    if (rewindFrames) {
        RewindStatus rewind;
        rewind.frames = *rewindFrames;
        diary.rewind = rewind;
    }
    return diary;
}

RewindCaptureState stateWith(RewindGate::Verdict verdict, qint64 frames,
                             bool orgForbidden = false) {
    RewindCaptureState state;
    state.verdict = verdict;
    state.framesToday = frames;
    state.orgForbidden = orgForbidden;
    return state;
}

} // namespace

Q_DECLARE_METATYPE(RewindCaptureState)
Q_DECLARE_METATYPE(RewindMenuHeader)
Q_DECLARE_METATYPE(std::optional<DiaryStatus>)
Q_DECLARE_METATYPE(std::optional<MeetingStripState>)

class TestStatusItemText : public QObject {
    Q_OBJECT
private slots:
    void tooltipAndDots_data() {
        QTest::addColumn<qint64>("pending");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<qint64>("myTurn"); // questions on the one listened board
        QTest::addColumn<bool>("capturing");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<bool>("attention");

        QTest::newRow("quiet") << 0LL << 0LL << 0LL << false << "Brisquel Vuze (Alt+Shift+V)"
                               << false;
        QTest::newRow("five frames only: nothing buffered")
            << 5LL << 5LL << 0LL << false << "Brisquel Vuze (Alt+Shift+V)" << false;
        QTest::newRow("one snap") << 1LL << 0LL << 0LL << false
                                  << "Brisquel Vuze — 1 capture buffered (Alt+Shift+V)" << true;
        QTest::newRow("two snaps among frames")
            << 6LL << 4LL << 0LL << false << "Brisquel Vuze — 2 captures buffered (Alt+Shift+V)"
            << true;
        QTest::newRow("buffered is told before my turn")
            << 1LL << 0LL << 3LL << false << "Brisquel Vuze — 1 capture buffered (Alt+Shift+V)"
            << true;
        QTest::newRow("one awaiting")
            << 0LL << 0LL << 1LL << false << "Brisquel Vuze — 1 item awaiting you (Alt+Shift+V)"
            << true;
        QTest::newRow("two awaiting")
            << 0LL << 0LL << 2LL << false << "Brisquel Vuze — 2 items awaiting you (Alt+Shift+V)"
            << true;
        QTest::newRow("capturing") << 0LL << 0LL << 0LL << true
                                   << "Brisquel Vuze (Alt+Shift+V) — Rewind is capturing" << false;
        QTest::newRow("buffered and capturing")
            << 3LL << 0LL << 0LL << true
            << "Brisquel Vuze — 3 captures buffered (Alt+Shift+V) — Rewind is capturing" << true;
    }

    void tooltipAndDots() {
        QFETCH(qint64, pending);
        QFETCH(qint64, frames);
        QFETCH(qint64, myTurn);
        QFETCH(bool, capturing);
        QFETCH(QString, tooltip);
        QFETCH(bool, attention);

        const auto facts =
            StatusItemFacts::gather(snapshot(pending, frames), trayWaiting(myTurn, 0), std::nullopt,
                                    capturing, HotKeySpec::defaultSummon);
        QCOMPARE(StatusItemText::tooltip(facts), tooltip);
        const StatusDots dots = StatusDots::of(facts);
        QCOMPARE(dots.state == HubViewModel::StatusItemState::attention, attention);
        QCOMPARE(dots.rewindCapturing, capturing);
        QVERIFY(!dots.taviWorking);
    }

    void factsFromTheHub() {
        // Reviews count towards my turn as questions do; no tray yet counts as none.
        auto facts = StatusItemFacts::gather(snapshot(0, 0), trayWaiting(1, 2), std::nullopt, false,
                                             HotKeySpec::defaultSummon);
        QCOMPARE(facts.myTurn, 3);
        facts = StatusItemFacts::gather(snapshot(0, 0), std::nullopt, std::nullopt, false,
                                        HotKeySpec::defaultSummon);
        QCOMPARE(facts.myTurn, 0);

        // The assistant works only when the diary says exactly "working".
        const auto tavi = [](const std::optional<DiaryStatus>& diary) {
            return StatusDots::of(StatusItemFacts::gather(snapshot(0, 0), std::nullopt, diary,
                                                          false, HotKeySpec::defaultSummon))
                .taviWorking;
        };
        QVERIFY(tavi(diaryWith(QStringLiteral("working"), std::nullopt)));
        QVERIFY(!tavi(diaryWith(QStringLiteral("Working"), std::nullopt)));
        QVERIFY(!tavi(diaryWith(QStringLiteral("idle"), std::nullopt)));
        QVERIFY(!tavi(std::nullopt));

        // Another summon chord shows in the tooltip.
        const auto chord = HotKeySpec::fromString(QStringLiteral("control+option+space"));
        QVERIFY(chord);
        facts = StatusItemFacts::gather(snapshot(0, 0), std::nullopt, std::nullopt, false, *chord);
        QCOMPARE(StatusItemText::tooltip(facts), QStringLiteral("Brisquel Vuze (Ctrl+Alt+Space)"));
    }

    void trayTooltipCarriesTheMeeting_data() {
        QTest::addColumn<std::optional<MeetingStripState>>("meeting");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("no meeting")
            << std::optional<MeetingStripState>() << "Brisquel Vuze (Alt+Shift+V)";
        QTest::newRow("recording")
            << std::optional(MeetingStripState{192.6, false, QStringLiteral("Standup")})
            << "Brisquel Vuze (Alt+Shift+V)\n● Meeting recording · 03:12";
        QTest::newRow("paused") << std::optional(
                                       MeetingStripState{3725, true, QStringLiteral("Standup")})
                                << "Brisquel Vuze (Alt+Shift+V)\n‖ Meeting paused · 1:02:05";
    }

    void trayTooltipCarriesTheMeeting() {
        QFETCH(std::optional<MeetingStripState>, meeting);
        QFETCH(QString, tooltip);
        const auto facts = StatusItemFacts::gather(snapshot(0, 0), std::nullopt, std::nullopt,
                                                   false, HotKeySpec::defaultSummon);
        QCOMPARE(StatusItemText::trayTooltip(facts, meeting), tooltip);
    }

    void rewindHeader_data() {
        QTest::addColumn<RewindCaptureState>("state");
        QTest::addColumn<std::optional<DiaryStatus>>("diary");
        QTest::addColumn<RewindMenuHeader>("header");

        const std::optional<DiaryStatus> none;
        const QString forbidden = QStringLiteral("Rewind is turned off by your organization");
        const auto paused = [](const QDateTime& until) {
            return RewindGate::Verdict::paused(until);
        };

        QTest::newRow("forbidden wins over the verdict")
            << stateWith(RewindGate::Verdict::sample(), 3, true) << none
            << Header{"○", Color::secondary, forbidden};
        QTest::newRow("paused without an end")
            << stateWith(paused(RewindGate::distantFuture()), 12) << none
            << Header{"‖", Color::secondary, "Rewind is paused · 12 today"};
        QTest::newRow("paused for just over a week")
            << stateWith(paused(kNow.addSecs(604801)), 0) << none
            << Header{"‖", Color::secondary, "Rewind is paused · 0 today"};
        QTest::newRow("paused for exactly a week")
            << stateWith(paused(kNow.addSecs(604800)), 0) << none
            << Header{"‖", Color::secondary, "Rewind paused until 9 Mar 10:00 · 0 today"};
        QTest::newRow("paused for an hour")
            << stateWith(paused(kNow.addSecs(3600)), 4) << none
            << Header{"‖", Color::secondary, "Rewind paused until 11:00 · 4 today"};
        QTest::newRow("paused until tomorrow")
            << stateWith(paused(QDateTime(QDate(2026, 3, 3), QTime(8, 0), kZone)), 4) << none
            << Header{"‖", Color::secondary, "Rewind paused until tomorrow 08:00 · 4 today"};
        QTest::newRow("capturing") << stateWith(RewindGate::Verdict::sample(), 7) << none
                                   << Header{"●", Color::red, "Rewind is capturing · 7 today"};
        {
            RewindCaptureState failing = stateWith(RewindGate::Verdict::sample(), 7);
            failing.lastError = QStringLiteral("Rewind needs an X11 session to record the screen "
                                               "(this is a Wayland session)");
            QTest::newRow("capture allowed but the stream cannot start")
                << failing << none
                << Header{"○", Color::secondary, *failing.lastError + " · 7 today"};
            failing.lastError = QStringLiteral("Rewind capture stopped: ") + QString(90, u'x');
            QTest::newRow("a long error is cut")
                << failing << none
                << Header{"○", Color::secondary, failing.lastError->left(80) + " · 7 today"};
            failing.lastError = QStringLiteral(" ");
            QTest::newRow("a blank error is none")
                << failing << none << Header{"●", Color::red, "Rewind is capturing · 7 today"};
            failing.verdict = RewindGate::Verdict::idle();
            failing.lastError = QStringLiteral("Rewind capture stopped: display lost");
            QTest::newRow("an error does not hide another verdict")
                << failing << none << Header{"○", Color::secondary, "Rewind is idle · 7 today"};
        }
        QTest::newRow("the service holds more frames")
            << stateWith(RewindGate::Verdict::sample(), 7)
            << std::optional(diaryWith(QStringLiteral("idle"), 40))
            << Header{"●", Color::red, "Rewind is capturing · 40 today"};
        QTest::newRow("the service holds fewer frames")
            << stateWith(RewindGate::Verdict::sample(), 7)
            << std::optional(diaryWith(QStringLiteral("idle"), 2))
            << Header{"●", Color::red, "Rewind is capturing · 7 today"};
        QTest::newRow("diary without rewind")
            << stateWith(RewindGate::Verdict::idle(), 5)
            << std::optional(diaryWith(QStringLiteral("idle"), std::nullopt))
            << Header{"○", Color::secondary, "Rewind is idle · 5 today"};
        QTest::newRow("off") << stateWith(RewindGate::Verdict::off(), 9) << none
                             << Header{"○", Color::secondary, "Rewind is off"};
        QTest::newRow("forbidden verdict") << stateWith(RewindGate::Verdict::forbidden(), 9) << none
                                           << Header{"○", Color::secondary, forbidden};
        QTest::newRow("locked") << stateWith(RewindGate::Verdict::locked(), 1) << none
                                << Header{"○", Color::secondary,
                                          "Rewind waits — screen locked · 1 today"};
        QTest::newRow("meeting") << stateWith(RewindGate::Verdict::meeting(), 1) << none
                                 << Header{"○", Color::secondary,
                                           "Rewind paused for the meeting · 1 today"};
        QTest::newRow("idle") << stateWith(RewindGate::Verdict::idle(), 0) << none
                              << Header{"○", Color::secondary, "Rewind is idle · 0 today"};
    }

    void rewindHeader() {
        QFETCH(RewindCaptureState, state);
        QFETCH(std::optional<DiaryStatus>, diary);
        QFETCH(RewindMenuHeader, header);
        const RewindMenuHeader got = StatusItemText::rewindMenuHeader(state, diary, kNow, kZone);
        QCOMPARE(got.glyph, header.glyph);
        QCOMPARE(got.text, header.text);
        QVERIFY(got.color == header.color);
        QCOMPARE(got.line(), header.glyph + " " + header.text);
    }

    void pauseHintRule_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("bound");
        QTest::addColumn<QString>("hint"); // empty: none
        QTest::newRow("in force") << true << false << true << "Alt+Shift+P";
        QTest::newRow("Rewind may not capture") << false << false << true << "";
        QTest::newRow("held by another program") << true << true << true << "";
        QTest::newRow("unbound") << true << false << false << "";
    }

    void pauseHintRule() {
        QFETCH(bool, active);
        QFETCH(bool, taken);
        QFETCH(bool, bound);
        QFETCH(QString, hint);
        std::optional<HotKeySpec> chord;
        if (bound) chord = HotKeySpec::fromString(QStringLiteral("option+shift+p"));
        const auto got = StatusItemText::rewindPauseHint(active, taken, chord);
        QCOMPARE(got.has_value(), !hint.isEmpty());
        if (got) QCOMPARE(*got, hint);

        // The hub's pause hint follows the same rule.
        StatusItemText::CaptureHintInputs inputs;
        inputs.rewindPause = got;
        QCOMPARE(StatusItemText::captureHints(inputs).rewindPause, got);
    }

    void captureHintsCarryEveryField() {
        // Each field reaches the hub as given: a chord that does not fire stays empty, and
        // the desktop's lines come along.
        StatusItemText::CaptureHintInputs inputs;
        inputs.areaHint = QStringLiteral("Shift+Super+4");
        inputs.clipboardHint = QStringLiteral("Alt+Shift+C");
        inputs.voiceHint = QStringLiteral("Alt+Space");
        inputs.voiceReady = true;
        inputs.meeting = QStringLiteral("Ctrl+Alt+R");
        inputs.desktopLimit = QStringLiteral("no hot keys here");
        inputs.snapsLimit = QStringLiteral("no screen snaps here");

        const CaptureHints hints = StatusItemText::captureHints(inputs);
        QCOMPARE(hints.area, QStringLiteral("Shift+Super+4"));
        QCOMPARE(hints.screen, QString());
        QCOMPARE(hints.clipboard, QStringLiteral("Alt+Shift+C"));
        QCOMPARE(hints.voice, QStringLiteral("Alt+Space"));
        QVERIFY(hints.voiceReady);
        QCOMPARE(hints.meeting, std::optional<QString>(QStringLiteral("Ctrl+Alt+R")));
        QVERIFY(!hints.rewindPause);
        QCOMPARE(hints.desktopLimit, inputs.desktopLimit);
        QCOMPARE(hints.snapsLimit, inputs.snapsLimit);
    }
};

QTEST_APPLESS_MAIN(TestStatusItemText)
#include "TestStatusItemText.moc"
