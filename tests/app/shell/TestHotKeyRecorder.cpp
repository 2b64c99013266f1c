#include "app/shell/HotKeyRecorder.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

using namespace razu;

namespace {

using M = HotKeySpec::Modifiers;

const HotKeySpec summon = HotKeySpec::defaultSummon;          // Alt+Shift+V
const HotKeySpec rewindPause = HotKeyMap::defaultRewindPause; // Alt+Shift+H
const HotKeySpec controlOptionK{M::control | M::option, 40};  // Ctrl+Alt+K

QString stored(const std::optional<HotKeySpec>& spec) {
    return spec ? spec->string() : QStringLiteral("unbound");
}

} // namespace

class TestHotKeyRecorder : public QObject {
    Q_OBJECT
private slots:
    void init() {
        window_ = std::make_unique<QWidget>();
        new QVBoxLayout(window_.get());
        // Where the keys go while recording: a text field beside the recorder.
        field_ = new QLineEdit(window_.get());
        window_->layout()->addWidget(field_);
        changes_.clear();
        held_.clear();
        holdsTaken_ = 0;
    }

    void cleanup() {
        recorder_ = nullptr;
        field_ = nullptr;
        window_.reset();
    }

    void recordsAChord_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("chord");
        QTest::addColumn<QString>("glyphs");
        QTest::newRow("control alt letter")
            << int(Qt::Key_K) << (Qt::ControlModifier | Qt::AltModifier) << "control+option+k"
            << "Ctrl+Alt+K";
        QTest::newRow("meta is command")
            << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::MetaModifier) << "command+space"
            << "Super+Space";
        QTest::newRow("escape with a modifier is a chord")
            << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::AltModifier) << "option+escape"
            << "Alt+Esc";
        QTest::newRow("shift tab")
            << int(Qt::Key_Backtab) << (Qt::ControlModifier | Qt::ShiftModifier)
            << "control+shift+tab"
            << "Ctrl+Shift+Tab";
        QTest::newRow("all four") << int(Qt::Key_1)
                                  << (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier |
                                      Qt::MetaModifier)
                                  << "control+option+shift+command+1"
                                  << "Ctrl+Alt+Shift+Super+1";
    }
    void recordsAChord() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, chord);
        QFETCH(QString, glyphs);
        makeRecorder(summon, summon);

        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QVERIFY(recorder_->isRecording());
        QCOMPARE(recorder_->chordButton()->text(), QStringLiteral("press keys · Esc cancels"));
        QCOMPARE(recorder_->chordButton()->accessibleName(), QStringLiteral("Recording hotkey"));

        QTest::keyClick(field_, Qt::Key(key), modifiers);

        QVERIFY(!recorder_->isRecording());
        QCOMPARE(stored(recorder_->spec()), chord);
        QCOMPARE(changes_, QStringList{chord});
        QCOMPARE(recorder_->chordButton()->text(), glyphs);
        QCOMPARE(recorder_->chordButton()->accessibleName(), QStringLiteral("Hotkey ") + glyphs);
        QCOMPARE(recorder_->chordButton()->accessibleDescription(),
                 QStringLiteral("Click, then press the new combination"));
        QVERIFY(recorder_->reasonLabel()->isHidden());
        QVERIFY(field_->text().isEmpty());
    }

    // Shift+4 on a US keyboard arrives as "$"; the key's place tells it is the 4.
    void shiftedDigitIsRecordedByItsPlace() {
        makeRecorder(summon, summon);
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QKeyEvent dollar(QEvent::KeyPress, Qt::Key_Dollar, Qt::ControlModifier | Qt::ShiftModifier,
                         13, 0x24, 0, QStringLiteral("$"));
        QApplication::sendEvent(field_, &dollar);
        QCOMPARE(changes_, QStringList{QStringLiteral("control+shift+4")});
        QVERIFY(field_->text().isEmpty());
    }

    // A bare key, a modifier on its own or a refused chord leaves the control recording, and
    // the next chord is taken.
    void refusalsKeepRecording_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("reason");
        const QString bare = QStringLiteral("add a modifier — a bare key would eat plain typing");
        QTest::newRow("bare letter") << int(Qt::Key_X) << Qt::KeyboardModifiers() << bare;
        QTest::newRow("bare return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << bare;
        QTest::newRow("bare function key") << int(Qt::Key_F5) << Qt::KeyboardModifiers() << bare;
        QTest::newRow("clipboard chord") << int(Qt::Key_C) << (Qt::AltModifier | Qt::ShiftModifier)
                                         << QStringLiteral("Alt+Shift+C snaps the clipboard");
        QTest::newRow("browser recorder chord")
            << int(Qt::Key_A) << (Qt::AltModifier | Qt::ShiftModifier)
            << QStringLiteral("Alt+Shift+A is the browser recorder's annotate");
        QTest::newRow("held by another purpose")
            << int(Qt::Key_H) << (Qt::AltModifier | Qt::ShiftModifier)
            << QStringLiteral("Alt+Shift+H pauses Rewind");
        QTest::newRow("key without a name")
            << int(Qt::Key_F5) << Qt::KeyboardModifiers(Qt::ControlModifier)
            << HotKeyRecorder::unnamedKeyReason;
        // What the desktop keeps for its own screenshots is named as such.
        QTest::newRow("the desktop's screenshot key")
            << int(Qt::Key_Print) << Qt::KeyboardModifiers(Qt::ShiftModifier)
            << QStringLiteral("Shift+Print is the desktop's own screenshot key");
        QTest::newRow("the desktop's screenshot key alone")
            << int(Qt::Key_Print) << Qt::KeyboardModifiers()
            << QStringLiteral("Print is the desktop's own screenshot key");
    }
    void refusalsKeepRecording() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, reason);
        makeRecorder(summon, summon);
        held_.push_back({rewindPause, QStringLiteral(" pauses Rewind")});
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);

        QTest::keyClick(field_, Qt::Key_Control, Qt::ControlModifier);
        QVERIFY(!recorder_->reason());

        QTest::keyClick(field_, Qt::Key(key), modifiers);
        QVERIFY(recorder_->isRecording());
        QCOMPARE(recorder_->reason(), std::optional(reason));
        QVERIFY(!recorder_->reasonLabel()->isHidden());
        QCOMPARE(recorder_->reasonLabel()->text(), reason);
        QCOMPARE(stored(recorder_->spec()), summon.string());
        QVERIFY(changes_.isEmpty());
        QVERIFY(field_->text().isEmpty());

        QTest::keyClick(field_, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!recorder_->isRecording());
        QCOMPARE(changes_, QStringList{QStringLiteral("control+option+k")});
        QVERIFY(!recorder_->reason());
        QVERIFY(recorder_->reasonLabel()->isHidden());
    }

    void escapeCancelsAndClearsTheReason() {
        makeRecorder(controlOptionK, summon);
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QTest::keyClick(field_, Qt::Key_Q);
        QCOMPARE(recorder_->reasonLabel()->text(), HotKeyRecorder::bareKeyReason);
        QTest::keyClick(field_, Qt::Key_Escape);

        QVERIFY(!recorder_->isRecording());
        QCOMPARE(stored(recorder_->spec()), QStringLiteral("control+option+k"));
        QVERIFY(changes_.isEmpty());
        QVERIFY(!recorder_->reason());
        QVERIFY(recorder_->reasonLabel()->isHidden());
        QCOMPARE(recorder_->chordButton()->text(), QStringLiteral("Ctrl+Alt+K"));

        // Keys go their usual way again.
        QTest::keyClick(field_, Qt::Key_Q);
        QCOMPARE(field_->text(), QStringLiteral("q"));

        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QVERIFY(recorder_->isRecording());
        QVERIFY(!recorder_->reason());
        QVERIFY(recorder_->reasonLabel()->isHidden());

        // The chord button cancels too, the refusal with it.
        QTest::keyClick(field_, Qt::Key_Q);
        QVERIFY(recorder_->reason());
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QVERIFY(!recorder_->isRecording());
        QVERIFY(!recorder_->reason());
        QVERIFY(recorder_->reasonLabel()->isHidden());
        QVERIFY(changes_.isEmpty());
    }

    void linkShowsOnlyWhenItWouldChangeSomething() {
        makeRecorder(summon, summon);
        QVERIFY(recorder_->resetLink()->isHidden());

        recorder_->setSpec(controlOptionK);
        QVERIFY(!recorder_->resetLink()->isHidden());
        QCOMPARE(recorder_->resetLink()->text(), QStringLiteral("reset to Alt+Shift+V"));
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QVERIFY(recorder_->resetLink()->isHidden());
        QTest::keyClick(field_, Qt::Key_Escape);
        QVERIFY(!recorder_->resetLink()->isHidden());
        QVERIFY(changes_.isEmpty());

        // Without a reset chord the link unbinds.
        makeRecorder(std::nullopt, std::nullopt);
        QVERIFY(recorder_->resetLink()->isHidden());
        QCOMPARE(recorder_->chordButton()->text(), QStringLiteral("unbound"));
        QCOMPARE(recorder_->chordButton()->accessibleName(), QStringLiteral("Hotkey unbound"));
        recorder_->setSpec(controlOptionK);
        QVERIFY(!recorder_->resetLink()->isHidden());
        QCOMPARE(recorder_->resetLink()->text(), QStringLiteral("unbind"));
    }

    void resetWritesTheResetChord() {
        makeRecorder(controlOptionK, rewindPause);
        QTest::mouseClick(recorder_->resetLink(), Qt::LeftButton);
        QCOMPARE(changes_, QStringList{rewindPause.string()});
        QCOMPARE(recorder_->chordButton()->text(), QStringLiteral("Alt+Shift+H"));
        QVERIFY(recorder_->resetLink()->isHidden());
    }

    // The meeting chord took Alt+Shift+H meanwhile: the Rewind pause cannot go back to it.
    void refusedResetChangesNothing() {
        makeRecorder(controlOptionK, rewindPause);
        held_.push_back({rewindPause, QStringLiteral(" toggles meeting recording")});
        QTest::mouseClick(recorder_->resetLink(), Qt::LeftButton);

        QVERIFY(changes_.isEmpty());
        QCOMPARE(stored(recorder_->spec()), QStringLiteral("control+option+k"));
        QCOMPARE(recorder_->reasonLabel()->text(),
                 QStringLiteral("Alt+Shift+H toggles meeting recording"));
        QVERIFY(!recorder_->reasonLabel()->isHidden());
        QVERIFY(!recorder_->resetLink()->isHidden());
        QVERIFY(!recorder_->isRecording());
    }

    void unbindWritesNoChord() {
        makeRecorder(controlOptionK, std::nullopt);
        QTest::mouseClick(recorder_->resetLink(), Qt::LeftButton);
        QCOMPARE(changes_, QStringList{QStringLiteral("unbound")});
        QCOMPARE(recorder_->spec(), std::nullopt);
        QCOMPARE(recorder_->chordButton()->text(), QStringLiteral("unbound"));
        QVERIFY(recorder_->resetLink()->isHidden());
    }

    // The owner could not register the chord and puts the old one back.
    void ownerMayRevertAnAcceptedChord() {
        makeRecorder(summon, summon);
        recorder_->onChange = [this](const std::optional<HotKeySpec>& spec) {
            changes_ << stored(spec);
            recorder_->setSpec(summon);
        };
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QTest::keyClick(field_, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(changes_, QStringList{QStringLiteral("control+option+k")});
        QCOMPARE(recorder_->spec(), std::optional(summon));
        QCOMPARE(recorder_->chordButton()->text(), QStringLiteral("Alt+Shift+V"));
    }

    void shortcutsDoNotFireWhileRecording() {
        makeRecorder(summon, summon);
        QAction action;
        action.setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
        action.setShortcutContext(Qt::ApplicationShortcut);
        field_->addAction(&action);
        QSignalSpy triggered(&action, &QAction::triggered);
        field_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(field_));

        QTest::keyClick(field_, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(triggered.size(), 1);

        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QTest::keyClick(field_, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(triggered.size(), 1);
        QCOMPARE(changes_, QStringList{QStringLiteral("control+option+k")});
    }

    void holdsTheOwnersGrabsOnlyWhileRecording() {
        makeRecorder(summon, summon);
        QCOMPARE(holdsAlive(), 0);
        // Through a refusal and a bare key the hold stays; Escape ends it.
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QCOMPARE(holdsAlive(), 1);
        QTest::keyClick(field_, Qt::Key_C, Qt::AltModifier | Qt::ShiftModifier);
        QTest::keyClick(field_, Qt::Key_Q);
        QCOMPARE(holdsAlive(), 1);
        QTest::keyClick(field_, Qt::Key_Escape);
        QCOMPARE(holdsAlive(), 0);
        QCOMPARE(holdsTaken_, 1);

        // An accepted chord ends it; so do the reset link and a second click.
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QTest::keyClick(field_, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(holdsAlive(), 0);
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QCOMPARE(holdsAlive(), 0);
        QCOMPARE(holdsTaken_, 3);
    }

    void longTextsFitTheRow() {
        // A narrow row: the prompt is cut to fit with the whole of it in the tooltip, and a
        // reason wraps instead of running out of the window.
        makeRecorder(summon, summon);
        window_->setFixedWidth(150);
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QTest::keyClick(field_, Qt::Key_Q);
        // The window manager's answer to the new width and the wrapped label's second pass
        // come on later turns of the event loop.
        QLabel* reason = recorder_->reasonLabel();
        QTRY_VERIFY(window_->width() == 150 && reason->height() > reason->fontMetrics().height());
        const QRect inside = window_->rect();
        for (QWidget* part :
             {static_cast<QWidget*>(recorder_->chordButton()), static_cast<QWidget*>(reason)}) {
            const QRect placed(part->mapTo(window_.get(), QPoint(0, 0)), part->size());
            QVERIFY2(inside.contains(placed), qPrintable(part->objectName()));
        }
        // The button decides its tooltip when it paints.
        const auto tooltip = [this] {
            recorder_->chordButton()->repaint();
            return recorder_->chordButton()->toolTip();
        };
        QCOMPARE(tooltip(), recorder_->chordButton()->text());

        // With room enough nothing is cut and there is no tooltip.
        window_->setMinimumWidth(0);
        window_->setMaximumWidth(QWIDGETSIZE_MAX);
        window_->resize(700, window_->height());
        // The window manager answers the resize in its own time.
        QTRY_COMPARE(tooltip(), QString());
    }

    void closingTheWindowStopsRecording() {
        makeRecorder(summon, summon);
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QVERIFY(recorder_->isRecording());
        QCOMPARE(holdsAlive(), 1);

        window_->close();
        QVERIFY(!recorder_->isRecording());
        QCOMPARE(holdsAlive(), 0);
        QTest::keyClick(field_, Qt::Key_X);
        QCOMPARE(field_->text(), QStringLiteral("x"));
        QVERIFY(changes_.isEmpty());

        // Destroyed while recording: nothing is left listening to the keys.
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QVERIFY(recorder_->isRecording());
        QCOMPARE(holdsAlive(), 1);
        delete recorder_;
        recorder_ = nullptr;
        QCOMPARE(holdsAlive(), 0);
        QTest::keyClick(field_, Qt::Key_Y);
        QCOMPARE(field_->text(), QStringLiteral("xy"));
    }

    // Recording ends when the user goes to another window: the owner's chords come back at
    // once, and keys typed into another window of the program reach it, also one that
    // arrives there before the recorder has heard that its window lost the focus.
    void leavingTheWindowStopsRecording() {
        makeRecorder(summon, summon);
        QLineEdit elsewhere;
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));

        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QVERIFY(recorder_->isRecording());
        elsewhere.activateWindow();
        QTRY_VERIFY(!recorder_->isRecording());
        QCOMPARE(holdsAlive(), 0);
        QTest::keyClick(&elsewhere, Qt::Key_X);
        QCOMPARE(elsewhere.text(), QStringLiteral("x"));
        QTest::keyClick(&elsewhere, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(changes_.isEmpty());
        elsewhere.clear();

        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QTest::mouseClick(recorder_->chordButton(), Qt::LeftButton);
        QVERIFY(recorder_->isRecording());
        QTest::keyClick(&elsewhere, Qt::Key_Y);
        QVERIFY(!recorder_->isRecording());
        QCOMPARE(holdsAlive(), 0);
        QCOMPARE(elsewhere.text(), QStringLiteral("y"));
        QVERIFY(changes_.isEmpty());
        QCOMPARE(recorder_->spec(), std::optional(summon));
    }

private:
    struct Held {
        HotKeySpec spec;
        QString role;
    };

    // Builds a recorder into the window the way the settings window does: it refuses chords
    // another purpose holds, then the reserved ones.
    void makeRecorder(std::optional<HotKeySpec> spec, std::optional<HotKeySpec> reset) {
        delete recorder_;
        recorder_ = new HotKeyRecorder(
            spec, reset,
            [this](const HotKeySpec& candidate) -> std::optional<QString> {
                for (const Held& held : held_)
                    if (held.spec == candidate) return candidate.display() + held.role;
                return HotKeyMap::fixedReason(candidate);
            },
            window_.get());
        recorder_->onChange = [this](const std::optional<HotKeySpec>& chord) {
            changes_ << stored(chord);
        };
        recorder_->holdWhileRecording = [this]() -> std::shared_ptr<void> {
            ++holdsTaken_;
            auto hold = std::make_shared<int>(0);
            hold_ = hold;
            return hold;
        };
        window_->layout()->addWidget(recorder_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // Recording lasts while the recorder's window is the active one.
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    std::unique_ptr<QWidget> window_;
    QLineEdit* field_ = nullptr; // in the window
    HotKeyRecorder* recorder_ = nullptr;
    QStringList changes_;
    std::vector<Held> held_;
    // The owner's side of holdWhileRecording: how often it was asked, and the last hold.
    int holdsTaken_ = 0;
    std::weak_ptr<int> hold_;
    int holdsAlive() const { return hold_.expired() ? 0 : 1; }
};

QTEST_MAIN(TestHotKeyRecorder)
#include "TestHotKeyRecorder.moc"
