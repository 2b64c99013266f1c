#include "app/hub/HubStyle.h"

#include "core/base/ReadableColor.h"

#include <optional>

#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace razu::HubStyle {

namespace {

// The running fade of one part; a child of the part, found by its object name.
class Fader : public QObject {
public:
    static constexpr const char* name = "hubFader";

    explicit Fader(QWidget* part)
        : QObject(part)
        , part_(part) {
        setObjectName(QString::fromLatin1(name));
    }

    static Fader* of(QWidget* part) {
        if (auto* fader =
                part->findChild<Fader*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
            return fader;
        return new Fader(part);
    }

    // Animates the part's opacity from `from` (or where it stands) to `to`; hides the part
    // at the end when `hideAtEnd`.
    void run(std::optional<double> from, double to, int ms, bool hideAtEnd) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(part_->graphicsEffect());
        const double start = from ? *from : effect ? effect->opacity() : 1.0;
        if (!effect) {
            effect = new QGraphicsOpacityEffect(part_);
            part_->setGraphicsEffect(effect);
        }
        effect->setOpacity(start);
        if (animation_) animation_->stop();
        delete animation_;
        animation_ = new QPropertyAnimation(effect, "opacity", this);
        animation_->setDuration(ms);
        animation_->setStartValue(start);
        animation_->setEndValue(to);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        hiding_ = hideAtEnd;
        QObject::connect(animation_, &QPropertyAnimation::finished, this, [this] {
            const bool hide = hiding_;
            hiding_ = false;
            // The effect renders the part off screen; drop it once the fade is over.
            part_->setGraphicsEffect(nullptr);
            if (hide) part_->hide();
        });
        animation_->start();
    }

    bool hiding() const { return hiding_; }

    void finishNow() {
        if (!animation_ || animation_->state() != QAbstractAnimation::Running) return;
        animation_->setCurrentTime(animation_->duration());
    }

private:
    QWidget* part_;
    QPointer<QPropertyAnimation> animation_;
    bool hiding_ = false;
};

bool onScreen(const QWidget* part) {
    const QWidget* window = part->window();
    return window && window->isVisible() && part->parentWidget() &&
           part->parentWidget()->isVisible();
}

} // namespace

QFont font(const QWidget* widget, double points, QFont::Weight weight, bool monospaced,
           double kerning) {
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    const double dpi = widget && widget->logicalDpiY() > 0 ? widget->logicalDpiY() : 96.0;
    font.setPointSizeF(points * 72.0 / dpi);
    font.setWeight(weight);
    if (kerning != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return font;
}

QColor tone(const QWidget* widget, Tone tone, double opacity) {
    const QPalette& palette = widget->palette();
    const double share = tone == Tone::primary ? 1.0 : tone == Tone::secondary ? 0.62 : 0.40;
    return ReadableColor::dimText(palette.color(QPalette::WindowText),
                                  palette.color(QPalette::Window), share * opacity);
}

QColor wash(const QWidget* widget, double opacity) {
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor accent(const QWidget* widget) {
    return widget->palette().color(QPalette::Highlight);
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QLabel* label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void paint(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) == color) return;
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void fade(QWidget* part, bool visible, int ms) {
    Fader* running =
        part->findChild<Fader*>(QString::fromLatin1(Fader::name), Qt::FindDirectChildrenOnly);
    if (!onScreen(part)) {
        if (running) running->finishNow();
        part->setVisible(visible);
        return;
    }
    if (visible) {
        if (part->isVisible() && !(running && running->hiding())) return;
        const bool wasHidden = !part->isVisible();
        part->show();
        Fader::of(part)->run(wasHidden ? std::optional<double>(0.0) : std::nullopt, 1.0, ms, false);
    } else {
        if (!part->isVisible() || (running && running->hiding())) return;
        Fader::of(part)->run(std::nullopt, 0.0, ms, true);
    }
}

void pulse(QWidget* part, int ms) {
    if (!onScreen(part) || !part->isVisible()) return;
    Fader* running =
        part->findChild<Fader*>(QString::fromLatin1(Fader::name), Qt::FindDirectChildrenOnly);
    if (running && running->hiding()) return;
    Fader::of(part)->run(0.35, 1.0, ms, false);
}

} // namespace razu::HubStyle
