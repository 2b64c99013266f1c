// The two settings models over the real hot keys, account, Rewind capture and upload
// client: chord rebinding with its stores, errors and callbacks, the sign-in and the
// model download lines, and the Rewind settings saved to the (fake) service.

#include "SettingsFixture.h"

#include "core/service/OutboxStore.h"
#include "core/shell/StoredHotKeys.h"

#include <QSignalSpy>

using namespace razu;
using namespace razu::test;

namespace {

using M = HotKeySpec::Modifiers;
const HotKeySpec kCtrlK{M::control | M::option, 40};
const HotKeySpec kCtrlJ{M::control | M::option, 38};

} // namespace

class TestSettingsModels : public QObject {
    Q_OBJECT
private slots:
    void summonChord() {
        SettingsFixture s;
        s.keys->heldElsewhere = {kCtrlK};
        s.build();
        SettingsModel& model = s.model();
        QSignalSpy changes(&model, &SettingsModel::changed);

        // The chord in force: nothing happens at all.
        model.applySummon(HotKeySpec::defaultSummon);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(s.summonRebound, 0);

        model.applySummon(kCtrlK);
        QCOMPARE(model.summonError(),
                 std::optional<QString>(QStringLiteral("Ctrl+Alt+K is held by another app")));
        QCOMPARE(model.summon(), HotKeySpec::defaultSummon);
        QCOMPARE(s.hotKeys->summon(), HotKeySpec::defaultSummon);
        QVERIFY(!s.defaults().contains(StoredHotKeys::summonKey));
        QCOMPARE(s.summonRebound, 0);

        model.applySummon(kCtrlJ);
        QCOMPARE(model.summon(), kCtrlJ);
        QCOMPARE(s.defaults().string(StoredHotKeys::summonKey),
                 std::optional<QString>(kCtrlJ.string()));
        QCOMPARE(s.summonRebound, 1);
        // A success leaves the earlier failure's text.
        QCOMPARE(model.summonError(),
                 std::optional<QString>(QStringLiteral("Ctrl+Alt+K is held by another app")));
    }

    void meetingChord() {
        SettingsFixture s;
        s.keys->heldElsewhere = {kCtrlK};
        s.build();
        SettingsModel& model = s.model();
        model.applyMeeting(std::nullopt); // unbound already: nothing
        QCOMPARE(s.summonRebound, 0);

        model.applyMeeting(kCtrlK);
        QCOMPARE(model.meetingError(),
                 std::optional<QString>(QStringLiteral("Ctrl+Alt+K is held by another app")));
        QCOMPARE(model.meetingHotkey(), std::nullopt);
        model.applyMeeting(kCtrlJ);
        QCOMPARE(model.meetingHotkey(), std::optional<HotKeySpec>(kCtrlJ));
        QCOMPARE(model.meetingError(), std::nullopt);
        QCOMPARE(s.defaults().string(StoredHotKeys::meetingKey),
                 std::optional<QString>(kCtrlJ.string()));
        model.applyMeeting(std::nullopt);
        QVERIFY(!s.defaults().contains(StoredHotKeys::meetingKey));
        QCOMPARE(model.meetingHotkey(), std::nullopt);
        QCOMPARE(s.summonRebound, 2);
    }

    void pauseChord() {
        SettingsFixture s;
        s.keys->heldElsewhere = {kCtrlK};
        s.build();
        RewindSettingsModel& rewind = s.rewind();
        QCOMPARE(rewind.pauseHotkey(), std::optional<HotKeySpec>(HotKeyMap::defaultRewindPause));
        rewind.applyPause(kCtrlK);
        QCOMPARE(rewind.pauseError(),
                 std::optional<QString>(QStringLiteral("Ctrl+Alt+K is held by another app")));
        QCOMPARE(s.pauseRebound, 0);
        QVERIFY(!s.defaults().contains(StoredHotKeys::rewindPauseKey));
        rewind.applyPause(std::nullopt);
        QCOMPARE(s.defaults().string(StoredHotKeys::rewindPauseKey),
                 std::optional<QString>(QStringLiteral("none")));
        QCOMPARE(rewind.pauseError(), std::nullopt);
        QCOMPARE(rewind.pauseHotkey(), std::nullopt);
        QCOMPARE(s.pauseRebound, 1);
    }

    void signInStartsAndCancels() {
        SettingsFixture s;
        s.f.service.reply("POST", "/api/v1/cli/auth",
                          FakeReply::status(500).withDelay(std::chrono::milliseconds(500)));
        s.build();
        SettingsModel& model = s.model();
        model.setDanceLine(QStringLiteral("from before"));
        model.signInOrCancel();
        QVERIFY(model.dancing());
        // Starting keeps the old line until the account says something.
        QCOMPARE(model.danceLine(), QStringLiteral("from before"));
        model.signInOrCancel();
        QVERIFY(!model.dancing());
        QVERIFY(model.danceLine().isEmpty());
        model.cancelDance(); // nothing runs: nothing happens
        QVERIFY(!model.dancing());
    }

    void downloadLines() {
        SettingsFixture s;
        SettingsModel::DownloadProgress progress;
        SettingsModel::DownloadDone done;
        int downloads = 0;
        s.download = [&](SettingsModel::DownloadProgress p, SettingsModel::DownloadDone d) {
            ++downloads;
            progress = std::move(p);
            done = std::move(d);
        };
        s.build();
        SettingsModel& model = s.model();
        model.downloadModel();
        QVERIFY(model.downloading());
        QCOMPARE(model.progressLine(), QStringLiteral("starting…"));
        progress(0.999);
        QTRY_COMPARE(model.progressLine(), QStringLiteral("downloading… 99 %"));
        progress(std::nullopt);
        QTRY_COMPARE(model.progressLine(), QStringLiteral("loading model…"));
        done(QStringLiteral("disk full"));
        QTRY_VERIFY(!model.downloading());
        QCOMPARE(model.progressLine(), QStringLiteral("failed: disk full"));
        QVERIFY(!model.modelDownloaded());
        model.downloadModel();
        done(std::nullopt);
        QTRY_VERIFY(!model.downloading());
        QCOMPARE(model.progressLine(), QString());
        QCOMPARE(downloads, 2);
    }

    // Without a voice controller there is nothing to download with; the model says so.
    void downloadWithoutAVoiceControllerSaysSo() {
        SettingsFixture s;
        s.build();
        SettingsModel::Dependencies deps;
        deps.defaults = s.f.defaults.get();
        SettingsModel model(s.f.account, nullptr, nullptr, deps);
        model.downloadModel();
        QTRY_VERIFY(!model.downloading());
        QCOMPARE(model.progressLine(),
                 QStringLiteral("failed: no voice controller to download the model"));
    }

    void rewindEditsAreSavedToTheService() {
        SettingsFixture s;
        s.build();
        RewindSettingsModel& rewind = s.rewind();
        RewindSettings saved = RewindSettings::defaults();
        saved.version = 4;
        saved.capture.enabled = true;
        s.f.service.reply("PUT", kSettingsPath, settingsReply(saved));
        s.f.service.reply("GET", kSettingsPath, settingsReply(saved));

        rewind.edit([](RewindSettings& d) { d.capture.enabled = true; });
        QCOMPARE(rewind.line(), QStringLiteral("saving…"));
        s.f.time.advance(0.5);
        QCOMPARE(s.f.service.requests("PUT", kSettingsPath).size(), 0);
        s.f.time.advance(0.1);
        QTRY_COMPARE(rewind.line(), QStringLiteral("saved"));
        const auto puts = s.f.service.requests("PUT", kSettingsPath);
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().json().value("capture").toObject().value("enabled"),
                 QJsonValue(true));
        QCOMPARE(puts.first().header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(rewind.draft().version, 4);
        // The capture follows the saved document.
        QTRY_COMPARE(s.capture->settings().version, 4);
        QVERIFY(s.capture->settings().capture.enabled);
    }

    void rewindSaveForAnotherAccountIsRefused() {
        SettingsFixture s;
        s.build();
        s.f.service.reply(
            "PUT", kSettingsPath,
            settingsReply(RewindSettings::defaults()).withDelay(std::chrono::milliseconds(300)));
        s.rewind().edit([](RewindSettings& d) { d.retentionDays = 7; });
        s.f.time.advance(0.6);
        QVERIFY(s.f.service.waitForRequests(1));
        // Someone else signs in while the save is under way.
        s.f.keychain->setToken(s.f.service.origin(), QStringLiteral("tok-2"));
        s.f.account->invalidateToken();
        QTRY_COMPARE(s.rewind().line(),
                     QStringLiteral("sign in (Account tab) to sync Rewind settings"));
        QCOMPARE(s.rewind().draft().retentionDays, 7);
    }

    void forgetReportsAndRereadsTheBacklog() {
        SettingsFixture s;
        s.f.service.reply("POST", kForgetPath, FakeReply::json(200, QJsonObject{{"removed", 1}}));
        s.f.service.reply("POST", kForgetPath, FakeReply::status(502));
        s.build();
        RewindSettingsModel& rewind = s.rewind();
        rewind.forget(15);
        QCOMPARE(rewind.forgetLine(), QStringLiteral("forgetting…"));
        QTRY_COMPARE(rewind.forgetLine(), QStringLiteral("forgot the last 15 min · 1 frame"));
        QCOMPARE(rewind.waitingFrames(), 0);

        rewind.forget(60);
        QTRY_COMPARE(rewind.forgetLine(), QStringLiteral("the server answered HTTP 502"));
    }
};

QTEST_MAIN(TestSettingsModels)
#include "TestSettingsModels.moc"
