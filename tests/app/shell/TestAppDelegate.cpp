// The application delegate over fakes of every platform facility and the fake service: the
// launch sequence, the quit rules, notification responses and the Rewind settings resync.

#include "app/hub/HubStore.h"
#include "app/rewind/RewindCapture.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HotKeys.h"
#include "app/shell/HubPanel.h"
#include "app/shell/Notifier.h"
#include "app/shell/SettingsHost.h"
#include "app/shell/StatusItem.h"
#include "app/voice/MeetingController.h"
#include "app/voice/ModelDownloads.h"
#include "app/voice/VoiceController.h"
#include "app/voice/VoiceEngine.h"
#include "core/base/Defaults.h"
#include "core/shell/PresenceMarker.h"
#include "core/shell/SnapRules.h"
#include "support/EnvOverride.h"
#include "support/FakeDelegatePlatform.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/FakeKeychain.h"
#include "support/FakeService.h"
#include "support/RecordingNotifications.h"
#include "support/TempHome.h"
#include "support/VirtualTime.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <mutex>

using namespace razu;

namespace {

const QDateTime kStart = QDateTime::fromString(QStringLiteral("2026-12-14T09:00:00Z"), Qt::ISODate);

// Hot keys that note, at their first registration, whether the presence marker was
// already written: the marker comes before everything a user can reach.
class ObservedHotKeys final : public platform::GlobalHotKeys {
public:
    ObservedHotKeys(test::FakeGlobalHotKeys* inner, QString markerDir, QStringList* log)
        : inner_(inner)
        , markerDir_(std::move(markerDir))
        , log_(log) {}
    std::optional<QString> unavailableReason() const override {
        return inner_->unavailableReason();
    }
    Registration registerHotKey(std::uint32_t id, const HotKeySpec& chord) override {
        if (log_->isEmpty() || log_->last() != QLatin1String("hot keys"))
            log_->append(QFile::exists(PresenceMarker::url(markerDir_))
                             ? QStringLiteral("hot keys")
                             : QStringLiteral("hot keys before the marker"));
        return inner_->registerHotKey(id, chord);
    }
    void unregisterHotKey(std::uint32_t id) override { inner_->unregisterHotKey(id); }
    bool desktopChoosesKeys() const override { return inner_->desktopChoosesKeys(); }
    QString confirmedKeys(std::uint32_t id) const override { return inner_->confirmedKeys(id); }
    void forwardChanges() {
        inner_->onBindingsChanged = [this] {
            if (onBindingsChanged) onBindingsChanged();
        };
    }

private:
    test::FakeGlobalHotKeys* inner_;
    QString markerDir_;
    QStringList* log_;
};

// A desktop that takes the snaps: the test says when it does and when it does not.
class FakeDesktopScreenshot final : public platform::DesktopScreenshot {
public:
    std::optional<QString> unavailableReason() override { return reason_; }
    AreaSelection::Outcome take(bool interactive, const std::atomic<bool>&) override {
        ++(interactive ? areas : screens);
        return AreaSelection::Cancelled{};
    }
    void watch(std::function<void(const std::optional<QString>&)> changed) override {
        changed_ = std::move(changed);
    }
    void tell(const std::optional<QString>& reason) {
        reason_ = reason;
        if (changed_) changed_(reason);
    }

    std::atomic<int> areas{0};
    std::atomic<int> screens{0};

private:
    std::optional<QString> reason_;
    std::function<void(const std::optional<QString>&)> changed_;
};

// A sound server with a microphone the test speaks into and no monitor of the output.
class FakeAudioCapture final : public platform::AudioCapture {
public:
    struct Feed {
        std::mutex lock;
        Blocks blocks;
    };
    class Stream final : public platform::AudioCaptureStream {
    public:
        explicit Stream(std::shared_ptr<Feed> feed)
            : feed_(std::move(feed)) {}
        ~Stream() override { stop(); }
        void stop() override {
            std::lock_guard guard(feed_->lock);
            feed_->blocks = nullptr;
        }

    private:
        std::shared_ptr<Feed> feed_;
    };

    Started start(platform::AudioSource source, Blocks blocks, Lost) override {
        if (source == platform::AudioSource::systemAudio)
            return platform::AudioCaptureError{platform::AudioCaptureError::Kind::unavailable,
                                               QStringLiteral("no monitor source")};
        std::lock_guard guard(mic_->lock);
        mic_->blocks = std::move(blocks);
        return std::make_unique<Stream>(mic_);
    }
    // Speaks into the microphone; false when no stream listens.
    bool speak(std::size_t samples) {
        std::lock_guard guard(mic_->lock);
        if (!mic_->blocks) return false;
        const std::vector<float> block(samples, 0.2f);
        mic_->blocks(block.data(), block.size());
        return true;
    }

private:
    std::shared_ptr<Feed> mic_ = std::make_shared<Feed>();
};

// A speech backend that cannot load any model.
class BrokenSpeechPipelines final : public platform::SpeechPipelineFactory {
public:
    platform::SpeechPipelineLoad create(const QString&, const QString&) override {
        return {nullptr, QStringLiteral("no speech backend in tests")};
    }
};

} // namespace

class TestAppDelegate : public QObject {
    Q_OBJECT
private slots:
    void init() {
        home_ = std::make_unique<test::TempHome>();
        service_ = std::make_unique<test::FakeService>();
        service_->reply("GET", "/api/v1/whoami",
                        test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        url_ = std::make_unique<test::EnvOverride>("BRISQUEL_URL",
                                                   service_->origin().toUtf8().constData());
        token_ = std::make_unique<test::EnvOverride>("BRISQUEL_TOKEN", "tok-1");
        time_ = std::make_unique<test::VirtualTime>(kStart);
        defaults_ = std::make_unique<Defaults>(home_->filePath(QStringLiteral("defaults.conf")));
        notes_ = std::make_shared<test::RecordingNotifications>();
        keys_ = std::make_unique<test::FakeGlobalHotKeys>();
        desktopShot_.reset();
        log_.clear();
    }

    void cleanup() {
        delegate_.reset();
        QCoreApplication::processEvents();
        keys_.reset();
        notes_.reset();
        defaults_.reset();
        time_.reset();
        token_.reset();
        url_.reset();
        service_.reset();
        home_.reset();
    }

    void launchBuildsAndStartsEverythingInOrder() {
        defaults_->set(QStringLiteral("widgetVisible"), true);
        defaults_->set(QStringLiteral("workspaceBase"), QStringLiteral("x"));
        launch();

        QCOMPARE(log_.value(0), QStringLiteral("hot keys"));
        QCOMPARE(AppDelegate::shared.data(), delegate_.get());
        QCOMPARE(PresenceMarker::pid(presenceDir()),
                 std::optional<qint32>(QCoreApplication::applicationPid()));
        QVERIFY(!defaults_->contains(QStringLiteral("widgetVisible")));
        QVERIFY(!defaults_->contains(QStringLiteral("workspaceBase")));
        QVERIFY(keys_->chordFor(quint32(HotKeys::ID::summon)).has_value());
        QVERIFY(keys_->chordFor(quint32(HotKeys::ID::region)).has_value());
        QVERIFY(delegate_->hub() && delegate_->rewind() && delegate_->statusItem());
        QVERIFY(delegate_->rewind()->started);
        QVERIFY(sessionEnd_->end);

        // The account's check and the hub's first poll, then the Rewind settings of the
        // signed-in user.
        QTRY_VERIFY(!service_->requests("GET", "/api/v1/whoami").isEmpty());
        QTRY_VERIFY(!service_->requests("GET", "/api/v1/diary/status").isEmpty());
        QTRY_VERIFY(!service_->requests("GET", "/api/v1/diary/rewind/settings").isEmpty());

        // The first account change builds the settings models without showing a window.
        QTRY_VERIFY(delegate_->settingsBuilt());
    }

    void movedChordsNoticeFallsBackToADialogWithItsHeading() {
        // An earlier installation whose summon chord the browser recorder owns now, on a
        // desktop without notifications.
        defaults_->set(QStringLiteral("summonHotkey"), QStringLiteral("option+shift+n"));
        notes_->available = false;
        QString title, heading, text;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                heading = box->text();
                text = box->informativeText();
                box->accept();
            }
        });
        watch.start();
        launch();
        QTRY_VERIFY(!heading.isEmpty());
        QCOMPARE(title, HotKeys::movedNoticeTitle);
        QCOMPARE(heading, HotKeys::movedNoticeTitle);
        QVERIFY2(text.startsWith(QStringLiteral("Alt+Shift+A / N / P / S belong")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Summon Alt+Shift+N → Alt+Shift+V")));
    }

    void theTrayAndTheHubShowWhatTheDesktopAllows() {
        keys_->desktopChooses = true;
        desktopShot_ = std::make_shared<FakeDesktopScreenshot>();
        launch();
        HubStore& hub = *delegate_->hub();
        // Chords proposed to the desktop and not yet confirmed show nowhere.
        StatusMenuInput menu = delegate_->menuInput();
        QCOMPARE(menu.areaHint, QString());
        QCOMPARE(menu.clipboardHint, QString());
        QVERIFY(!menu.desktopLimit);
        QCOMPARE(hub.hints.area, QString());

        // The keys the user confirmed are the ones shown.
        keys_->confirmed = {{1, "Ctrl+Alt+4"}, {3, "Meta+C"}, {4, "Meta+V"}};
        keys_->bindingsChanged();
        QTRY_COMPARE(hub.hints.area, QStringLiteral("Ctrl+Alt+4"));
        menu = delegate_->menuInput();
        QCOMPARE(menu.areaHint, QStringLiteral("Ctrl+Alt+4"));
        QCOMPARE(menu.clipboardHint, QStringLiteral("Meta+C"));
        QCOMPARE(menu.screenHint, QString());
        QVERIFY(delegate_->statusItem()->trayIcon()->toolTip().contains("(Meta+V)"));

        // Declined, or the desktop's service gone: no chord, and the line saying what to do.
        keys_->confirmed.clear();
        keys_->unavailable = QStringLiteral("The desktop's question was declined");
        keys_->bindingsChanged();
        QTRY_VERIFY(hub.hints.desktopLimit.has_value());
        QCOMPARE(hub.hints.area, QString());
        QVERIFY(delegate_->menuInput().desktopLimit);
        QVERIFY(!delegate_->statusItem()->trayIcon()->toolTip().contains("Meta+V"));

        // A desktop that takes no screenshots: no area or screen snaps offered, and why.
        const auto offered = [this] {
            QList<StatusMenuAction> actions;
            for (const StatusMenuRow& row : StatusMenu::rows(delegate_->menuInput()))
                actions << row.action;
            return actions;
        };
        QVERIFY(offered().contains(StatusMenuAction::razuScreenshot));
        desktopShot_->tell(QStringLiteral("no screenshot portal"));
        QVERIFY(hub.hints.snapsLimit.has_value());
        QVERIFY(delegate_->menuInput().snapsLimit.has_value());
        QVERIFY(!offered().contains(StatusMenuAction::razuScreenshot));
        QVERIFY(!offered().contains(StatusMenuAction::razuFullScreen));
        desktopShot_->tell(std::nullopt);
        QVERIFY(!hub.hints.snapsLimit);
        QVERIFY(offered().contains(StatusMenuAction::razuFullScreen));
    }

    void snapsAskedBeforeLaunchAreTakenOncePerKind() {
        // Another start asked for many snaps while this one was still launching: one of
        // each kind is taken once launched.
        desktopShot_ = std::make_shared<FakeDesktopScreenshot>();
        QGuiApplication::clipboard()->clear();
        launch([this] {
            for (int i = 0; i < 50; ++i) {
                delegate_->snap(QStringLiteral("screen"));
                delegate_->snap(QStringLiteral("clipboard"));
            }
        });
        QTRY_COMPARE(desktopShot_->screens.load(), 1);
        // The clipboard is empty: its one snap says so once.
        const QString empty =
            QStringLiteral("Brisquel — problem: ") + SnapRules::clipboardEmptyText;
        QTRY_COMPARE(notes_->lines().filter(empty).size(), 1);
        QTest::qWait(200);
        QCOMPARE(desktopShot_->screens.load(), 1);
        QCOMPARE(desktopShot_->areas.load(), 0);
        QCOMPARE(notes_->lines().filter(empty).size(), 1);
    }

    void quitsOnlyWhenAsked() {
        launch();
        // A quit nobody asked for (another program, a library) is refused.
        bool quit = false;
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        QTimer::singleShot(300, [&] {
            quit = !QFile::exists(PresenceMarker::url(presenceDir()));
            // The end of the desktop session is a reason.
            sessionEnd_->end();
        });
        QCoreApplication::exec();
        QVERIFY2(!quit, "the unasked quit was let through");
        QVERIFY(!QFile::exists(PresenceMarker::url(presenceDir())));
        QVERIFY(!delegate_->rewind()->started);
    }

    void quitFromTheMenu() {
        launch();
        QVERIFY(
            quitsAfter([this] { delegate_->performMenuAction(StatusMenuAction::quitRequested); }));
        QVERIFY(delegate_->userRequestedQuit());
        QVERIFY(!QFile::exists(PresenceMarker::url(presenceDir())));
    }

    // The keys the tray menu shows work in the hub: Ctrl+, closes it and opens the settings,
    // Ctrl+Q quits.
    void theMenuKeysWorkInTheHub() {
        launch();
        delegate_->togglePanel(false);
        QTRY_VERIFY(delegate_->panel());
        QPointer<HubPanel> hub = delegate_->panel();
        QVERIFY(QTest::qWaitForWindowActive(hub));
        QTest::keyClick(hub->focusWidget(), Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(!hub);
        QTRY_VERIFY(delegate_->settings().window() && delegate_->settings().window()->isVisible());
        delegate_->settings().window()->close();

        delegate_->togglePanel(false);
        QTRY_VERIFY(delegate_->panel());
        hub = delegate_->panel();
        QVERIFY(QTest::qWaitForWindowActive(hub));
        QVERIFY(quitsAfter([hub] {
            if (hub) QTest::keyClick(hub->focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        }));
        QVERIFY(delegate_->userRequestedQuit());
    }

    // With no notification service, a problem shows on the toast card instead.
    void problemsShowOnTheToastWithoutNotifications() {
        notes_->available = false;
        launch();
        delegate_->notifier()->error(QStringLiteral("Vuze failed permanently: HTTP 422"));
        QWidget* card = nullptr;
        QTRY_VERIFY((card = visibleWindow(QStringLiteral("toast"))));
        const QStringList texts = [card] {
            QStringList out;
            for (const QLabel* label : card->findChildren<QLabel*>())
                out << label->text();
            return out;
        }();
        QVERIFY(texts.contains(QStringLiteral("Brisquel — problem")));
        QVERIFY(texts.contains(QStringLiteral("Vuze failed permanently: HTTP 422")));
        QVERIFY(notes_->posted.isEmpty());
    }

    void notificationResponses() {
        launch();
        // "hud" opens the hub when it is closed and leaves an open one alone.
        delegate_->notificationResponse({{QStringLiteral("action"), QStringLiteral("hud")}});
        QTRY_VERIFY(delegate_->panel());
        QPointer<HubPanel> first = delegate_->panel();
        delegate_->notificationResponse({{QStringLiteral("action"), QStringLiteral("hud")}});
        QTest::qWait(100);
        QCOMPARE(delegate_->panel(), first.data());
        QVERIFY(first->isOpen());
        // Anything else does nothing.
        delegate_->notificationResponse({{QStringLiteral("other"), QStringLiteral("x")}});
        QTest::qWait(50);
        QCOMPARE(delegate_->panel(), first.data());
        first->requestClose();
        QTRY_VERIFY(!delegate_->panel());
    }

    void staleRewindSettingsAreFetchedAtMostOncePerMinute() {
        // The service says Rewind is on with version 9; this Mac holds the defaults.
        service_->reply("GET", "/api/v1/diary/status",
                        test::FakeReply::json(
                            200, QJsonObject{{"date", "2026-12-14"},
                                             {"board", "d-2026-12-14"},
                                             {"title", "Monday"},
                                             {"url", "/d/today"},
                                             {"exists", true},
                                             {"cards", 3},
                                             {"open", 0},
                                             {"working", 0},
                                             {"tavi", "idle"},
                                             {"rewind", QJsonObject{{"enabled", true},
                                                                    {"allowed", true},
                                                                    {"settingsVersion", 9}}}}));
        launch();
        // The diary arriving out of step starts one fetch at once; the launch and the
        // account's first change fetch on their own account.
        QTRY_VERIFY(delegate_->hub()->diary().has_value());
        QTRY_VERIFY(!service_->requests("GET", "/api/v1/whoami").isEmpty());
        QTest::qWait(300);
        const auto fetches = [this] {
            return service_->requests("GET", "/api/v1/diary/rewind/settings").size();
        };
        const auto base = fetches();
        QVERIFY(base >= 2);
        for (int i = 0; i < 5; ++i)
            delegate_->hub()->rebuild();
        time_->advance(60);
        delegate_->hub()->rebuild();
        QTest::qWait(300);
        QCOMPARE(fetches(), base);
        time_->advance(1);
        delegate_->hub()->rebuild();
        delegate_->hub()->rebuild();
        QTRY_COMPARE(fetches(), base + 1);
        QTest::qWait(300);
        QCOMPARE(fetches(), base + 1);
    }

    // A meeting from the menu: the recorder on the microphone alone, the strip in the hub,
    // Rewind told, pause and resume, a voice note on the meeting's microphone, and at the
    // stop the encoded meeting in the outbox and its files gone once it is there. The
    // model is on disk but cannot load, so no window is transcribed and no transcript goes.
    void meetingAndVoiceNoteThroughTheShell() {
        QVERIFY(QDir().mkpath(VoiceEngine::modelsFolder() + QLatin1Char('/') +
                              VoiceEngine::defaultVariant));
        service_->reply("POST", "/api/v1/diary/razu",
                        test::FakeReply::json(200, QJsonObject{{"cards", QJsonArray()}}));
        launch();
        MeetingController* meeting = delegate_->meeting();
        delegate_->performMenuAction(StatusMenuAction::recordMeeting);
        QTRY_COMPARE(meeting->state, MeetingState::recording);
        QCOMPARE(delegate_->menuInput().meeting, MeetingState::recording);
        QVERIFY(delegate_->rewind()->isMeetingRecording);
        QVERIFY(delegate_->notifier()->quiet()); // the monitor would record a sound
        QVERIFY(audio_->speak(16000));
        QVERIFY(audio_->speak(16000));
        time_->advance(1);
        QTRY_VERIFY(delegate_->hub()->meeting().has_value());
        QCOMPARE(delegate_->hub()->meeting()->elapsed, 2.0);
        QCOMPARE(*delegate_->hub()->meeting()->note,
                 QStringLiteral("system audio lost — mic only (no monitor source) · ") +
                     MeetingController::micOnlyNote);

        // "record meeting" from the hub while it records: the one meeting goes on, on the
        // same spool, and the hub says why nothing else happened.
        const QString recording = meeting->recorder().spool();
        delegate_->togglePanel(false);
        QTRY_VERIFY(delegate_->panel());
        delegate_->dispatch(HubAction::meeting(MeetingVerb::record));
        QTRY_COMPARE(delegate_->hub()->paletteHint(),
                     std::optional<QString>(HubStoreCore::alreadyRecordingHint));
        QCOMPARE(meeting->state, MeetingState::recording);
        QCOMPARE(meeting->recorder().spool(), recording);
        delegate_->panel()->requestClose();
        QTRY_VERIFY(!delegate_->panel());

        delegate_->performMenuAction(StatusMenuAction::pauseMeeting);
        QCOMPARE(meeting->state, MeetingState::paused);
        QVERIFY(delegate_->hub()->meeting()->paused);
        delegate_->performMenuAction(StatusMenuAction::pauseMeeting);
        QCOMPARE(meeting->state, MeetingState::recording);

        // A voice note while the meeting records hears the meeting's microphone.
        VoiceController* voice = delegate_->voice();
        voice->keyDown();
        QCOMPARE(voice->state(), VoiceController::State::recording);
        QVERIFY(audio_->speak(8000));
        voice->keyUp();
        QCOMPARE(voice->state(), VoiceController::State::transcribing);
        QTRY_COMPARE(voice->state(), VoiceController::State::staged);
        voice->stage().send();
        QTRY_VERIFY(!service_->requests("POST", "/api/v1/diary/razu").isEmpty());

        QVERIFY(audio_->speak(16000));
        const QString spool = meeting->recorder().spool();
        QVERIFY(QFile::exists(spool));
        delegate_->performMenuAction(StatusMenuAction::stopMeeting);
        QCOMPARE(meeting->state, MeetingState::finishing);
        QTRY_COMPARE_WITH_TIMEOUT(meeting->state, MeetingState::idle, 20000);
        QVERIFY(!delegate_->rewind()->isMeetingRecording);
        QVERIFY(!delegate_->notifier()->quiet());
        QVERIFY(!delegate_->hub()->meeting().has_value());
        QTRY_VERIFY(!QFile::exists(spool));
        QTRY_VERIFY(notes_->lines().contains(QStringLiteral("Brisquel: meeting saved · 1 min")));

        QTRY_COMPARE(service_->requests("POST", "/api/v1/diary/razu").size(), 2);
        const auto parts =
            test::splitMultipart(service_->requests("POST", "/api/v1/diary/razu").last());
        QVERIFY(parts);
        QStringList names;
        for (const test::MultipartPart& part : *parts) {
            names << QString::fromUtf8(part.name());
            if (part.filename()) {
                QCOMPARE(*part.filename(), QByteArray("meeting.m4a"));
                QCOMPARE(part.contentType(), QByteArray("audio/mp4"));
            }
        }
        QVERIFY(names.contains("meta"));
        QVERIFY(!names.contains("transcript"));
    }

    // The prompts that name a setting open the settings on its tab: the voice chord without
    // a model (with its notice), the tray's voice row, the hub's rows.
    void promptsOpenTheSettingsOnTheirTab() {
        launch();
        const auto shownTab = [&]() -> QString {
            QWidget* window = delegate_->settings().window();
            if (!window || !window->isVisible()) return {};
            auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("settingsTabs"));
            return tabs->tabText(tabs->currentIndex());
        };
        delegate_->voice()->keyDown();
        QCOMPARE(shownTab(), QStringLiteral("Voice"));
        QTRY_VERIFY(notes_->lines().join('\n').contains(VoiceController::needsModelText));
        delegate_->dispatch(HubAction::openSettings(SettingsTab::account));
        QTRY_COMPARE(shownTab(), QStringLiteral("Account"));
        delegate_->performMenuAction(StatusMenuAction::openVoiceSettings);
        QCOMPARE(shownTab(), QStringLiteral("Voice"));
        // "Settings…" keeps the tab the window was left on.
        delegate_->performMenuAction(StatusMenuAction::openSettings);
        QCOMPARE(shownTab(), QStringLiteral("Voice"));
        delegate_->dispatch(HubAction::openSettings(SettingsTab::rewind));
        QTRY_COMPARE(shownTab(), QStringLiteral("Rewind"));
        delegate_->settings().window()->close();
    }

private:
    // Runs the event loop with the action on its first turn: true when the application
    // quit, false when it still ran after a while (a bound for a hang).
    static bool quitsAfter(std::function<void()> action) {
        QTimer::singleShot(0, std::move(action));
        QTimer guard;
        guard.setSingleShot(true);
        bool timedOut = false;
        connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        guard.start(10000);
        QCoreApplication::exec();
        return !timedOut;
    }

    static QWidget* visibleWindow(const QString& name) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == name && window->isVisible()) return window;
        return nullptr;
    }

    QString presenceDir() const { return home_->filePath(QStringLiteral("brisquel")); }

    // beforeLaunch runs once the delegate is built, before its launch.
    void launch(const std::function<void()>& beforeLaunch = {}) {
        AppDelegate::Platform platform;
        platform.keychain = std::make_shared<test::FakeKeychain>();
        platform.notifications = notes_;
        auto* keys = keys_.get();
        const QString dir = presenceDir();
        QStringList* log = &log_;
        platform.makeGlobalHotKeys = [keys, dir, log] {
            auto observed = std::make_unique<ObservedHotKeys>(keys, dir, log);
            observed->forwardChanges();
            return observed;
        };
        platform.desktopScreenshot = desktopShot_;
        auto sessionEnd = std::make_unique<test::FakeSessionEnd>();
        sessionEnd_ = sessionEnd.get();
        platform.sessionEnd = std::move(sessionEnd);
        platform.defaults = defaults_.get();
        platform.presenceDir = dir;
        platform.clock = time_.get();
        platform.scheduler = time_.get();
        platform.watchSigterm = false;
        platform.audioCapture = audio_;
        platform.speechPipelines = std::make_shared<BrokenSpeechPipelines>();
        platform.modelDownloads = std::make_shared<test::LocalModels>();
        delegate_ = std::make_unique<AppDelegate>(std::move(platform));
        if (beforeLaunch) beforeLaunch();
        delegate_->applicationDidFinishLaunching();
    }

    std::unique_ptr<test::TempHome> home_;
    std::unique_ptr<test::FakeService> service_;
    std::unique_ptr<test::EnvOverride> url_;
    std::unique_ptr<test::EnvOverride> token_;
    std::unique_ptr<test::VirtualTime> time_;
    std::unique_ptr<Defaults> defaults_;
    std::shared_ptr<test::RecordingNotifications> notes_;
    std::unique_ptr<test::FakeGlobalHotKeys> keys_;
    std::shared_ptr<FakeDesktopScreenshot> desktopShot_;
    std::shared_ptr<FakeAudioCapture> audio_ = std::make_shared<FakeAudioCapture>();
    test::FakeSessionEnd* sessionEnd_ = nullptr;
    QStringList log_;
    std::unique_ptr<AppDelegate> delegate_;
};

QTEST_MAIN(TestAppDelegate)
#include "TestAppDelegate.moc"
