#include "app/hub/MeetingStrip.h"

#include "app/base/DisplaySymbols.h"
#include "app/hub/HubStore.h"
#include "app/hub/HubStyle.h"
#include "app/hub/HubWidgets.h"
#include "app/hub/TextBlock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace razu::hubparts {

using HubStyle::Tone;

namespace {

// Fade and change animations of the caption.
constexpr int captionMs = 160;

} // namespace

MeetingStrip::MeetingStrip(HubStore& store, std::function<void(const HubAction&)> onAction,
                           QWidget* parent)
    : QWidget(parent)
    , store_(store) {
    setObjectName(QStringLiteral("meetingStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 10, 18, 10);
    column->setSpacing(6);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(10);
    auto* status = new QHBoxLayout;
    status->setSpacing(5);
    dot_ = new Dot(6, this);
    status_ = HubStyle::label(QString(), this);
    status_->setObjectName(QStringLiteral("meetingStatus"));
    status_->setFont(HubStyle::font(this, 10.5, QFont::Medium, true));
    HubStyle::paint(status_, HubStyle::tone(this, Tone::secondary));
    status->addWidget(dot_, 0, Qt::AlignVCenter);
    status->addWidget(status_, 0, Qt::AlignVCenter);
    controls->addLayout(status);
    controls->addSpacing(8);
    controls->addStretch(1);
    const QFont buttonFont = HubStyle::font(this, 10.5, QFont::Normal, true);
    pause_ = new ClickLabel(this);
    pause_->setObjectName(QStringLiteral("meetingPause"));
    pause_->setFont(buttonFont);
    HubStyle::paint(pause_, HubStyle::tone(this, Tone::secondary));
    pause_->onClick = [onAction] {
        if (onAction) onAction(HubAction::meeting(MeetingVerb::pause));
    };
    auto* stop = new ClickLabel(this);
    stop->setObjectName(QStringLiteral("meetingStop"));
    stop->setFont(buttonFont);
    stop->setText(QStringLiteral("\u25a0 stop"));
    stop->setAccessibleName(QStringLiteral("Stop recording"));
    HubStyle::paint(stop, HubStyle::tone(this, Tone::secondary));
    stop->onClick = [onAction] {
        if (onAction) onAction(HubAction::meeting(MeetingVerb::stop));
    };
    controls->addWidget(pause_, 0, Qt::AlignVCenter);
    controls->addWidget(stop, 0, Qt::AlignVCenter);
    column->addLayout(controls);

    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("meetingTitle"));
    title_->setPlaceholderText(QStringLiteral("meeting title"));
    title_->setFrame(false);
    title_->setFont(HubStyle::font(this, 12.5));
    QPalette clear = title_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    title_->setPalette(clear);
    connect(title_, &QLineEdit::textEdited, this,
            [this](const QString& text) { store_.setMeetingTitle(text); });
    column->addWidget(title_);

    caption_ = new TextBlock(2, this);
    caption_->setObjectName(QStringLiteral("meetingCaption"));
    caption_->setFont(HubStyle::font(this, 11.5));
    HubStyle::paint(caption_, HubStyle::tone(this, Tone::secondary));
    column->addWidget(caption_);

    note_ = HubStyle::label(QString(), this);
    note_->setObjectName(QStringLiteral("meetingNote"));
    note_->setFont(HubStyle::font(this, 10, QFont::Normal, true));
    note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    HubStyle::paint(note_, HubStyle::tone(this, Tone::tertiary));
    column->addWidget(note_);
}

void MeetingStrip::sync(const MeetingStripState& state) {
    dot_->setColor(state.paused ? HubStyle::tone(this, Tone::secondary) : QColor(255, 59, 48));
    const QString elapsed = ElapsedFormat::mmss(state.elapsed);
    setTextIfChanged(status_,
                     (state.paused ? QStringLiteral("paused ") : QStringLiteral("recording ")) +
                         elapsed);
    status_->setAccessibleName(state.line());
    setTextIfChanged(pause_, DisplaySymbols::shown(state.paused ? QStringLiteral("\u25b6 resume")
                                                                : QStringLiteral("\u23f8 pause"),
                                                   pause_->font()));
    pause_->setAccessibleName(state.paused ? QStringLiteral("Resume recording")
                                           : QStringLiteral("Pause recording"));
    if (title_->text() != store_.meetingTitle()) title_->setText(store_.meetingTitle());
    // A caption going away keeps its last text while it fades.
    if (!state.caption.isEmpty() && caption_->text() != state.caption) {
        const bool shown = caption_->isVisible() && !caption_->text().isEmpty();
        caption_->setFullText(state.caption);
        if (shown) HubStyle::pulse(caption_, captionMs);
    }
    HubStyle::fade(caption_, !state.caption.isEmpty(), captionMs);
    setTextIfChanged(note_, state.note.value_or(QString()));
    note_->setVisible(state.note.has_value());
}

} // namespace razu::hubparts
