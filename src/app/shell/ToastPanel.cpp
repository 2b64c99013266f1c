#include "app/shell/ToastPanel.h"

#include "app/base/OwnWindows.h"
#include "app/service/RazuClient.h"
#include "app/shell/Notifier.h"
#include "core/base/MainQueue.h"
#include "core/shell/HotKeyChords.h"

#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace razu {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 84;
// The note field adds this much.
constexpr int kNoteHeight = 118 - kHeight;
constexpr int kMargin = 20;
constexpr int kSlide = 18;
constexpr int kSlideInMs = 220;
constexpr int kFadeOutMs = 300;
constexpr double kDefaultSeconds = 10;
constexpr double kNotedSeconds = 1.2;
constexpr double kNoteFailedSeconds = 6;
// The most lines a notice's text takes on the card.
constexpr int kNoticeLines = 4;
const QSize kThumbSize(96, 60);
// Text column: the card's width less the side insets, and less the picture and its gap.
constexpr int kTextWidthWithThumb = kWidth - 2 * 12 - 96 - 10;
constexpr int kTextWidthAlone = kWidth - 2 * 12;

const QString kAddNote = QStringLiteral("✎ Add note…");

enum class Corner { bottomRight, bottomLeft, topRight, topLeft };

Corner corner(const Defaults& defaults) {
    const QString name = defaults.string(QStringLiteral("toastCorner")).value_or(QString());
    if (name == QLatin1String("bottomLeft")) return Corner::bottomLeft;
    if (name == QLatin1String("topRight")) return Corner::topRight;
    if (name == QLatin1String("topLeft")) return Corner::topLeft;
    return Corner::bottomRight;
}

bool isLeft(Corner c) {
    return c == Corner::bottomLeft || c == Corner::topLeft;
}
bool isTop(Corner c) {
    return c == Corner::topRight || c == Corner::topLeft;
}

// Screen coordinates grow downwards: a bottom corner sits at the bottom of the visible area.
QPoint origin(const QRect& visible, const QSize& size, Corner c) {
    const int x =
        isLeft(c) ? visible.x() + kMargin : visible.x() + visible.width() - size.width() - kMargin;
    const int y =
        isTop(c) ? visible.y() + kMargin : visible.y() + visible.height() - size.height() - kMargin;
    return {x, y};
}

// Slides in from just outside its place, coming from the corner it sits in.
QPoint slideStart(const QPoint& target, Corner c) {
    return target + QPoint(isLeft(c) ? -kSlide : kSlide, isTop(c) ? -kSlide : kSlide);
}

// The picture scaled to fit the box either way, centred, with rounded corners.
QPixmap thumbnailPixmap(const QImage& image, qreal dpr) {
    const QSize box = kThumbSize;
    QPixmap out(box * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(box), Qt::KeepAspectRatio);
    const QRectF target((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(target, 6, 6);
    painter.setClipPath(clip);
    painter.drawImage(target, image);
    return out;
}

// The card itself: a dark rounded plate that never takes focus by being shown. Where no
// compositor shows what lies behind its corners, it is opaque and cut to its rounded shape.
class NotePanel final : public QWidget {
public:
    explicit NotePanel(bool translucent)
        : QWidget(nullptr, platform::X11WindowRoles::flags(platform::WindowRole::card))
        , translucent_(translucent) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_QuitOnClose, false);
        // It is never the active window, where Qt shows tooltips only; a problem cut short
        // keeps its whole text in one.
        setAttribute(Qt::WA_AlwaysShowToolTips);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(255, 255, 255, 40));
        painter.setBrush(QColor(32, 32, 36, 236));
        painter.drawRoundedRect(outline(), 12, 12);
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (translucent_) return;
        QPainterPath shape;
        shape.addRoundedRect(outline(), 12, 12);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }

private:
    QRectF outline() const { return QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5); }

    const bool translucent_;
};

// The note field: Return saves, Escape closes the toast.
class NoteField final : public QLineEdit {
public:
    std::function<void()> onSave;
    std::function<void()> onCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            if (onSave) onSave();
            return;
        case Qt::Key_Escape:
            event->accept();
            if (onCancel) onCancel();
            return;
        default:
            QLineEdit::keyPressEvent(event);
        }
    }
};

QFont sized(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

ToastPanel::ToastPanel()
    : ToastPanel(Dependencies{}) {}

ToastPanel::ToastPanel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , deps_(std::move(dependencies)) {
    RAZU_ASSERT_MAIN_THREAD();
}

ToastPanel::~ToastPanel() {
    // Animations belong to the window; stop them before it goes.
    if (fadeOut_) fadeOut_->stop();
}

ToastPanel::NoteFunction ToastPanel::noteThrough(std::shared_ptr<RazuClient> client) {
    if (!client) return {};
    return [client](qint64 cardID, const QString& text, std::function<void(bool)> completion) {
        client->note(cardID, text, std::move(completion));
    };
}

double ToastPanel::seconds(const Defaults& defaults) {
    const std::optional<double> value = defaults.number(QStringLiteral("toastSeconds"));
    // An unreadable value is treated as unset rather than as "no toast".
    if (!value || std::isnan(*value)) return kDefaultSeconds;
    return *value;
}

void ToastPanel::show(const QImage& thumbnail, const QString& title, int count,
                      std::optional<qint64> cardID, NoteFunction note, QScreen* screen) {
    RAZU_ASSERT_MAIN_THREAD();
    const double s = seconds(*deps_.defaults);
    if (s <= 0) {
        if (deps_.notifier)
            deps_.notifier->ok(
                QStringLiteral("Snapped %1 %2 → %3")
                    .arg(count)
                    .arg(count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"), title),
                Notifier::transferDone);
        return;
    }
    if (!panel_) build();

    thumbView_->setVisible(!thumbnail.isNull());
    thumbView_->setPixmap(
        thumbnail.isNull() ? QPixmap() : thumbnailPixmap(thumbnail, panel_->devicePixelRatioF()));

    const QDateTime now = deps_.clock->now().toTimeZone(deps_.zone);
    titleLabel_->setText(QStringLiteral("Snapped ") + now.toString(QStringLiteral("HH:mm")));
    // What a desktop that lists windows calls the card.
    panel_->setWindowTitle(QStringLiteral("Brisquel — snapped"));

    const int textWidth = thumbnail.isNull() ? kTextWidthAlone : kTextWidthWithThumb;
    subLabel_->setWordWrap(false);
    subLabel_->setMinimumWidth(0);
    subLabel_->setMaximumWidth(QWIDGETSIZE_MAX);
    subLabel_->setToolTip(QString());
    subLabel_->setText(subLabel_->fontMetrics().elidedText(QStringLiteral("→ ") + title,
                                                           Qt::ElideRight, textWidth));

    noteCardID_ = cardID;
    noteClient_ = std::move(note);
    noteButton_->setVisible(cardID.has_value() && noteClient_);
    noteButton_->setText(kAddNote);
    noteField_->hide();
    noteField_->clear();

    // A toast that the user typed into last time must not take the focus this time.
    setAcceptsFocus(false);
    // With a picture the card fits the picture; without one (a text snap) it fits its
    // lines, rather than leaving the picture's height empty under them.
    baseHeight_ = kHeight;
    if (thumbnail.isNull()) {
        // Activating an invalidated layout clears what its inner layouts kept too (the
        // note button may have come or gone).
        panel_->layout()->invalidate();
        panel_->layout()->activate();
        baseHeight_ = std::min(kHeight, panel_->layout()->sizeHint().height());
    }
    resizePanel(baseHeight_);
    present(screen ? screen : QGuiApplication::primaryScreen(), s);
}

void ToastPanel::notice(const QString& title, const QString& body, QScreen* screen) {
    RAZU_ASSERT_MAIN_THREAD();
    if (!panel_) build();
    thumbView_->hide();
    thumbView_->setPixmap(QPixmap());
    titleLabel_->setText(title);
    panel_->setWindowTitle(title);
    // Up to four lines; a longer text is cut, and whole in the tooltip.
    const QString shown = subLabel_->fontMetrics().elidedText(
        body, Qt::ElideRight, kTextWidthAlone * kNoticeLines - kTextWidthAlone / 3);
    subLabel_->setWordWrap(true);
    subLabel_->setFixedWidth(kTextWidthAlone);
    subLabel_->setText(shown);
    subLabel_->setToolTip(shown == body ? QString() : body);
    noteCardID_.reset();
    noteClient_ = nullptr;
    noteButton_->hide();
    noteField_->hide();
    noteField_->clear();
    setAcceptsFocus(false);
    panel_->layout()->invalidate();
    panel_->layout()->activate();
    baseHeight_ = std::max(kHeight / 2, panel_->layout()->sizeHint().height());
    resizePanel(baseHeight_);
    if (!screen) screen = QGuiApplication::screenAt(QCursor::pos());
    present(screen ? screen : QGuiApplication::primaryScreen(),
            std::max(seconds(*deps_.defaults), kDefaultSeconds));
}

void ToastPanel::present(QScreen* screen, double s) {
    position(screen);

    ++generation_;

    // A fade still running belongs to the previous toast.
    if (fadeOut_) fadeOut_->stop();
    slideIn_->stop();
    const QPoint target = panel_->pos();
    const QPoint start = slideStart(target, corner(*deps_.defaults));
    panel_->move(start);
    panel_->setWindowOpacity(0);
    panel_->show();
    panel_->raise();
    slidePos_->setStartValue(start);
    slidePos_->setEndValue(target);
    slideIn_->start();

    armDismiss(s);
}

void ToastPanel::dismiss() {
    RAZU_ASSERT_MAIN_THREAD();
    cancelDismiss();
    if (noteField_) OwnWindows::letGoOfKeyboard(noteField_);
    if (!panel_ || !panel_->isVisible()) return;

    const int g = generation_;
    slideIn_->stop();
    if (fadeOut_) fadeOut_->stop();
    auto* fade = new QPropertyAnimation(panel_.get(), "windowOpacity", panel_.get());
    fade->setObjectName(QStringLiteral("fadeOut"));
    fade->setDuration(kFadeOutMs);
    fade->setEndValue(0.0);
    connect(fade, &QAbstractAnimation::finished, this, [this, g] {
        if (generation_ != g || !panel_) return;
        panel_->hide();
        panel_->setWindowOpacity(1);
    });
    fadeOut_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastPanel::build() {
    auto panel =
        std::make_unique<NotePanel>(!deps_.windowManager || deps_.windowManager->compositing());
    panel->setObjectName(QStringLiteral("toast"));
    panel->setFixedSize(kWidth, kHeight);

    QPalette palette = panel->palette();
    palette.setColor(QPalette::WindowText, QColor(245, 245, 247));
    palette.setColor(QPalette::Text, QColor(245, 245, 247));
    panel->setPalette(palette);

    thumbView_ = new QLabel;
    thumbView_->setObjectName(QStringLiteral("thumbnail"));
    thumbView_->setFixedSize(kThumbSize);
    thumbView_->setAlignment(Qt::AlignCenter);

    titleLabel_ = new QLabel;
    titleLabel_->setObjectName(QStringLiteral("title"));
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setFont(sized(12, QFont::DemiBold));

    subLabel_ = new QLabel;
    subLabel_->setObjectName(QStringLiteral("subtitle"));
    subLabel_->setTextFormat(Qt::PlainText);
    subLabel_->setFont(sized(11));
    QPalette secondary = palette;
    secondary.setColor(QPalette::WindowText, QColor(235, 235, 245, 153));
    subLabel_->setPalette(secondary);

    noteButton_ = new QPushButton(kAddNote);
    noteButton_->setObjectName(QStringLiteral("noteButton"));
    noteButton_->setFont(sized(11));
    noteButton_->setFocusPolicy(Qt::NoFocus);
    noteButton_->setCursor(Qt::PointingHandCursor);
    noteButton_->setStyleSheet(QStringLiteral(
        "QPushButton { color: #f5f5f7; background: rgba(255,255,255,28); border: none;"
        " border-radius: 4px; padding: 2px 7px; }"
        "QPushButton:hover { background: rgba(255,255,255,48); }"
        "QPushButton:pressed { background: rgba(255,255,255,70); }"));
    connect(noteButton_, &QPushButton::clicked, this, [this] { expandNote(); });

    auto* field = new NoteField;
    field->setObjectName(QStringLiteral("noteField"));
    field->setPlaceholderText(
        QStringLiteral("Note… (") + HotKeySpec::keyLabel(QStringLiteral("return")) +
        QStringLiteral(" saves, ") + HotKeySpec::keyLabel(QStringLiteral("escape")) +
        QStringLiteral(" closes)"));
    field->setFont(sized(12));
    field->setFixedWidth(kWidth - 2 * 12);
    field->setStyleSheet(QStringLiteral(
        "QLineEdit { color: #f5f5f7; background: rgba(0,0,0,90);"
        " border: 1px solid rgba(255,255,255,50); border-radius: 5px; padding: 3px 5px; }"));
    field->hide();
    QPointer<ToastPanel> weak(this);
    field->onSave = [weak] {
        if (weak) weak->saveNote();
    };
    field->onCancel = [weak] {
        if (weak) weak->dismiss();
    };
    noteField_ = field;

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(titleLabel_, 0, Qt::AlignLeft);
    column->addWidget(subLabel_, 0, Qt::AlignLeft);
    column->addWidget(noteButton_, 0, Qt::AlignLeft);
    column->addStretch(1);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(thumbView_, 0, Qt::AlignTop);
    row->addLayout(column, 1);

    auto* outer = new QVBoxLayout(panel.get());
    outer->setSpacing(8);
    outer->setContentsMargins(12, 10, 12, 10);
    outer->addLayout(row);
    outer->addWidget(noteField_, 0, Qt::AlignLeft);
    outer->addStretch(1);

    slideIn_ = new QParallelAnimationGroup(panel.get());
    slideIn_->setObjectName(QStringLiteral("slideIn"));
    slidePos_ = new QPropertyAnimation(panel.get(), "pos");
    slidePos_->setDuration(kSlideInMs);
    slidePos_->setEasingCurve(QEasingCurve::OutCubic);
    slideOpacity_ = new QPropertyAnimation(panel.get(), "windowOpacity");
    slideOpacity_->setDuration(kSlideInMs);
    slideOpacity_->setEasingCurve(QEasingCurve::OutCubic);
    slideOpacity_->setStartValue(0.0);
    slideOpacity_->setEndValue(1.0);
    slideIn_->addAnimation(slidePos_);
    slideIn_->addAnimation(slideOpacity_);

    panel->winId(); // the native window exists from here on, so its focus flag can change
    panel_ = std::move(panel);
}

void ToastPanel::position(QScreen* screen) {
    if (!panel_ || !screen) return;
    panel_->move(origin(screen->availableGeometry(), panel_->size(), corner(*deps_.defaults)));
}

void ToastPanel::settle() {
    if (slideIn_->state() == QAbstractAnimation::Stopped) return;
    slideIn_->stop();
    panel_->setWindowOpacity(1);
}

void ToastPanel::resizePanel(int height) {
    panel_->setFixedSize(kWidth, height);
}

void ToastPanel::armDismiss(double seconds) {
    const quint64 ticket = ++dismissTicket_;
    QPointer<ToastPanel> weak(this);
    deps_.scheduler->after(seconds, [weak, ticket] {
        onMainNow([weak, ticket] {
            if (weak && weak->dismissTicket_ == ticket) weak->dismiss();
        });
    });
}

void ToastPanel::cancelDismiss() {
    ++dismissTicket_;
}

void ToastPanel::setAcceptsFocus(bool accepts) {
    if (!accepts) OwnWindows::letGoOfKeyboard(noteField_);
    OwnWindows::setCardKeyboard(panel_.get(), accepts);
}

void ToastPanel::expandNote() {
    if (!panel_) return;
    cancelDismiss(); // the toast stays while the user types
    noteField_->show();
    settle();
    resizePanel(baseHeight_ + kNoteHeight);
    QScreen* screen = panel_->screen();
    position(screen ? screen : QGuiApplication::primaryScreen());

    setAcceptsFocus(true);
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    noteField_->setFocus(Qt::OtherFocusReason);
    OwnWindows::holdKeyboard(noteField_);
}

void ToastPanel::saveNote() {
    const QString text = noteField_->text().trimmed();
    if (text.isEmpty() || !noteCardID_ || !noteClient_) {
        dismiss();
        return;
    }
    noteButton_->setText(QStringLiteral("…"));
    QPointer<ToastPanel> weak(this);
    const int g = generation_;
    noteClient_(*noteCardID_, text, [weak, g](bool ok) {
        onMainNow([weak, g, ok] {
            // A toast shown since then is about another snap: this answer is not its own, and
            // its short re-arm would cut the newer toast off.
            if (!weak || weak->generation_ != g) return;
            ToastPanel& toast = *weak;
            toast.noteButton_->show();
            toast.noteButton_->setText(ok ? QStringLiteral("✓ noted")
                                          : QStringLiteral("note failed — retry?"));
            if (ok) {
                OwnWindows::letGoOfKeyboard(toast.noteField_);
                toast.noteField_->hide();
                toast.settle();
                toast.resizePanel(toast.baseHeight_);
                QScreen* screen = toast.panel_->screen();
                toast.position(screen ? screen : QGuiApplication::primaryScreen());
            }
            toast.armDismiss(ok ? kNotedSeconds : kNoteFailedSeconds);
        });
    });
}

} // namespace razu
