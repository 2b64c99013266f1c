// The settings window: the host builds one window and hides it on close, every tab keeps
// the 520 × 420 size, the controls show what the features apply with empty preferences and
// follow writes made elsewhere, the text fields commit on Return and when their tab is left,
// and the toast follows the corner chosen here.

#include "SettingsFixture.h"

#include "app/settings/GeneralTab.h"
#include "app/settings/SettingsWidgets.h"
#include "app/shell/HotKeyRecorder.h"
#include "app/shell/LoginItem.h"
#include "app/shell/ToastPanel.h"
#include "app/voice/VoiceEngine.h"
#include "core/settings/PreferenceKeys.h"
#include "core/settings/SettingsForms.h"
#include "support/X11TestKeys.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

using namespace razu;
using namespace razu::test;
namespace Keys = PreferenceKeys;

namespace {

void type(QLineEdit* field, const QString& text) {
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

QString comboValue(QComboBox* box) {
    return box->currentData().toString();
}

// Chooses the row showing the value, as a click on it would.
void choose(QComboBox* box, const QString& value) {
    const int index = box->findData(value);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// What a picker, stepper or time field shows.
QString shown(QWidget* control) {
    if (auto* box = qobject_cast<QComboBox*>(control)) return box->currentText();
    return qobject_cast<QAbstractSpinBox*>(control)->text();
}

// Counts the wheel events the display delivers, at the window they come to.
class WheelCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel && watched->isWindowType()) ++count;
        return false;
    }
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void showBuildsOneWindowAndRefreshes() {
        SettingsFixture s;
        s.build();
        QVERIFY(!s.host->window());
        QWidget* window = s.show();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Brisquel Vuze — Settings"));
        // The program's own picture in the window list, not the desktop's blank one.
        QVERIFY(!window->windowIcon().isNull());
        QCOMPARE(window->size(), QSize(520, 420));
        QVERIFY(window->isVisible());
        s.showTab(QStringLiteral("Account"));
        QCOMPARE(s.part<QLabel>("statusLine")->text(), s.f.account->statusLine());
        QVERIFY(s.part<QPushButton>("signOut")->isEnabled());

        window->close();
        QVERIFY(!window->isVisible());
        s.f.keychain->set("brisquel", s.f.service.origin(), KeychainLookup::absent());
        s.f.account->invalidateToken();
        QCOMPARE(s.show(), window);
        QVERIFY(window->isVisible());
        QVERIFY(!s.part<QPushButton>("signOut")->isEnabled());
        QCOMPARE(s.part<QLabel>("statusLine")->text(), s.f.account->statusLine());
    }

    void closingStopsARunningSignIn() {
        SettingsFixture s;
        s.f.service.reply("POST", "/api/v1/cli/auth",
                          FakeReply::status(500).withDelay(std::chrono::milliseconds(300)));
        s.build();
        s.showTab(QStringLiteral("Account"));
        auto* signIn = s.part<QPushButton>("signIn");
        QCOMPARE(signIn->text(), QStringLiteral("Sign In…"));
        signIn->click();
        QVERIFY(s.model().dancing());
        QCOMPARE(signIn->text(), QStringLiteral("Cancel"));
        QVERIFY(s.f.service.waitForRequests(1));

        s.host->window()->close();
        QVERIFY(!s.model().dancing());
        QVERIFY(s.model().danceLine().isEmpty());
        s.show();
        QCOMPARE(signIn->text(), QStringLiteral("Sign In…"));
    }

    // A prompt that names a setting opens the window on that setting's tab; without one the
    // window keeps the tab it was left on. Escape and Ctrl+W close it from any control,
    // except the key a control takes for itself (a chord being recorded).
    void opensOnTheTabAskedForAndClosesOnItsKeys() {
        SettingsFixture s;
        s.build();
        const auto current = [&] { return s.tabs()->tabText(s.tabs()->currentIndex()); };
        s.host->show(SettingsTab::voice);
        QCOMPARE(current(), QStringLiteral("Voice"));
        QWidget* window = s.host->window();
        QVERIFY(QTest::qWaitForWindowActive(window));
        s.host->show();
        QCOMPARE(current(), QStringLiteral("Voice"));
        s.host->show(SettingsTab::account);
        QCOMPARE(current(), QStringLiteral("Account"));
        s.host->show(SettingsTab::rewind);
        QCOMPARE(current(), QStringLiteral("Rewind"));

        s.host->show(SettingsTab::account);
        auto* field = s.part<QLineEdit>("baseURL");
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        // Ctrl+W is a shortcut of the window, which has to be the active one.
        s.host->show(SettingsTab::toast);
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* corner = s.part<QComboBox>("corner");
        corner->setFocus();
        QTest::keyClick(corner, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!window->isVisible());

        s.host->show(SettingsTab::general);
        auto* recorder = s.part<HotKeyRecorder>("summonRecorder");
        recorder->chordButton()->click();
        QVERIFY(recorder->isRecording());
        QTest::keyClick(recorder->chordButton(), Qt::Key_Escape);
        QVERIFY(!recorder->isRecording());
        QVERIFY(window->isVisible());
        QTest::keyClick(recorder->chordButton(), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
    }

    // A window made large keeps each page's column at a readable width on the left: the
    // chords stay near their labels instead of at the far edge.
    void aLargeWindowKeepsTheColumnsReadable() {
        SettingsFixture s;
        s.build();
        QWidget* window = s.show();
        window->resize(1600, 1000);
        QTabWidget* tabs = s.tabs();
        QTRY_VERIFY(tabs->width() >= 1500);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            auto* page = qobject_cast<SettingsPage*>(tabs->currentWidget());
            QVERIFY(page);
            QTRY_VERIFY2(page->width() >= 1500, qPrintable(tabs->tabText(i)));
            QTRY_VERIFY2(page->content()->width() > 400, qPrintable(tabs->tabText(i)));
            QVERIFY2(page->content()->width() <= SettingsPage::readableWidth,
                     qPrintable(tabs->tabText(i)));
            QCOMPARE(page->content()->x(), 0);
        }
        tabs->setCurrentIndex(0);
        auto* summon = s.part<HotKeyRecorder>("summonRecorder");
        QTRY_VERIFY(summon->chordButton()->isVisible());
        const QPoint chordEnd = summon->chordButton()->mapTo(
            tabs->currentWidget(), summon->chordButton()->rect().topRight());
        QVERIFY2(chordEnd.x() <= SettingsPage::readableWidth,
                 qPrintable(QString::number(chordEnd.x())));

        // Made small again, the column fills the window as before.
        window->resize(520, 420);
        QTRY_COMPARE(tabs->width(), 520);
        auto* page = qobject_cast<SettingsPage*>(tabs->currentWidget());
        QTRY_VERIFY(page->content()->width() >= 500);
    }

    void everyTabKeepsTheWindowSize() {
        SettingsFixture s;
        s.build();
        QWidget* window = s.show();
        QTabWidget* tabs = s.tabs();
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        QCOMPARE(titles,
                 QStringList({"General", "Capture", "Rewind", "Toast", "Voice", "Account"}));
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // A page shown for the first time is laid out on a later turn of the event loop.
            // The page fills the width: nothing needs a sideways scroll.
            QTRY_VERIFY2(tabs->currentWidget()->width() >= 500, qPrintable(titles[i]));
            QCOMPARE(window->size(), QSize(520, 420));
            QCOMPARE(tabs->size(), QSize(520, 420));
        }
    }

    void emptyPreferencesShowWhatTheFeaturesApply() {
        SettingsFixture s;
        s.build();
        s.show();
        QVERIFY(s.part<QCheckBox>("nudgeEnabled")->isChecked());
        QCOMPARE(s.part<QTimeEdit>("nudgeTime")->time(), QTime(18, 0));
        QVERIFY(!s.part<QCheckBox>("calendarEvent")->isChecked());
        QCOMPARE(comboValue(s.part<QComboBox>("corner")), QStringLiteral("bottomRight"));
        QCOMPARE(s.part<QLineEdit>("seconds")->text(), QString());
        QCOMPARE(s.part<QLineEdit>("seconds")->placeholderText(), QStringLiteral("10"));
        QCOMPARE(comboValue(s.part<QComboBox>("language")), QStringLiteral("auto"));
        QCOMPARE(comboValue(s.part<QComboBox>("model")),
                 QStringLiteral("openai_whisper-large-v3-v20240930_turbo_632MB"));
        QCOMPARE(comboValue(s.part<QComboBox>("transcribe")), QStringLiteral("local"));
        QCOMPARE(s.part<QLineEdit>("baseURL")->text(), QString());
        QCOMPARE(s.part<QLineEdit>("baseURL")->placeholderText(),
                 s.f.account->baseURL().toString());
        // Showing the window wrote nothing.
        QVERIFY(s.defaults().value(Keys::nudgeEnabled).isNull());
        QVERIFY(!s.defaults().contains(Keys::toastCorner));
    }

    void writesFromElsewhereShowAtOnce() {
        SettingsFixture s;
        s.build();
        s.show();
        s.defaults().set(Keys::toastCorner, QStringLiteral("topLeft"));
        QCOMPARE(comboValue(s.part<QComboBox>("corner")), QStringLiteral("topLeft"));
        s.defaults().set(Keys::nudgeHour, 7);
        s.defaults().set(Keys::nudgeMinute, 45);
        QCOMPARE(s.part<QTimeEdit>("nudgeTime")->time(), QTime(7, 45));
        s.defaults().set(Keys::captureCalendarEvent, true);
        QVERIFY(s.part<QCheckBox>("calendarEvent")->isChecked());
        QVERIFY(
            s.part<QLabel>("calendarHint")->text().startsWith(QStringLiteral("reads the event")));
        s.defaults().set(Keys::voiceLanguage, QStringLiteral("cs"));
        QCOMPARE(comboValue(s.part<QComboBox>("language")), QStringLiteral("cs"));
        s.defaults().set(Keys::meetingTranscribe, QStringLiteral("server"));
        QCOMPARE(comboValue(s.part<QComboBox>("transcribe")), QStringLiteral("server"));
        QVERIFY(s.part<QLabel>("meetingsFooter")
                    ->text()
                    .startsWith(QStringLiteral("the audio uploads without a transcript")));
    }

    void startAtLoginShowsWhatTheSystemSays() {
        SettingsFixture s;
        s.build();
        s.show();
        auto* toggle = s.part<QCheckBox>("startAtLogin");
        QVERIFY(!toggle->isChecked());
        toggle->click();
        QVERIFY(LoginItem::isEnabled());
        QVERIFY(toggle->isChecked());
        toggle->click();
        QVERIFY(!LoginItem::isEnabled());
        QVERIFY(!toggle->isChecked());

        // The entry cannot be written: the switch stays off and says why.
        QVERIFY(QDir().mkpath(LoginItem::desktopFile()));
        toggle->click();
        QVERIFY(!toggle->isChecked());
        auto* hint = s.part<QLabel>("loginHint");
        QVERIFY(!hint->text().isEmpty());
        QVERIFY(!hint->isHidden());
        QCOMPARE(s.model().loginHint(), hint->text());
    }

    void nudgeSwitchAndTime() {
        SettingsFixture s;
        s.build();
        s.show();
        auto* time = s.part<QTimeEdit>("nudgeTime");
        time->setTime(QTime(7, 45));
        QCOMPARE(s.defaults().number(Keys::nudgeHour), std::optional<double>(7));
        QCOMPARE(s.defaults().number(Keys::nudgeMinute), std::optional<double>(45));
        s.part<QCheckBox>("nudgeEnabled")->click();
        QCOMPARE(s.defaults().boolean(Keys::nudgeEnabled), std::optional<bool>(false));
        QVERIFY(time->isHidden());
        QCOMPARE(s.defaults().number(Keys::nudgeHour), std::optional<double>(7));
        s.part<QCheckBox>("nudgeEnabled")->click();
        QVERIFY(!time->isHidden());
        QCOMPARE(time->time(), QTime(7, 45));
    }

    void captureTabTexts() {
        SettingsFixture s;
        s.build();
        s.showTab(QStringLiteral("Capture"));
        // This desktop leaves Shift+Super+3 / Shift+Super+4 to the snaps.
        QCOMPARE(s.part<QLabel>("area")->text(), QStringLiteral("Shift+Super+4"));
        QCOMPARE(s.part<QLabel>("screen")->text(), QStringLiteral("Shift+Super+3"));
        QCOMPARE(s.part<QLabel>("clipboard")->text(), QStringLiteral("Alt+Shift+C"));
        QCOMPARE(s.part<QLabel>("voice")->text(), QStringLiteral("Alt+Shift+M"));
        QVERIFY(s.part<QPushButton>("claimNative")->isHidden());
        QVERIFY(s.part<QLabel>("screenshotHint")
                    ->text()
                    .startsWith(QStringLiteral("bound to Shift+Super+3")));

        auto* calendar = s.part<QCheckBox>("calendarEvent");
        const QString off = s.part<QLabel>("calendarHint")->text();
        QVERIFY(off.startsWith(QStringLiteral("off — the active window's app")));
        calendar->click();
        QCOMPARE(s.defaults().boolean(Keys::captureCalendarEvent), std::optional<bool>(true));
        QVERIFY(s.part<QLabel>("calendarHint")->text() != off);
    }

    void whatTheDesktopAllowsIsWhatTheTabsShow() {
        SettingsFixture s;
        s.keys->desktopChooses = true;
        s.keys->confirmed = {{1, "Meta+Shift+4"}, {4, "Meta+Space"}};
        s.build();
        // The desktop's own words for the keys it confirmed, and that it decides them.
        s.showTab(QStringLiteral("General"));
        auto* summon = s.part<HotKeyRecorder>("summonRecorder");
        QCOMPARE(summon->chordButton()->text(), QStringLiteral("Meta+Space"));
        QVERIFY(summon->isEnabled());
        QCOMPARE(s.part<QLabel>("summonError")->text(), desktopKeysHint());
        s.keys->confirmed[4] = QStringLiteral("Meta+H");
        s.model().hotKeysChanged();
        QCOMPARE(summon->chordButton()->text(), QStringLiteral("Meta+H"));

        s.showTab(QStringLiteral("Capture"));
        QCOMPARE(s.part<QLabel>("area")->text(), QStringLiteral("Meta+Shift+4"));
        QCOMPARE(s.part<QLabel>("voice")->text(), QStringLiteral("not confirmed by the desktop"));
        QVERIFY(s.part<QLabel>("screenshotHint")->isHidden());

        // No screenshot portal: the area and screen rows say so.
        s.screenSnapsUnavailable = true;
        s.model().hotKeysChanged();
        QCOMPARE(s.part<QLabel>("area")->text(), CaptureForm::noScreenSnapsRow());
        QCOMPARE(s.part<QLabel>("screen")->text(), CaptureForm::noScreenSnapsRow());

        // Declined: nothing fires; the recorders are off, say that there is none on this
        // desktop and why, the Rewind one too; how to record a chord, and which chords stay
        // free, are not told.
        const QString reason = QStringLiteral("The desktop's question was declined");
        s.keys->unavailable = reason;
        s.model().hotKeysChanged();
        s.rewind().hotKeysChanged();
        QCOMPARE(s.part<QLabel>("clipboard")->text(), QStringLiteral("none on this desktop"));
        auto* meeting = s.part<HotKeyRecorder>("meetingRecorder");
        QVERIFY(!meeting->isEnabled());
        QCOMPARE(meeting->chordButton()->text(), QStringLiteral("none on this desktop"));
        // Meetings are in the tray menu and the hub, which is what matters here.
        QCOMPARE(s.part<QLabel>("meetingError")->text(), meetingWithoutHotKeys());
        QVERIFY(s.part<QLabel>("recorderHint")->isHidden());
        s.showTab(QStringLiteral("General"));
        QVERIFY(!summon->isEnabled());
        QCOMPARE(summon->chordButton()->text(), QStringLiteral("none on this desktop"));
        QVERIFY(summon->resetLink()->isHidden());
        QCOMPARE(s.part<QLabel>("summonError")->text(), reason);
        QVERIFY(s.part<QLabel>("recorderHelp")->isHidden());
        s.showTab(QStringLiteral("Rewind"));
        QVERIFY(!s.part<HotKeyRecorder>("pauseRecorder")->isEnabled());
        QCOMPARE(s.part<QLabel>("pauseError")->text(), pauseWithoutHotKeys());
        QVERIFY(!s.part<QLabel>("privacyFooter")->text().contains(QStringLiteral("Pause capture")));

        // The desktop answers again: the chords and the help come back.
        s.keys->unavailable.reset();
        s.model().hotKeysChanged();
        s.showTab(QStringLiteral("General"));
        QVERIFY(summon->isEnabled());
        QVERIFY(!s.part<QLabel>("recorderHelp")->isHidden());
    }

    void theMeetingRecorderRefusesTheSummonChord() {
        SettingsFixture s;
        s.build();
        s.showTab(QStringLiteral("Capture"));
        auto* recorder = s.part<HotKeyRecorder>("meetingRecorder");
        QCOMPARE(recorder->spec(), std::nullopt);
        recorder->chordButton()->click();
        QVERIFY(recorder->isRecording());
        QTest::keyClick(recorder->chordButton(), Qt::Key_V, Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(recorder->reason(),
                 std::optional<QString>(QStringLiteral("Alt+Shift+V summons the HUD")));
        QVERIFY(!s.defaults().contains(QStringLiteral("meetingHotkey")));
        QCOMPARE(s.hotKeys->meeting(), std::nullopt);

        // Still recording: a free chord is bound and stored; "unbind" removes the key again.
        QVERIFY(recorder->isRecording());
        QTest::keyClick(recorder->chordButton(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(s.hotKeys->meeting().has_value());
        QCOMPARE(s.defaults().string(QStringLiteral("meetingHotkey")),
                 std::optional<QString>(QStringLiteral("control+option+k")));
        QCOMPARE(s.summonRebound, 1);
        recorder->resetLink()->click();
        QCOMPARE(s.hotKeys->meeting(), std::nullopt);
        QVERIFY(!s.defaults().contains(QStringLiteral("meetingHotkey")));
        QCOMPARE(recorder->spec(), std::nullopt);
    }

    void lingerFieldCommits() {
        SettingsFixture s;
        s.build();
        s.showTab(QStringLiteral("Toast"));
        auto* seconds = s.part<QLineEdit>("seconds");
        auto* error = s.part<QLabel>("secondsError");
        type(seconds, QStringLiteral("120.5"));
        QVERIFY(!error->isHidden());
        QCOMPARE(error->text(), QStringLiteral("0 – 120 seconds"));
        QVERIFY(!s.defaults().contains(Keys::toastSeconds));
        QCOMPARE(seconds->text(), QStringLiteral("120.5")); // what was typed stays
        type(seconds, QStringLiteral(" 7.5 "));
        QVERIFY(error->isHidden());
        QCOMPARE(s.defaults().number(Keys::toastSeconds), std::optional<double>(7.5));

        // Typed but not submitted: leaving the tab stores it.
        seconds->setText(QStringLiteral("15"));
        s.showTab(QStringLiteral("Voice"));
        QCOMPARE(s.defaults().number(Keys::toastSeconds), std::optional<double>(15));
        s.showTab(QStringLiteral("Toast"));
        type(seconds, QString());
        QVERIFY(!s.defaults().contains(Keys::toastSeconds));
    }

    void theNextToastUsesTheChosenCorner() {
        SettingsFixture s;
        s.build();
        s.showTab(QStringLiteral("Toast"));
        ToastPanel::Dependencies deps;
        deps.defaults = s.f.defaults.get();
        deps.clock = &s.f.time;
        deps.scheduler = &s.f.time;
        ToastPanel toast(deps);
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect visible = screen->availableGeometry();
        const auto shownAt = [&] {
            toast.show(QImage(), QStringLiteral("Standup"), 1, std::nullopt, {}, screen);
            // The slide-in ends where the toast stays.
            s.f.time.advance(1);
            QTest::qWait(400);
            return toast.window()->geometry();
        };
        QRect frame = shownAt();
        QVERIFY2(frame.right() > visible.center().x() && frame.bottom() > visible.center().y(),
                 "bottom right by default");
        choose(s.part<QComboBox>("corner"), QStringLiteral("topLeft"));
        QCOMPARE(s.defaults().string(Keys::toastCorner),
                 std::optional<QString>(QStringLiteral("topLeft")));
        frame = shownAt();
        QVERIFY2(frame.left() < visible.center().x() && frame.top() < visible.center().y(),
                 "top left once chosen");
    }

    void baseURLFieldCommits() {
        SettingsFixture s;
        s.build();
        s.showTab(QStringLiteral("Account"));
        auto* field = s.part<QLineEdit>("baseURL");
        auto* error = s.part<QLabel>("baseURLError");
        const QString inEffect = s.f.account->baseURL().toString();
        for (const QString& wrong :
             {QStringLiteral("brisquel.example"), QStringLiteral("ftp://brisquel.example"),
              QStringLiteral("HTTPS://brisquel.example"), QStringLiteral("httpx://x.example")}) {
            type(field, wrong);
            QCOMPARE(error->text(), QStringLiteral("needs an http(s) URL"));
            QVERIFY(!error->isHidden());
            QVERIFY(!s.defaults().contains(Keys::baseURL));
        }
        type(field, QStringLiteral("  https://brisquel.example/x  "));
        QVERIFY(error->isHidden());
        QCOMPARE(s.defaults().string(Keys::baseURL),
                 std::optional<QString>(QStringLiteral("https://brisquel.example/x")));
        // The footer keeps the base URL of this run.
        QCOMPARE(s.part<QLabel>("serverFooter")->text(),
                 QStringLiteral("base URL applies on relaunch · blank = ") + inEffect);
        field->clear();
        s.showTab(QStringLiteral("General"));
        QVERIFY(!s.defaults().contains(Keys::baseURL));
    }

    void signOutAndRetryKeychain() {
        SettingsFixture s;
        s.build();
        s.showTab(QStringLiteral("Account"));
        s.model().setDanceLine(QStringLiteral("earlier line"));
        s.part<QPushButton>("signOut")->click();
        QCOMPARE(s.f.keychain->token(s.f.service.origin()), std::nullopt);
        QVERIFY(s.part<QLabel>("danceLine")->isHidden());
        QVERIFY(!s.part<QPushButton>("signOut")->isEnabled());
        QCOMPARE(s.part<QLabel>("statusLine")->text(), s.f.account->statusLine());

        s.part<QPushButton>("retryKeychain")->click();
        QCOMPARE(s.part<QLabel>("danceLine")->text(),
                 QStringLiteral("re-read the keyring — still no usable credential"));
        s.f.keychain->setToken(s.f.service.origin(), QStringLiteral("tok-2"));
        s.part<QPushButton>("retryKeychain")->click();
        QCOMPARE(s.part<QLabel>("danceLine")->text(),
                 QStringLiteral("credential re-read — checking with the server…"));
        QVERIFY(s.part<QPushButton>("signOut")->isEnabled());
    }

    // With the token from the environment no sign-out can end the session; the button
    // says where the token comes from, and the stored credential goes all the same.
    void signOutWithTheEnvironmentsTokenSaysWhereItComesFrom() {
        SettingsFixture s;
        s.f.environment.insert(QStringLiteral("BRISQUEL_TOKEN"), QStringLiteral("tok-env"));
        s.build();
        s.showTab(QStringLiteral("Account"));
        QTRY_VERIFY(s.model().isSignedIn());
        auto* signOut = s.part<QPushButton>("signOut");
        const QString stays = *AccountForm::tokenStays(QStringLiteral("$BRISQUEL_TOKEN"));
        QCOMPARE(signOut->toolTip(), stays);
        signOut->click();
        QCOMPARE(s.f.keychain->token(s.f.service.origin()), std::nullopt);
        QCOMPARE(s.f.account->tokenState().token, std::optional<QString>("tok-env"));
        auto* line = s.part<QLabel>("danceLine");
        QVERIFY(!line->isHidden());
        QCOMPARE(line->text(), stays);
    }

    void voiceTab() {
        SettingsFixture s;
        s.build();
        s.showTab(QStringLiteral("Voice"));
        auto* download = s.part<QPushButton>("download");
        QCOMPARE(download->text(), QStringLiteral("Download (~1.0 GB)…"));
        QCOMPARE(s.part<QLabel>("voiceStatus")->text(),
                 QStringLiteral("not downloaded — voice is off"));
        QVERIFY(s.part<QLabel>("meetingsFooter")
                    ->text()
                    .startsWith(QStringLiteral("no model downloaded")));
        s.defaults().set(Keys::voiceModel, QStringLiteral("tiny"));
        QCOMPARE(download->text(), QStringLiteral("Download (~)…"));

        // Picking a model that is on disk: stored, the old engine dropped, readiness told.
        const QString variant = QStringLiteral("openai_whisper-large-v3");
        QVERIFY(QDir().mkpath(VoiceEngine::modelsFolder() + QStringLiteral("/x/") + variant));
        QVERIFY(s.voice->sharedEngine());
        choose(s.part<QComboBox>("model"), variant);
        QCOMPARE(s.defaults().string(Keys::voiceModel), std::optional<QString>(variant));
        QVERIFY(!s.voice->hasEngine());
        QCOMPARE(s.readinessChanges, 1);
        QVERIFY(s.model().modelDownloaded());
        QVERIFY(download->isHidden());
        QCOMPARE(s.part<QLabel>("voiceStatus")->text(),
                 QStringLiteral("✓ downloaded — hold Alt+Shift+M to talk"));
        QVERIFY(s.part<QLabel>("meetingsFooter")
                    ->text()
                    .startsWith(QStringLiteral("rolling ~30 s decodes")));
    }

    // The Download button goes through the voice controller: a fresh engine for the chosen
    // variant with the tab's progress sink, loaded; the end re-reads readiness.
    void downloadThroughTheVoiceController() {
        SettingsFixture s;
        s.build();
        s.showTab(QStringLiteral("Voice"));
        const QString variant = QStringLiteral("openai_whisper-small");
        s.defaults().set(Keys::voiceModel, variant);
        s.part<QPushButton>("download")->click();
        QCOMPARE(s.engines.size(), std::size_t(1));
        QCOMPARE(s.engines[0]->variant, variant);
        QCOMPARE(s.engines[0]->pendingLoads.size(), 1);
        QVERIFY(s.model().downloading());

        s.progressSinks[0](0.25);
        QTRY_COMPARE(s.model().progressLine(), VoiceForm::progressLine(0.25));
        QVERIFY(QDir().mkpath(VoiceEngine::modelsFolder() + QStringLiteral("/") + variant));
        s.engines[0]->pendingLoads.takeFirst()(std::nullopt);
        QTRY_VERIFY(!s.model().downloading());
        QVERIFY(s.model().modelDownloaded());
        QTRY_COMPARE(s.readinessChanges, 1);
        // The loaded engine is the one notes and meetings use from now on.
        QCOMPARE(s.voice->sharedEngine(), std::shared_ptr<SpeechEngine>(s.engines[0]));

        // A failed load shows its reason.
        s.model().downloadModel();
        s.engines[1]->pendingLoads.takeFirst()(VoiceError::engineFailed(QStringLiteral("no net")));
        QTRY_COMPARE(s.model().progressLine(), QStringLiteral("failed: no net"));
    }

    // Wheel notches from the display over every picker, stepper and time field of every
    // tab, right after the tab was shown: the page scrolls and nothing is edited, written
    // or sent, also over the control that showing the tab gave the focus; a control the
    // Ctrl+Tab, Ctrl+PgDown and their reverse switch tabs from inside a page, also from a
    // picker, which changes nothing on the way; the keys that would change a picker's choice
    // do so only once the user chose the picker (as with the wheel).
    void theTabKeysSwitchTabsAndPickersChangeOnlyWhenChosen() {
        SettingsFixture s;
        s.build();
        QWidget* window = s.show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const auto current = [&] { return s.tabs()->tabText(s.tabs()->currentIndex()); };
        QSignalSpy writes(&s.defaults(), &Defaults::changed);

        s.showTab(QStringLiteral("Voice"));
        auto* language = s.part<QComboBox>("language");
        // The focus the tab hands to its first control when shown.
        language->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(language, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(current(), QStringLiteral("Account"));
        QCOMPARE(comboValue(language), QStringLiteral("auto"));
        QTest::keyClick(window->focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(current(), QStringLiteral("Voice"));
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(current(), QStringLiteral("Account"));
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(current(), QStringLiteral("General")); // round the end
        QTest::keyClick(window->focusWidget(), Qt::Key_Backtab,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(current(), QStringLiteral("Account"));

        // Not chosen: Down, PgDown and type-ahead leave the picker's choice alone.
        s.showTab(QStringLiteral("Voice"));
        language->setFocus(Qt::OtherFocusReason);
        for (int key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_E, Qt::Key_End})
            QTest::keyClick(language, Qt::Key(key));
        QCOMPARE(comboValue(language), QStringLiteral("auto"));
        for (const auto& args : writes)
            QVERIFY(args.at(0) != Keys::voiceLanguage && args.at(0) != Keys::voiceModel);
        // Chosen with the keyboard (Tab moves to it): Down picks the next language.
        s.part<QComboBox>("model")->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(s.part<QComboBox>("model"), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(language->hasFocus());
        QTest::keyClick(language, Qt::Key_Down);
        QCOMPARE(comboValue(language), QStringLiteral("cs"));
        QCOMPARE(s.defaults().string(Keys::voiceLanguage), std::optional<QString>("cs"));
    }

    // user has clicked into takes the wheel.
    void theWheelScrollsPastControlsWithoutEditingThem() {
        SettingsFixture s;
        s.build();
        RewindSettings server = RewindSettings::defaults();
        server.version = 3;
        s.f.service.reply("GET", kSettingsPath, settingsReply(server));
        QWidget* window = s.show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        WheelCounter wheels;
        qApp->installEventFilter(&wheels);
        QSignalSpy writes(&s.defaults(), &Defaults::changed);

        int notches = 0;
        int checked = 0;
        // The focus in the page, as after a click on one of its switches: showing another
        // tab hands it to that tab's first control.
        s.part<QCheckBox>("startAtLogin")->setFocus(Qt::MouseFocusReason);
        const QMap<QString, QString> firstPicker{{"Toast", "corner"}, {"Voice", "language"}};
        for (int i = 0; i < s.tabs()->count(); ++i) {
            s.tabs()->setCurrentIndex(i);
            auto* page = qobject_cast<QScrollArea*>(s.tabs()->currentWidget());
            QVERIFY(page);
            if (const QString name = firstPicker.value(s.tabs()->tabText(i)); !name.isEmpty())
                QCOMPARE(window->focusWidget(), s.part<QComboBox>(name));
            if (s.tabs()->tabText(i) == QLatin1String("Rewind")) {
                QTRY_COMPARE(s.rewind().draft(), server);
                s.part<QToolButton>("advanced")->click();
            }
            QList<QWidget*> controls;
            for (QComboBox* box : page->findChildren<QComboBox*>())
                controls << box;
            for (QAbstractSpinBox* box : page->findChildren<QAbstractSpinBox*>())
                controls << box;
            for (QWidget* control : controls) {
                if (!control->isVisible()) continue;
                page->ensureWidgetVisible(control);
                QCoreApplication::processEvents();
                const QString before = shown(control);
                const QPoint at = control->mapToGlobal(control->rect().center());
                QVERIFY(xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
                // Each notch on its own: down and up together could cancel out.
                for (const char* button : {"5", "4"}) {
                    QVERIFY(xdotool({"click", "--delay", "1", button}));
                    ++notches;
                    QTRY_COMPARE(wheels.count, notches);
                    QCOMPARE(shown(control), before);
                }
                ++checked;
            }
        }
        QVERIFY2(checked >= 13, qPrintable(QString::number(checked)));
        // Showing the tabs writes only the Rewind settings' cache (the fetch) and the linger
        // field's commit when its tab is left (blank: the key stays absent).
        QStringList written;
        for (const auto& args : writes)
            if (args.at(0) != Keys::rewindSettingsByOwner && args.at(0) != Keys::toastSeconds)
                written << args.at(0).toString();
        QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1Char(' '))));
        QVERIFY(!s.defaults().contains(Keys::toastSeconds));
        QVERIFY(!s.rewind().savePending());
        s.f.time.advance(1);
        QTest::qWait(100);
        QCOMPARE(s.f.service.requests("PUT", kSettingsPath).size(), 0);

        // Clicked into (its list opened and closed again), the picker takes the wheel.
        s.showTab(QStringLiteral("Toast"));
        auto* corner = s.part<QComboBox>("corner");
        QVERIFY(corner->hasFocus());
        const QPoint at = corner->mapToGlobal(corner->rect().center());
        QVERIFY(
            xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
        QTRY_VERIFY(corner->view()->isVisible());
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_VERIFY(!corner->view()->isVisible());
        QVERIFY(xdotool({"click", "5"}));
        QTRY_COMPARE(comboValue(corner), QStringLiteral("bottomLeft"));
        QCOMPARE(s.defaults().string(Keys::toastCorner), std::optional<QString>("bottomLeft"));
        qApp->removeEventFilter(&wheels);
    }
};

QTEST_MAIN(TestSettings)
#include "TestSettings.moc"
