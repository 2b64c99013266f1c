#include "app/shell/HotKeyRecorder.h"

#include "core/base/ReadableColor.h"
#include "core/settings/SettingsForms.h"

#include "core/base/MainQueue.h"
#include "core/shell/QtKeyMapping.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace razu {

namespace {

const QString recordingTitle = QStringLiteral("press keys · ") +
                               HotKeySpec::keyLabel(QStringLiteral("escape")) +
                               QStringLiteral(" cancels");
const QString unboundTitle = QStringLiteral("unbound");
const QString unconfirmedTitle = QStringLiteral("not confirmed");
const QString accessibleHint = QStringLiteral("Click, then press the new combination");

QFont monospaced(int pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(pointSize);
    return font;
}

QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// The text colour faded for secondary and tertiary text, never below what reads.
QColor faded(const QPalette& palette, double opacity) {
    // From the enabled colours: a control that cannot be used still shows readable lines.
    return ReadableColor::atLeast(palette.color(QPalette::Active, QPalette::WindowText),
                                  palette.color(QPalette::Active, QPalette::Window), opacity);
}

// A button drawn as bare text, right-aligned so that the chords of stacked recorders line
// up.
QString textButtonStyle(const QColor& color) {
    return QStringLiteral("QPushButton { border: none; padding: 0px; background: transparent; "
                          "text-align: right; color: %1; } QPushButton:disabled { color: %1; }")
        .arg(cssColor(color));
}

// A button drawn as bare text that may be narrower than its text: the text is cut with "…"
// to fit, the whole of it in the tooltip, so that a long prompt never pushes the row out of
// the window.
class FittingButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    QSize minimumSizeHint() const override {
        return {std::min(QPushButton::minimumSizeHint().width(), minimumWidth()),
                QPushButton::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const int room =
            style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
        const QString shown = option.fontMetrics.elidedText(text(), Qt::ElideRight, room);
        const QString tip = shown == text() ? QString() : text();
        if (toolTip() != tip) setToolTip(tip);
        option.text = shown;
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};

} // namespace

HotKeyRecorder::HotKeyRecorder(std::optional<HotKeySpec> spec, std::optional<HotKeySpec> reset,
                               Reject reject, QWidget* parent)
    : QWidget(parent)
    , spec_(spec)
    , reset_(reset)
    , reject_(std::move(reject)) {
    RAZU_ASSERT_MAIN_THREAD();
    link_ = new QPushButton(this);
    link_->setObjectName(QStringLiteral("resetLink"));
    link_->setFont(monospaced(10));
    link_->setCursor(Qt::PointingHandCursor);
    connect(link_, &QPushButton::clicked, this, [this] { linkPressed(); });

    chordButton_ = new FittingButton(this);
    chordButton_->setObjectName(QStringLiteral("chordButton"));
    chordButton_->setFont(monospaced(12));
    chordButton_->setMinimumWidth(72);
    chordButton_->setAccessibleDescription(accessibleHint);
    connect(chordButton_, &QPushButton::clicked, this, [this] { chordPressed(); });

    reasonLabel_ = new QLabel(this);
    reasonLabel_->setObjectName(QStringLiteral("reason"));
    reasonLabel_->setFont(monospaced(10));
    reasonLabel_->setTextFormat(Qt::PlainText);
    reasonLabel_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // A reason longer than the row is wide wraps instead of running out of the window.
    reasonLabel_->setWordWrap(true);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(link_, 0, Qt::AlignVCenter);
    row->addWidget(chordButton_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->setAlignment(row, Qt::AlignTrailing);
    column->addWidget(reasonLabel_);

    render();
}

HotKeyRecorder::~HotKeyRecorder() {
    if (monitor_) qApp->removeEventFilter(this);
}

void HotKeyRecorder::setSpec(const std::optional<HotKeySpec>& spec) {
    RAZU_ASSERT_MAIN_THREAD();
    spec_ = spec;
    render();
}

void HotKeyRecorder::setDesktopKeys(const std::optional<QString>& keys) {
    RAZU_ASSERT_MAIN_THREAD();
    desktopKeys_ = keys;
    render();
}

void HotKeyRecorder::setUnavailable(bool unavailable) {
    RAZU_ASSERT_MAIN_THREAD();
    if (unavailable_ == unavailable) return;
    unavailable_ = unavailable;
    if (unavailable_ && recording_) stop();
    setEnabled(!unavailable_);
    render();
}

void HotKeyRecorder::chordPressed() {
    if (recording_)
        cancel();
    else
        start();
}

void HotKeyRecorder::start() {
    reason_.reset();
    recording_ = true;
    // Recording lasts while its window is the active one; a click gives a window the focus,
    // and this asks for it in case the window manager did not.
    if (!isActiveWindow()) window()->activateWindow();
    if (holdWhileRecording && !held_) held_ = holdWhileRecording();
    if (!monitor_) {
        // Every key press of the application passes here first, whichever window has it.
        qApp->installEventFilter(this);
        monitor_ = true;
    }
    render();
}

void HotKeyRecorder::cancel() {
    // The user gave up on a new chord: a refusal of what they tried is no longer news.
    reason_.reset();
    stop();
}

void HotKeyRecorder::stop() {
    if (monitor_) {
        qApp->removeEventFilter(this);
        monitor_ = false;
    }
    recording_ = false;
    held_.reset();
    render();
}

// Whether the event goes to this recorder's window: to one of its widgets or to the window
// itself, as Qt hands the keys to a window before its focus widget.
bool HotKeyRecorder::forThisWindow(QObject* receiver) const {
    const QWindow* own = window()->windowHandle();
    if (const auto* widget = qobject_cast<const QWidget*>(receiver))
        return widget->window()->windowHandle() == own;
    return receiver == own;
}

bool HotKeyRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (monitor_) {
        const QEvent::Type type = event->type();
        if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) &&
            !forThisWindow(watched)) {
            // Typed into another window of the program, which has the focus now although
            // this one has not heard yet: recording is over, and the key goes where it was
            // typed.
            stop();
            return QWidget::eventFilter(watched, event);
        }
        switch (type) {
        case QEvent::ShortcutOverride:
            // Claimed, so that no shortcut fires and the press comes here as a key press.
            event->accept();
            return true;
        case QEvent::KeyPress:
            handle(static_cast<const QKeyEvent&>(*event));
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HotKeyRecorder::handle(const QKeyEvent& event) {
    // A modifier on its own is the start of a chord, not one.
    if (QtKeyMapping::isModifierKey(event.key())) return;

    static const std::uint32_t escape = *HotKeySpec::codeForKeyName(QStringLiteral("escape"));
    const HotKeySpec::Modifiers modifiers = QtKeyMapping::modifiers(event.modifiers());
    const std::optional<std::uint32_t> keyCode =
        QtKeyMapping::keyCode(event.key(), event.modifiers(), event.nativeScanCode());

    // The desktop's screenshot key, with or without modifiers: say whose it is.
    if (const auto desktops = QtKeyMapping::desktopKeyReason(event.key(), event.modifiers())) {
        reason_ = *desktops;
        render();
        return;
    }
    if (modifiers.isEmpty()) {
        if (keyCode == escape) {
            cancel();
            return;
        }
        reason_ = bareKeyReason;
        render();
        return;
    }
    if (!keyCode) {
        reason_ = unnamedKeyReason;
        render();
        return;
    }

    const HotKeySpec candidate{modifiers, *keyCode};
    if (reject_) {
        if (std::optional<QString> refusal = reject_(candidate)) {
            // Still recording, so the user can try another chord at once.
            reason_ = std::move(refusal);
            render();
            return;
        }
    }
    reason_.reset();
    write(candidate);
    stop();
}

void HotKeyRecorder::linkPressed() {
    if (reset_) {
        std::optional<QString> refusal = reject_ ? reject_(*reset_) : std::nullopt;
        if (refusal) {
            reason_ = std::move(refusal);
        } else {
            reason_.reset();
            write(reset_);
        }
    } else {
        reason_.reset();
        write(std::nullopt);
    }
    stop();
}

void HotKeyRecorder::write(const std::optional<HotKeySpec>& spec) {
    spec_ = spec;
    render();
    if (onChange) onChange(spec);
}

void HotKeyRecorder::hideEvent(QHideEvent* event) {
    stop();
    QWidget::hideEvent(event);
}

void HotKeyRecorder::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && link_) render();
}

bool HotKeyRecorder::event(QEvent* event) {
    // The user went to another window (of this program or another): the keys are theirs
    // again, and so are the global chords. Qt tells every widget of a window that it was
    // deactivated, and only the window itself of the change.
    if (event->type() == QEvent::WindowDeactivate && recording_) stop();
    return QWidget::event(event);
}

void HotKeyRecorder::render() {
    const QPalette& colors = palette();

    link_->setText(reset_ ? QStringLiteral("reset to ") + reset_->display()
                          : QStringLiteral("unbind"));
    link_->setStyleSheet(textButtonStyle(colors.color(QPalette::Link)));
    link_->setVisible(!recording_ && !unavailable_ && spec_ != reset_);

    QString glyphs = spec_ ? spec_->display() : unboundTitle;
    if (spec_ && desktopKeys_) glyphs = desktopKeys_->isEmpty() ? unconfirmedTitle : *desktopKeys_;
    if (unavailable_) glyphs = CaptureForm::chordRow(QString(), false, true);
    chordButton_->setText(recording_ ? recordingTitle : glyphs);
    chordButton_->setAccessibleName(recording_ ? QStringLiteral("Recording hotkey")
                                               : QStringLiteral("Hotkey ") + glyphs);
    // "none on this desktop" is a line to read, dimmer than a chord.
    chordButton_->setStyleSheet(textButtonStyle(
        recording_ || unavailable_ ? faded(colors, 0.55) : colors.color(QPalette::WindowText)));

    reasonLabel_->setText(reason_.value_or(QString()));
    reasonLabel_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(cssColor(faded(colors, 0.4))));
    reasonLabel_->setVisible(reason_.has_value());
}

} // namespace razu
