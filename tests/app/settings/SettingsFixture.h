#pragma once

// The settings window over real collaborators: an account and upload client against the
// fake service, the hot keys over fake global hot keys, the voice controller, the Rewind
// capture, and both models in the settings host. Defaults and folders live in a temporary
// home; time is virtual.

#include "app/rewind/RewindCapture.h"
#include "app/settings/RewindSettingsModel.h"
#include "app/settings/SettingsModel.h"
#include "app/settings/SettingsView.h"
#include "app/shell/HotKeys.h"
#include "app/shell/SettingsHost.h"
#include "app/voice/VoiceController.h"
#include "core/service/RazuCalls.h"
#include "support/ClientFixture.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/FakeVoiceAudio.h"

#include <QApplication>
#include <QJsonDocument>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace razu::test {

inline const QByteArray kSettingsPath = QByteArray("/") + RazuCalls::settingsPath;
inline const QByteArray kForgetPath = QByteArray("/") + RazuCalls::forgetPath;

// A settings document as the service sends it.
inline FakeReply settingsReply(const RewindSettings& settings, bool allowed = true) {
    QJsonObject body = settings.toJson();
    body.insert(QStringLiteral("allowed"), allowed);
    return FakeReply::json(200, body);
}

struct SettingsFixture {
    ClientFixture f;
    FakeGlobalHotKeys* keys = new FakeGlobalHotKeys;
    std::unique_ptr<HotKeys> hotKeys;
    std::unique_ptr<VoiceController> voice;
    std::unique_ptr<RewindCapture> capture;
    std::unique_ptr<SettingsHost> host;
    SettingsModel::ModelDownload download; // set before build() to replace the default
    bool screenSnapsUnavailable = false;   // what the model is told about the desktop
    // The engines the voice controller made, and the progress sink each was given.
    std::vector<std::shared_ptr<FakeSpeechEngine>> engines;
    std::vector<VoiceController::Progress> progressSinks;
    QStringList notices;
    int summonRebound = 0;
    int pauseRebound = 0;
    int explained = 0;
    int readinessChanges = 0;

    SettingsFixture() {
        f.service.reply("GET", "/api/v1/whoami",
                        FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
    }

    ~SettingsFixture() {
        host.reset();
        capture.reset();
        QCoreApplication::processEvents();
    }

    // Builds everything; signedIn false leaves the keychain empty.
    void build(bool signedIn = true) {
        if (!signedIn)
            f.keychain->set(QStringLiteral("brisquel"), f.service.origin(),
                            KeychainLookup::absent());
        f.start(true);
        hotKeys = std::make_unique<HotKeys>(
            std::unique_ptr<FakeGlobalHotKeys>(keys), [this](const QString& m) { notices << m; },
            HotKeySpec::defaultSummon, std::nullopt, HotKeyMap::defaultRewindPause,
            HotKeys::Actions{});
        hotKeys->setRewindPauseActive(true);
        VoiceController::Dependencies voiceDeps;
        voiceDeps.recorder = std::make_shared<FakeVoiceRecorder>();
        voiceDeps.makeEngine = [this](const QString& variant, VoiceController::Progress progress) {
            auto engine = std::make_shared<FakeSpeechEngine>();
            engine->variant = variant;
            engine->holdLoads = true;
            engines.push_back(engine);
            progressSinks.push_back(std::move(progress));
            return engine;
        };
        voiceDeps.error = [this](const QString& m) { notices << m; };
        voiceDeps.defaults = f.defaults.get();
        voice = std::make_unique<VoiceController>(std::move(voiceDeps));
        voice->onReadinessChange = [this] { ++readinessChanges; };
        RewindCapture::Dependencies captureDeps;
        captureDeps.defaults = f.defaults.get();
        captureDeps.clock = &f.time;
        capture = std::make_unique<RewindCapture>(f.client, captureDeps);

        SettingsModel::Dependencies modelDeps;
        modelDeps.defaults = f.defaults.get();
        modelDeps.download = download;
        modelDeps.screenSnapsUnavailable = [this] { return screenSnapsUnavailable; };
        auto model =
            std::make_unique<SettingsModel>(f.account, voice.get(), hotKeys.get(), modelDeps);
        model->onSummonRebound = [this] { ++summonRebound; };
        model->onExplainNativeCombos = [this] { ++explained; };
        RewindSettingsModel::Dependencies rewindDeps;
        rewindDeps.defaults = f.defaults.get();
        rewindDeps.scheduler = &f.time;
        auto rewind = std::make_unique<RewindSettingsModel>(capture.get(), hotKeys.get(),
                                                            f.client->outbox(), rewindDeps);
        rewind->onPauseRebound = [this] { ++pauseRebound; };
        host = std::make_unique<SettingsHost>(std::move(model), std::move(rewind));
    }

    SettingsModel& model() { return host->model(); }
    RewindSettingsModel& rewind() { return host->rewind(); }
    Defaults& defaults() { return *f.defaults; }

    // Shows the window (built on the first call).
    QWidget* show() {
        host->show();
        return host->window();
    }
    QTabWidget* tabs() { return host->window()->findChild<QTabWidget*>("settingsTabs"); }
    // Shows the window on the tab with the title.
    void showTab(const QString& title) {
        show();
        QTabWidget* t = tabs();
        for (int i = 0; i < t->count(); ++i)
            if (t->tabText(i) == title) t->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    template <typename T> T* part(const QString& name) {
        return host->window()->findChild<T*>(name);
    }
};

} // namespace razu::test
