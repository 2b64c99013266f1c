#include "app/voice/VoicePanels.h"

#include "app/base/OwnWindows.h"
#include "app/hub/HubStyle.h"
#include "core/base/Defaults.h"
#include "core/base/MainQueue.h"
#include "core/settings/PreferenceKeys.h"
#include "core/voice/VoicePanelPlacement.h"
#include "platform/WindowManager.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace razu {

namespace {

// The dark card both panels are drawn on, with light text.
QPalette cardPalette() {
    QPalette palette;
    const QColor card(36, 36, 40);
    const QColor text(236, 236, 240);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, card);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Base, card);
        palette.setColor(group, QPalette::Button, QColor(62, 62, 68));
        palette.setColor(group, QPalette::Highlight, QColor(70, 110, 200));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    QColor dim = text;
    dim.setAlphaF(0.4f);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, dim);
    palette.setColor(QPalette::Disabled, QPalette::Text, dim);
    return palette;
}

QPainterPath outline(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

VoiceCard::VoiceCard(const QSize& size, double radius)
    : QWidget(nullptr, platform::X11WindowRoles::flags(platform::WindowRole::card))
    , radius_(radius) {
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setPalette(cardPalette());
    setAutoFillBackground(false);
    setFixedSize(size);
}

void VoiceCard::present(platform::WindowManager* windowManager, bool keyboard) {
    // Whether it takes the keyboard, and its window's hints for this showing.
    OwnWindows::setCardKeyboard(this, keyboard);
    if (windowManager && !isVisible()) {
        // Asked before every showing, since a window manager drops the states of a window
        // taken off the screen, and once more when it is back, with the role's hints (no
        // taskbar or pager entry): a card shown again at once can be mapped before the
        // window manager has dealt with its hiding, which then drops what was asked for the
        // new showing.
        windowManager->keepOnAllWorkspaces(quint32(winId()));
        askOnceShown_ = windowManager;
        windowHandle()->installEventFilter(this);
    }
    show();
    raise();
}

bool VoiceCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && askOnceShown_ &&
        windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        std::exchange(askOnceShown_, nullptr)->keepOnAllWorkspaces(quint32(winId()));
        OwnWindows::restateCard(this);
    }
    return QWidget::eventFilter(watched, event);
}

void VoiceCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(255, 255, 255, 40));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawPath(outline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_));
}

void VoiceCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setMask(QRegion(outline(QRectF(rect()), radius_).toFillPolygon().toPolygon()));
}

// The recording indicator.

RecordingHUD::RecordingHUD(QObject* parent)
    : QObject(parent) {
    pulse_.setInterval(kPulseMs);
    connect(&pulse_, &QTimer::timeout, this, &RecordingHUD::tick);
}

RecordingHUD::~RecordingHUD() = default;

QString RecordingHUD::text() const {
    return label_ ? label_->text() : onText;
}

void RecordingHUD::build() {
    panel_ = std::make_unique<VoiceCard>(QSize(130, 30), 8);
    panel_->setObjectName(QStringLiteral("recordingHUD"));
    panel_->setWindowTitle(QStringLiteral("Brisquel — recording"));
    label_ = HubStyle::label(onText, panel_.get());
    label_->setObjectName(QStringLiteral("recordingLabel"));
    label_->setFont(HubStyle::font(panel_.get(), 11, QFont::Medium, true));
    HubStyle::paint(label_, HubStyle::tone(panel_.get(), HubStyle::Tone::secondary));
    label_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
}

void RecordingHUD::show(const std::optional<QRect>& near) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!panel_) build();
    label_->setText(onText);
    QScreen* screen = near ? QGuiApplication::screenAt(near->center()) : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    const std::optional<QRectF> available =
        screen ? std::optional<QRectF>(QRectF(screen->availableGeometry())) : std::nullopt;
    const std::optional<QRectF> anchor = near ? std::optional<QRectF>(QRectF(*near)) : std::nullopt;
    if (const auto origin =
            VoicePanelPlacement::indicator(anchor, QSizeF(panel_->size()), available))
        panel_->move(origin->toPoint());
    panel_->setWindowOpacity(1);
    panel_->present(windowManager);
    lit_ = true;
    pulse_.start(); // restarts a running cycle: one timer, first tick a full period away
}

void RecordingHUD::hide() {
    RAZU_ASSERT_MAIN_THREAD();
    pulse_.stop();
    if (panel_) panel_->hide();
}

void RecordingHUD::tick() {
    lit_ = !lit_;
    if (label_) label_->setText(lit_ ? onText : offText);
}

// The transcript field.

TranscriptView::TranscriptView(QWidget* parent)
    : QPlainTextEdit(parent) {
    // No inset at the sides, 2 above and below.
    document()->setDocumentMargin(0);
    setViewportMargins(0, 2, 0, 2);
    setBackgroundVisible(false);
    // Tab moves on to the buttons, as in any one-field form; a note has no use for tabs.
    setTabChangesFocus(true);
}

void TranscriptView::keyPressEvent(QKeyEvent* event) {
    // Qt reports the keypad's Enter as Key_Enter, so only the main Return key sends.
    if (event->key() == Qt::Key_Return && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        if (onSend) onSend();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (onDiscard) onDiscard();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// The staging panel.

VoiceStagePanel::VoiceStagePanel(Defaults* defaults, QObject* parent)
    : QObject(parent)
    , defaults_(defaults) {}

VoiceStagePanel::~VoiceStagePanel() = default;

void VoiceStagePanel::build() {
    panel_ = std::make_unique<VoiceCard>(QSize(380, 150), 12);
    QWidget* card = panel_.get();
    card->setObjectName(QStringLiteral("voiceStage"));
    card->setWindowTitle(QStringLiteral("Brisquel — voice note"));

    titleLabel_ = HubStyle::label(QStringLiteral("VOICE"), card);
    titleLabel_->setObjectName(QStringLiteral("voiceTitle"));
    titleLabel_->setFont(HubStyle::font(card, 9.5, QFont::Medium, true));
    HubStyle::paint(titleLabel_, HubStyle::tone(card, HubStyle::Tone::tertiary));

    statusLabel_ = HubStyle::label(QString(), card);
    statusLabel_->setObjectName(QStringLiteral("voiceStatus"));
    statusLabel_->setFont(HubStyle::font(card, 11));
    HubStyle::paint(statusLabel_, HubStyle::tone(card, HubStyle::Tone::secondary));
    // One line, cut at the end rather than widening the panel.
    statusLabel_->setMinimumWidth(1);
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    hintLabel_ = HubStyle::label(hintText, card);
    hintLabel_->setObjectName(QStringLiteral("voiceHint"));
    hintLabel_->setFont(HubStyle::font(card, 10.5, QFont::Normal, true));
    HubStyle::paint(hintLabel_, HubStyle::tone(card, HubStyle::Tone::tertiary));

    textView_ = new TranscriptView(card);
    textView_->setObjectName(QStringLiteral("voiceText"));
    textView_->setFont(HubStyle::font(card, 13));
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textView_->setUndoRedoEnabled(true);
    textView_->setFixedSize(352, 72);
    QPointer<VoiceStagePanel> weak(this);
    textView_->onSend = [weak] {
        if (weak) weak->send();
    };
    textView_->onDiscard = [weak] {
        if (weak) weak->discard();
    };

    sendButton_ = new QPushButton(QStringLiteral("↩ Send"), card);
    sendButton_->setObjectName(QStringLiteral("voiceSend"));
    sendButton_->setFont(HubStyle::font(card, 11));
    sendButton_->setAutoDefault(false);
    sendButton_->setDefault(false);
    // Reached with Tab from the text, not by a click (a click must not take the focus away
    // from the text being edited).
    sendButton_->setFocusPolicy(Qt::TabFocus);
    sendButton_->setCursor(Qt::PointingHandCursor);
    connect(sendButton_, &QPushButton::clicked, this, &VoiceStagePanel::send);
    // The text's keys hold with the focus on the button too.
    auto* discardKey = new QShortcut(QKeySequence(Qt::Key_Escape), card);
    connect(discardKey, &QShortcut::activated, this, &VoiceStagePanel::discard);
    auto* sendKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), card);
    connect(sendKey, &QShortcut::activated, this, &VoiceStagePanel::send);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(hintLabel_);
    row->addStretch(1);
    row->addWidget(sendButton_);

    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(14, 12, 14, 10);
    stack->setSpacing(6);
    stack->addWidget(titleLabel_, 0, Qt::AlignLeft);
    stack->addWidget(textView_, 0, Qt::AlignLeft);
    stack->addWidget(statusLabel_);
    stack->addLayout(row);
}

void VoiceStagePanel::place(QScreen* screen) {
    if (!panel_) return;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const Defaults& defaults = defaults_ ? *defaults_ : Defaults::standard();
    const QPointF origin =
        VoicePanelPlacement::stage(Preferences::toastCorner(defaults), QSizeF(panel_->size()),
                                   QRectF(screen->availableGeometry()));
    panel_->move(origin.toPoint());
}

void VoiceStagePanel::showTranscribing(QScreen* screen) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!panel_) build();
    staged_ = false;
    OwnWindows::letGoOfKeyboard(textView_);
    textView_->clear();
    textView_->setReadOnly(true);
    statusLabel_->setText(transcribingText);
    sendButton_->setEnabled(false);
    place(screen);
    panel_->setWindowOpacity(1);
    // Shown without the focus: typing still goes where the user is.
    panel_->setAttribute(Qt::WA_ShowWithoutActivating, true);
    panel_->present(windowManager, false);
}

void VoiceStagePanel::showStaged(const QString& transcript, const std::optional<QString>& note) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!panel_) build();
    staged_ = true;
    textView_->setPlainText(transcript);
    textView_->setReadOnly(false);
    sendButton_->setEnabled(true);
    statusLabel_->setText(note ? *note : transcript.isEmpty() ? noSpeechText : landText);
    panel_->setAttribute(Qt::WA_ShowWithoutActivating, false);
    panel_->present(windowManager, true);
    panel_->activateWindow();
    textView_->setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = textView_->textCursor();
    cursor.movePosition(QTextCursor::End);
    textView_->setTextCursor(cursor);
    OwnWindows::holdKeyboard(textView_);
}

void VoiceStagePanel::send() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!staged_) return;
    const QString text = textView_->toPlainText();
    OwnWindows::letGoOfKeyboard(textView_);
    panel_->hide();
    staged_ = false;
    if (onSend) onSend(text);
}

void VoiceStagePanel::discard() {
    RAZU_ASSERT_MAIN_THREAD();
    if (textView_) OwnWindows::letGoOfKeyboard(textView_);
    if (panel_) panel_->hide();
    staged_ = false;
    if (onDiscard) onDiscard();
}

} // namespace razu
