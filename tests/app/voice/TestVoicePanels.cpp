// The recording indicator and the staging panel on the test display: placement, the blink,
// the staging panel's states and keys, text shown as plain text; and pictures of both panels
// and of the hub's meeting strip fed by a meeting controller, saved as test artefacts.

#include "app/hub/HubStore.h"
#include "app/hub/HubView.h"
#include "app/voice/MeetingController.h"
#include "app/voice/VoicePanels.h"
#include "core/base/Defaults.h"
#include "platform/linux/X11WindowManager.h"
#include "support/ClientFixture.h"
#include "support/FakeVoiceAudio.h"
#include "support/TempHome.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;
using namespace razu::test;

namespace {

bool save(QWidget& widget, const QString& name) {
    const QString dir =
        qEnvironmentVariable("RAZU_TEST_ARTIFACTS",
                             QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts"));
    QDir().mkpath(dir);
    return widget.grab().save(dir + QLatin1Char('/') + name);
}

// A property of a window as xprop prints it ("_NET_WM_STATE(ATOM) = ...").
QString windowProperty(const QString& window, const char* name) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QLatin1String(name)});
    xprop.waitForFinished(5000);
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

class TestVoicePanels : public QObject {
    Q_OBJECT
private slots:
    void indicatorPlacementAndBlink() {
        RecordingHUD hud;
        QCOMPARE(hud.text(), QStringLiteral("● recording"));
        hud.show(std::nullopt);
        QWidget* pill = hud.panel();
        QVERIFY(pill->isVisible());
        QCOMPARE(pill->size(), QSize(130, 30));
        QVERIFY(pill->windowFlags() & Qt::Tool);
        QVERIFY(pill->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(pill->windowFlags() & Qt::WindowStaysOnTopHint);
        const QRect area = available();
        QCOMPARE(pill->pos(), QPoint(area.x() + area.width() - 150, area.y() + 8));
        QVERIFY(save(*pill, QStringLiteral("voice-recording.png")));

        QCOMPARE(hud.pulse().interval(), 700);
        QVERIFY(hud.pulse().isActive());
        QTRY_COMPARE_WITH_TIMEOUT(hud.text(), QStringLiteral("○ recording"), 1500);
        QTRY_COMPARE_WITH_TIMEOUT(hud.text(), QStringLiteral("● recording"), 1500);
        QTRY_COMPARE_WITH_TIMEOUT(hud.text(), QStringLiteral("○ recording"), 1500);
        // A second show starts over from the full circle with the one timer.
        hud.show(QRect(area.x() + 400, area.y(), 24, 24));
        QCOMPARE(hud.text(), QStringLiteral("● recording"));
        QVERIFY(hud.pulse().isActive());
        QCOMPARE(pill->pos(), QPoint(area.x() + 412 - 65, area.y() + 24 + 6));

        hud.hide();
        QVERIFY(!pill->isVisible());
        QVERIFY(!hud.pulse().isActive());
        hud.show(std::nullopt);
        QCOMPARE(hud.panel(), pill); // the same pill comes back
    }

    // Both panels show on every workspace and above other windows, as notifications with
    // a title of the program's and without a taskbar or pager entry, as the window manager
    // reads it off the windows, also when shown again after hiding.
    void onEveryWorkspaceAndAbove() {
        platform::X11WindowManager windowManager;
        QVERIFY(!windowManager.unavailableReason());
        RecordingHUD hud;
        hud.windowManager = &windowManager;
        VoiceStagePanel stage;
        stage.windowManager = &windowManager;
        hud.show(std::nullopt);
        stage.showTranscribing(nullptr);
        for (int round = 0; round < 2; ++round) {
            for (QWidget* panel : {hud.panel(), stage.panel()}) {
                QVERIFY(QTest::qWaitForWindowExposed(panel));
                const QString id = QString::number(panel->winId());
                // The window manager takes the states one request at a time: each is waited for.
                for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE",
                                          "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
                    QTRY_VERIFY2(windowProperty(id, "_NET_WM_STATE").contains(state),
                                 qPrintable(windowProperty(id, "_NET_WM_STATE")));
                QTRY_VERIFY2(windowProperty(id, "_NET_WM_DESKTOP").endsWith("= 4294967295"),
                             qPrintable(windowProperty(id, "_NET_WM_DESKTOP")));
                QVERIFY2(windowProperty(id, "_NET_WM_WINDOW_TYPE")
                             .contains("= _NET_WM_WINDOW_TYPE_NOTIFICATION"),
                         qPrintable(windowProperty(id, "_NET_WM_WINDOW_TYPE")));
                QVERIFY(panel->windowTitle().startsWith(QStringLiteral("Brisquel — ")));
            }
            hud.hide();
            stage.discard();
            QTRY_VERIFY(!hud.panel()->isVisible() && !stage.panel()->isVisible());
            hud.show(std::nullopt);
            stage.showTranscribing(nullptr);
        }
    }

    void stagePlacement_data() {
        QTest::addColumn<QString>("corner");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("top");
        QTest::newRow("absent") << QString() << false << false;
        QTest::newRow("other") << "centre" << false << false;
        QTest::newRow("bottomLeft") << "bottomLeft" << true << false;
        QTest::newRow("topRight") << "topRight" << false << true;
        QTest::newRow("topLeft") << "topLeft" << true << true;
    }
    void stagePlacement() {
        QFETCH(QString, corner);
        QFETCH(bool, left);
        QFETCH(bool, top);
        TempHome home;
        Defaults defaults(home.filePath(QStringLiteral("defaults.conf")));
        if (!corner.isEmpty()) defaults.set(QStringLiteral("toastCorner"), corner);
        VoiceStagePanel stage(&defaults);
        stage.showTranscribing(nullptr);
        QWidget* panel = stage.panel();
        QCOMPARE(panel->size(), QSize(380, 150));
        const QRect area = available();
        const QPoint expected(left ? area.x() + 20 : area.x() + area.width() - 400,
                              top ? area.y() + 20 : area.y() + area.height() - 170);
        QCOMPARE(panel->pos(), expected);
        // The text arrives: the panel stays where it is, even when the corner changed since.
        defaults.set(QStringLiteral("toastCorner"), left ? "topRight" : "bottomLeft");
        stage.showStaged(QStringLiteral("text"), std::nullopt);
        QCOMPARE(panel->pos(), expected);
    }

    // Transcribing: read-only, nothing to send, Ctrl+Return does nothing and Escape still
    // discards. Staged: the text as plain text, sendable, the focus in the text.
    void stageStatesAndKeys() {
        TempHome home;
        Defaults defaults(home.filePath(QStringLiteral("defaults.conf")));
        VoiceStagePanel stage(&defaults);
        QStringList sent;
        int discarded = 0;
        stage.onSend = [&](const QString& text) { sent << text; };
        stage.onDiscard = [&] { ++discarded; };

        stage.showTranscribing(QGuiApplication::primaryScreen());
        QVERIFY(!stage.staged());
        QVERIFY(stage.textView()->isReadOnly());
        QVERIFY(!stage.sendButton()->isEnabled());
        QCOMPARE(stage.statusLabel()->text(), QStringLiteral("transcribing…"));
        QVERIFY(save(*stage.panel(), QStringLiteral("voice-transcribing.png")));
        QTest::keyClick(stage.textView(), Qt::Key_Return, Qt::ControlModifier);
        stage.send();
        QVERIFY(sent.isEmpty());
        QTest::keyClick(stage.textView(), Qt::Key_Escape);
        QCOMPARE(discarded, 1);
        QVERIFY(!stage.panel()->isVisible());

        stage.showTranscribing(nullptr);
        const QString markup = QStringLiteral("ship <b>Friday</b> &amp; tell Ann");
        stage.showStaged(markup, std::nullopt);
        QVERIFY(stage.staged());
        QVERIFY(!stage.textView()->isReadOnly());
        QVERIFY(stage.sendButton()->isEnabled());
        QCOMPARE(stage.textView()->toPlainText(), markup);
        QCOMPARE(stage.statusLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(stage.statusLabel()->text(), QStringLiteral("audio + text land together"));
        QTRY_VERIFY(stage.panel()->isActiveWindow());
        QTRY_VERIFY(stage.textView()->hasFocus());
        QCOMPARE(stage.textView()->textCursor().position(), markup.size());
        QVERIFY(save(*stage.panel(), QStringLiteral("voice-staged.png")));
        // Tab moves on to Send and back, as in a form; the text keeps no tab.
        QTest::keyClick(stage.textView(), Qt::Key_Tab);
        QCOMPARE(stage.textView()->toPlainText(), markup);
        QTRY_VERIFY(stage.sendButton()->hasFocus());
        QTest::keyClick(stage.sendButton(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(stage.textView()->hasFocus());
        stage.sendButton()->click();
        QCOMPARE(sent, QStringList{markup});
        QVERIFY(!stage.panel()->isVisible());
        QVERIFY(!stage.staged());

        stage.showTranscribing(nullptr);
        stage.showStaged(QString(), QStringLiteral("transcription failed — Ctrl+Return sends the "
                                                   "audio alone"));
        QCOMPARE(stage.statusLabel()->text(),
                 QStringLiteral("transcription failed — Ctrl+Return sends the audio alone"));
        QVERIFY(save(*stage.panel(), QStringLiteral("voice-failed.png")));
        QTest::keyClick(stage.textView(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(sent, (QStringList{markup, QString()}));
        QCOMPARE(discarded, 1);
    }

    // The strip a meeting controller publishes, as the hub shows it.
    void meetingStripPicture() {
        ClientFixture f;
        f.start();
        HubStore::Dependencies deps;
        deps.clock = &f.time;
        deps.scheduler = &f.time;
        deps.defaults = f.defaults.get();
        HubStore store(f.account, f.client->outbox(), CaptureHints{}, deps);
        HubView view(store, {});
        view.show();

        QTemporaryDir folder;
        auto recorder = std::make_shared<FakeMeetingRecorder>();
        auto engine = std::make_shared<FakeSpeechEngine>();
        MeetingController::Dependencies meetingDeps;
        meetingDeps.recorder = recorder;
        meetingDeps.encoder = std::make_shared<FakeMeetingEncoder>();
        meetingDeps.defaults = f.defaults.get();
        meetingDeps.clock = &f.time;
        meetingDeps.scheduler = &f.time;
        meetingDeps.spoolDirectory = folder.path();
        MeetingController meeting(std::move(meetingDeps));
        meeting.onChange = [&](const std::optional<MeetingStripState>& strip) {
            store.meetingChanged(strip);
        };
        meeting.engine = [engine]() -> std::shared_ptr<SpeechEngine> { return engine; };
        meeting.modelReady = [] { return true; };
        recorder->nextSource = MeetingMeta::sourceMic;
        meeting.record();
        QTRY_COMPARE(meeting.state, MeetingState::recording);
        recorder->writeSpool(754 * 16000);
        recorder->onChunk(ChunkWindow{0, 30 * 16000});
        QTRY_COMPARE(engine->windows.size(), 1);
        engine->finishWindow(SpeechEngine::Segments{
            {{1, 4, QStringLiteral("so we ship on Friday and <b>tell</b> the support team first")}},
            VoiceLang::en});
        f.time.advance(1);
        auto* strip = view.findChild<QWidget*>(QStringLiteral("meetingStrip"));
        QVERIFY(strip);
        QTRY_VERIFY(strip->isVisible());
        QCOMPARE(strip->findChild<QLabel*>(QStringLiteral("meetingCaption"))->text(),
                 QStringLiteral("so we ship on Friday and <b>tell</b> the support team first"));
        QCOMPARE(strip->findChild<QLabel*>(QStringLiteral("meetingNote"))->text(),
                 MeetingController::micOnlyNote);
        QTest::qWait(400); // the strip's fade-in
        QVERIFY(save(view, QStringLiteral("meeting-strip.png")));
        meeting.togglePause();
        QTest::qWait(100);
        QVERIFY(save(view, QStringLiteral("meeting-strip-paused.png")));
    }
};

QTEST_MAIN(TestVoicePanels)
#include "TestVoicePanels.moc"
