#include "app/settings/SettingsModel.h"

#include "app/service/Account.h"
#include "app/shell/LoginItem.h"
#include "core/base/MainQueue.h"

#include <QPointer>

namespace razu {

SettingsModel::SettingsModel(std::shared_ptr<Account> account, VoiceController* voice,
                             HotKeys* hotKeys, QObject* parent)
    : QObject(parent)
    , account_(std::move(account))
    , voice_(voice)
    , hotKeys_(hotKeys) {
    RAZU_ASSERT_MAIN_THREAD();
    refresh();
}

template <typename T> void SettingsModel::write(T& field, const T& value) {
    field = value;
    emit changed();
}

void SettingsModel::setDanceLine(const QString& line) {
    RAZU_ASSERT_MAIN_THREAD();
    write(danceLine_, line);
}

void SettingsModel::setLoginHint(const QString& hint) {
    RAZU_ASSERT_MAIN_THREAD();
    write(loginHint_, hint);
}

void SettingsModel::refresh() {
    RAZU_ASSERT_MAIN_THREAD();
    write(statusLine_, account_->statusLine());
    write(isSignedIn_, account_->tokenState().token.has_value());
    write(loginEnabled_, LoginItem::isEnabled());
    // An autostart entry needs nobody's approval, so there is never a hint to give here.
    write(loginHint_, QString());
}

void SettingsModel::signInOrCancel() {
    RAZU_ASSERT_MAIN_THREAD();
    if (dancing_) {
        cancelDance();
        return;
    }
    write(dancing_, true);
    QPointer<SettingsModel> weak(this);
    account_->signIn(
        [weak](const QString& line) {
            if (weak) weak->write(weak->danceLine_, line);
        },
        [weak](bool) {
            if (!weak) return;
            weak->write(weak->dancing_, false);
            weak->refresh();
        });
}

void SettingsModel::cancelDance() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!dancing_) return;
    account_->cancelSignIn();
    write(dancing_, false);
    write(danceLine_, QString());
}

} // namespace razu
