#include "app/settings/ToastTab.h"

#include "core/base/Defaults.h"
#include "core/settings/PreferenceKeys.h"
#include "core/settings/SettingsForms.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace razu {

using namespace SettingsWidgets;

ToastTab::ToastTab(Defaults& defaults, QWidget* parent)
    : SettingsPage(parent)
    , defaults_(defaults) {
    QFormLayout* toast = section(QStringLiteral("TOAST"));
    corner_ = picker(QStringLiteral("corner"), ToastForm::corners());
    toast->addRow(QStringLiteral("Corner"), corner_);

    seconds_ = new QLineEdit(ToastForm::storedSeconds(defaults_));
    seconds_->setObjectName(QStringLiteral("seconds"));
    seconds_->setPlaceholderText(QStringLiteral("10"));
    seconds_->setFont(mono());
    seconds_->setAlignment(Qt::AlignRight);
    seconds_->setFixedWidth(48);
    auto* lingers = new QHBoxLayout;
    lingers->setSpacing(6);
    lingers->addWidget(seconds_, 0, Qt::AlignVCenter);
    lingers->addWidget(value(QStringLiteral("s")), 0, Qt::AlignVCenter);
    lingers->addStretch(1);
    toast->addRow(QStringLiteral("Lingers for"), lingers);
    secondsError_ = hint({}, QStringLiteral("secondsError"));
    secondsError_->hide();
    toast->addRow(secondsError_);
    footer()->addWidget(hint(QStringLiteral("0 s turns the toast off — errors still notify · "
                                            "blank = 10 s")));
    finish();

    connect(corner_, &QComboBox::activated, this, [this](int index) {
        defaults_.set(PreferenceKeys::toastCorner, corner_->itemData(index));
    });
    connect(seconds_, &QLineEdit::returnPressed, this, &ToastTab::commitSeconds);
    followKeys(defaults_, this, {PreferenceKeys::toastCorner}, [this] { render(); });
    render();
}

void ToastTab::render() {
    const QSignalBlocker quiet(corner_);
    corner_->setCurrentIndex(corner_->findData(Preferences::toastCorner(defaults_)));
}

void ToastTab::commitSeconds() {
    // The field keeps what was typed either way.
    const std::optional<QString> refused =
        ToastForm::commitSeconds(seconds_->text()).apply(defaults_, PreferenceKeys::toastSeconds);
    showHint(secondsError_, refused.value_or(QString()));
}

void ToastTab::hideEvent(QHideEvent* event) {
    commitSeconds();
    SettingsPage::hideEvent(event);
}

} // namespace razu
