#include "app/settings/SettingsView.h"

#include "app/service/Account.h"
#include "app/settings/SettingsModel.h"
#include "app/shell/LoginItem.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace razu {
namespace {

QLabel* plainLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* header(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(QString(), parent);
    label->setText(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

SettingsView::SettingsView(SettingsModel& model, RewindSettingsModel&, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    setFixedSize(contentWidth, contentHeight);
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(header(QStringLiteral("ACCOUNT"), this));
    statusLine_ = plainLabel(QStringLiteral("statusLine"), this);
    layout->addWidget(statusLine_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    signIn_ = new QPushButton(this);
    signIn_->setObjectName(QStringLiteral("signIn"));
    signOut_ = new QPushButton(QStringLiteral("Sign Out"), this);
    signOut_->setObjectName(QStringLiteral("signOut"));
    buttons->addWidget(signIn_);
    buttons->addWidget(signOut_);
    buttons->addStretch();
    layout->addLayout(buttons);
    danceLine_ = plainLabel(QStringLiteral("danceLine"), this);
    layout->addWidget(danceLine_);

    layout->addSpacing(12);
    layout->addWidget(header(QStringLiteral("STARTUP"), this));
    startAtLogin_ = new QCheckBox(QStringLiteral("Start at login"), this);
    startAtLogin_->setObjectName(QStringLiteral("startAtLogin"));
    layout->addWidget(startAtLogin_);
    loginHint_ = plainLabel(QStringLiteral("loginHint"), this);
    layout->addWidget(loginHint_);
    layout->addStretch();

    connect(signIn_, &QPushButton::clicked, this, [this] { model_.signInOrCancel(); });
    connect(signOut_, &QPushButton::clicked, this, &SettingsView::signOut);
    connect(startAtLogin_, &QCheckBox::toggled, this, &SettingsView::loginSwitched);
    connect(&model_, &SettingsModel::changed, this, &SettingsView::render);
    render();
}

void SettingsView::render() {
    statusLine_->setText(model_.statusLine());
    signIn_->setText(model_.dancing() ? QStringLiteral("Cancel") : QStringLiteral("Sign In\u2026"));
    signOut_->setEnabled(model_.isSignedIn());
    danceLine_->setText(model_.danceLine());
    danceLine_->setVisible(!model_.danceLine().isEmpty());
    {
        // The switch shows what the system reports, not what was asked for.
        const QSignalBlocker quiet(startAtLogin_);
        startAtLogin_->setChecked(model_.loginEnabled());
    }
    loginHint_->setText(model_.loginHint());
    loginHint_->setVisible(!model_.loginHint().isEmpty());
}

void SettingsView::signOut() {
    model_.account()->signOut();
    model_.setDanceLine(QString());
    model_.refresh();
}

void SettingsView::loginSwitched(bool enabled) {
    const std::optional<QString> error = LoginItem::setEnabled(enabled);
    model_.refresh();
    if (error) model_.setLoginHint(*error);
}

} // namespace razu
