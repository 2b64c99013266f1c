#include "app/settings/VoiceTab.h"

#include "app/settings/SettingsModel.h"
#include "app/settings/VocabularyEditor.h"
#include "app/shell/HotKeys.h"
#include "app/voice/VoiceController.h"
#include "app/voice/VoiceEngine.h"
#include "core/base/Defaults.h"
#include "core/settings/PreferenceKeys.h"
#include "core/settings/SettingsForms.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace razu {

using namespace SettingsWidgets;

namespace {

void select(QComboBox* box, const QString& value) {
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(box->findData(value));
}

} // namespace

VoiceTab::VoiceTab(SettingsModel& model, QWidget* parent)
    : SettingsPage(parent)
    , model_(model) {
    QFormLayout* speech = section(QStringLiteral("SPEECH"));
    language_ = picker(QStringLiteral("language"), VoiceForm::languages());
    speech->addRow(QStringLiteral("Language"), language_);
    PickerOptions variants;
    for (const VoiceForm::Variant& variant : VoiceForm::variants())
        variants.append({VoiceForm::variantRow(variant), variant.id});
    variant_ = picker(QStringLiteral("model"), variants);
    for (int i = 0; i < VoiceForm::variants().size(); ++i)
        variant_->setItemData(i, VoiceForm::variantShortRow(VoiceForm::variants()[i]),
                              shortTextRole);
    // The rows are longer than the form is wide.
    variant_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    variant_->setMinimumContentsLength(20);
    speech->addRow(QStringLiteral("Model"), variant_);
    status_ = value({}, QStringLiteral("voiceStatus"));
    status_->setWordWrap(true);
    download_ = new QPushButton;
    download_->setObjectName(QStringLiteral("download"));
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    statusRow->addWidget(status_, 1, Qt::AlignVCenter);
    statusRow->addWidget(download_, 0, Qt::AlignVCenter);
    speech->addRow(QStringLiteral("Status"), statusRow);
    progressLine_ = hint({}, QStringLiteral("progressLine"));
    speech->addRow(progressLine_);

    QFormLayout* meetings = section(QStringLiteral("MEETINGS"));
    transcribe_ = picker(QStringLiteral("transcribe"), VoiceForm::transcribeOptions());
    meetings->addRow(QStringLiteral("Transcribe"), transcribe_);
    meetingsFooter_ = hint({}, QStringLiteral("meetingsFooter"));
    footer()->addWidget(meetingsFooter_);

    QFormLayout* dictionary = section(QStringLiteral("DICTIONARY"));
    if (VoiceController* voice = model_.voice(); voice && voice->vocabulary) {
        vocabulary_ = new VocabularyEditor(*voice->vocabulary);
        vocabulary_->setFixedHeight(118);
        dictionary->addRow(vocabulary_);
    }
    footer()->addWidget(hint(QStringLiteral("canonical spelling ← comma-separated mis-hears, "
                                            "applied to every transcript")));
    finish();

    Defaults& defaults = model_.defaults();
    connect(language_, &QComboBox::activated, this, [this, &defaults](int index) {
        defaults.set(PreferenceKeys::voiceLanguage, language_->itemData(index));
    });
    connect(variant_, &QComboBox::activated, this,
            [this](int index) { model_.variantPicked(variant_->itemData(index).toString()); });
    connect(transcribe_, &QComboBox::activated, this, [this, &defaults](int index) {
        defaults.set(PreferenceKeys::meetingTranscribe, transcribe_->itemData(index));
    });
    connect(download_, &QPushButton::clicked, this, [this] { model_.downloadModel(); });
    connect(&model_, &SettingsModel::changed, this, &VoiceTab::render);
    followKeys(defaults, this,
               {PreferenceKeys::voiceLanguage, PreferenceKeys::voiceModel,
                PreferenceKeys::meetingTranscribe},
               [this] { render(); });
    render();
}

void VoiceTab::render() {
    const Defaults& defaults = model_.defaults();
    const QString chosen = VoiceEngine::chosenVariant(defaults);
    const QString transcribe = Preferences::meetingTranscribe(defaults);
    select(language_, Preferences::voiceLanguage(defaults));
    select(variant_, chosen);
    select(transcribe_, transcribe);

    const bool downloaded = model_.modelDownloaded();
    const QString voiceHint =
        model_.hotKeys() ? model_.hotKeys()->voiceHint() : HotKeyMap::voice.display();
    status_->setText(downloaded ? VoiceForm::downloadedText(voiceHint)
                                : VoiceForm::notDownloadedText);
    download_->setText(VoiceForm::downloadButton(VoiceForm::selectedSize(chosen)));
    download_->setVisible(!downloaded);
    download_->setEnabled(!model_.downloading());
    showHint(progressLine_, model_.progressLine());
    meetingsFooter_->setText(VoiceForm::meetingsFooter(transcribe, downloaded));
}

} // namespace razu
