#include "app/settings/SettingsModel.h"

#include "app/service/Account.h"
#include "app/settings/HotKeyBindings.h"
#include "app/shell/LoginItem.h"
#include "app/voice/VoiceController.h"
#include "app/voice/VoiceEngine.h"
#include "core/base/Defaults.h"
#include "core/base/MainQueue.h"
#include "core/settings/PreferenceKeys.h"
#include "core/settings/SettingsForms.h"

#include <QPointer>

namespace razu {

SettingsModel::SettingsModel(std::shared_ptr<Account> account, VoiceController* voice,
                             HotKeys* hotKeys, QObject* parent)
    : SettingsModel(std::move(account), voice, hotKeys, Dependencies{}, parent) {}

SettingsModel::SettingsModel(std::shared_ptr<Account> account, VoiceController* voice,
                             HotKeys* hotKeys, Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , account_(std::move(account))
    , voice_(voice)
    , hotKeys_(hotKeys)
    , defaults_(dependencies.defaults ? *dependencies.defaults : Defaults::standard())
    , download_(std::move(dependencies.download))
    , snapsUnavailable_(std::move(dependencies.screenSnapsUnavailable))
    , contextUnavailable_(std::move(dependencies.contextUnavailable)) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!download_)
        download_ = [voice = QPointer<VoiceController>(voice_)](DownloadProgress progress,
                                                                DownloadDone done) {
            if (voice)
                voice->downloadModel(std::move(progress), std::move(done));
            else
                done(noDownloadText);
        };
    refresh();
}

void SettingsModel::setDanceLine(const QString& line) {
    RAZU_ASSERT_MAIN_THREAD();
    danceLine_ = line;
    emit changed();
}

void SettingsModel::setLoginHint(const QString& hint) {
    RAZU_ASSERT_MAIN_THREAD();
    loginHint_ = hint;
    emit changed();
}

void SettingsModel::refresh() {
    RAZU_ASSERT_MAIN_THREAD();
    statusLine_ = account_->statusLine();
    isSignedIn_ = account_->tokenState().token.has_value();
    loginEnabled_ = LoginItem::isEnabled();
    // An autostart entry needs nobody's approval, so there is never a hint to give here.
    loginHint_.clear();
    modelDownloaded_ = VoiceEngine::isDownloaded(VoiceEngine::chosenVariant(defaults_));
    if (hotKeys_) {
        summon_ = hotKeys_->summon();
        meetingHotkey_ = hotKeys_->meeting();
    }
    emit changed();
}

void SettingsModel::signInOrCancel() {
    RAZU_ASSERT_MAIN_THREAD();
    if (dancing_) {
        cancelDance();
        return;
    }
    dancing_ = true;
    emit changed();
    QPointer<SettingsModel> weak(this);
    account_->signIn(
        [weak](const QString& line) {
            if (weak) weak->setDanceLine(line);
        },
        [weak](bool) {
            if (!weak) return;
            weak->dancing_ = false;
            weak->refresh();
        });
}

void SettingsModel::cancelDance() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!dancing_) return;
    account_->cancelSignIn();
    dancing_ = false;
    danceLine_.clear();
    emit changed();
}

void SettingsModel::retryKeychain() {
    RAZU_ASSERT_MAIN_THREAD();
    account_->invalidateToken();
    danceLine_ = account_->tokenState().token ? keychainFoundLine : keychainMissingLine;
    emit changed();
    // The server's verdict comes back as an account change, which refreshes this model.
    account_->refresh();
    refresh();
}

void SettingsModel::variantPicked(const QString& variant) {
    RAZU_ASSERT_MAIN_THREAD();
    defaults_.set(PreferenceKeys::voiceModel, variant);
    if (voice_) {
        // The next use builds an engine for the new variant.
        voice_->resetEngine();
        if (voice_->onReadinessChange) voice_->onReadinessChange();
    }
    refresh();
}

void SettingsModel::downloadModel() {
    RAZU_ASSERT_MAIN_THREAD();
    downloading_ = true;
    progressLine_ = QStringLiteral("starting…");
    emit changed();
    QPointer<SettingsModel> weak(this);
    download_(
        [weak](std::optional<double> fraction) {
            onMain([weak, fraction] {
                if (weak) weak->downloadProgress(fraction);
            });
        },
        [weak](std::optional<QString> error) {
            onMain([weak, error] {
                if (weak) weak->downloadDone(error);
            });
        });
}

void SettingsModel::downloadProgress(std::optional<double> fraction) {
    progressLine_ = VoiceForm::progressLine(fraction);
    emit changed();
}

void SettingsModel::downloadDone(const std::optional<QString>& error) {
    downloading_ = false;
    progressLine_ = error ? QStringLiteral("failed: ") + *error : QString();
    refresh();
}

void SettingsModel::applySummon(const HotKeySpec& spec) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!hotKeys_) return;
    HotKeyBindings bindings(*hotKeys_);
    const ChordEdit edit = ChordEdits::applySummon(bindings, defaults_, spec);
    if (edit.outcome == ChordEdit::Outcome::unchanged) return;
    if (edit.outcome == ChordEdit::Outcome::failed) summonError_ = edit.error;
    summon_ = hotKeys_->summon();
    emit changed();
    if (edit.outcome == ChordEdit::Outcome::rebound) onSummonRebound();
}

void SettingsModel::applyMeeting(const std::optional<HotKeySpec>& spec) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!hotKeys_) return;
    HotKeyBindings bindings(*hotKeys_);
    const ChordEdit edit = ChordEdits::applyMeeting(bindings, defaults_, spec);
    if (edit.outcome == ChordEdit::Outcome::unchanged) return;
    meetingError_ = edit.error;
    meetingHotkey_ = hotKeys_->meeting();
    emit changed();
    if (edit.outcome == ChordEdit::Outcome::rebound) onSummonRebound();
}

} // namespace razu
