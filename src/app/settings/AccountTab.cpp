#include "app/settings/AccountTab.h"

#include "app/service/Account.h"
#include "app/settings/SettingsModel.h"
#include "core/base/Defaults.h"
#include "core/settings/PreferenceKeys.h"
#include "core/settings/SettingsForms.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace razu {

using namespace SettingsWidgets;

AccountTab::AccountTab(SettingsModel& model, QWidget* parent)
    : SettingsPage(parent)
    , model_(model) {
    QFormLayout* account = section(QStringLiteral("ACCOUNT"));
    statusLine_ = value({}, QStringLiteral("statusLine"));
    statusLine_->setWordWrap(true);
    account->addRow(statusLine_);
    signIn_ = new QPushButton;
    signIn_->setObjectName(QStringLiteral("signIn"));
    signOut_ = new QPushButton(QStringLiteral("Sign Out"));
    signOut_->setObjectName(QStringLiteral("signOut"));
    auto* retry = new QPushButton(QStringLiteral("Retry keyring"));
    retry->setObjectName(QStringLiteral("retryKeychain"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(signIn_, 0, Qt::AlignVCenter);
    buttons->addWidget(signOut_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(retry, 0, Qt::AlignVCenter);
    account->addRow(buttons);
    danceLine_ = hint({}, QStringLiteral("danceLine"));
    // The sign-in's code and the address to approve it at, to copy when no browser opened.
    danceLine_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    account->addRow(danceLine_);
    footer()->addWidget(
        hint(QStringLiteral("sign-in is the same device dance as `brisquel login` — one credential "
                            "per server, shared with the CLI · retry keyring after denying access: "
                            "re-reads the credential once")));

    // The base URL in effect for this run; a stored change applies from the next launch.
    const QString inEffect = model_.account()->baseURL().toString();
    QFormLayout* server = section(QStringLiteral("SERVER"));
    baseURL_ = new QLineEdit(model_.defaults().string(PreferenceKeys::baseURL).value_or(QString()));
    baseURL_->setObjectName(QStringLiteral("baseURL"));
    baseURL_->setPlaceholderText(inEffect);
    baseURL_->setFont(mono());
    server->addRow(baseURL_);
    baseURLError_ = hint({}, QStringLiteral("baseURLError"));
    baseURLError_->hide();
    server->addRow(baseURLError_);
    footer()->addWidget(hint(QStringLiteral("base URL applies on relaunch · blank = ") + inEffect,
                             QStringLiteral("serverFooter")));
    finish();

    connect(signIn_, &QPushButton::clicked, this, [this] { model_.signInOrCancel(); });
    connect(signOut_, &QPushButton::clicked, this, &AccountTab::signOut);
    connect(retry, &QPushButton::clicked, this, [this] { model_.retryKeychain(); });
    connect(baseURL_, &QLineEdit::returnPressed, this, &AccountTab::commitBaseURL);
    connect(&model_, &SettingsModel::changed, this, &AccountTab::render);
    render();
}

void AccountTab::render() {
    statusLine_->setText(model_.statusLine());
    signIn_->setText(model_.dancing() ? QStringLiteral("Cancel") : QStringLiteral("Sign In…"));
    signOut_->setEnabled(model_.isSignedIn());
    signOut_->setToolTip(
        AccountForm::tokenStays(model_.account()->tokenState().sourceLabel).value_or(QString()));
    showHint(danceLine_, model_.danceLine());
}

void AccountTab::signOut() {
    model_.account()->signOut();
    // The stored credentials are gone, but a token from the environment stays in force:
    // saying so beats a button that seems to do nothing.
    model_.setDanceLine(
        AccountForm::tokenStays(model_.account()->tokenState().sourceLabel).value_or(QString()));
    model_.refresh();
}

void AccountTab::commitBaseURL() {
    const std::optional<QString> refused = AccountForm::commitBaseURL(baseURL_->text())
                                               .apply(model_.defaults(), PreferenceKeys::baseURL);
    showHint(baseURLError_, refused.value_or(QString()));
}

void AccountTab::hideEvent(QHideEvent* event) {
    commitBaseURL();
    SettingsPage::hideEvent(event);
}

} // namespace razu
