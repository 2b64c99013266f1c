#include "app/hub/HubWidgets.h"

#include "app/hub/HubStyle.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace razu::hubparts {

void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

ElidedLabel::ElidedLabel(QWidget* parent, int keep)
    : QLabel(parent)
    , keep_(keep) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    updateGeometry();
    fit();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(full_) + m.left() + m.right(),
            QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("…"));
    const int kept = std::min(keep_, fontMetrics().horizontalAdvance(full_));
    return {std::max(ellipsis, kept) + m.left() + m.right(), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::fit() {
    // Measured as sizeHint() measures, so a label given its full width shows it whole.
    const int width = contentsRect().width();
    const QString shown = fontMetrics().horizontalAdvance(full_) <= width
                              ? full_
                              : fontMetrics().elidedText(full_, Qt::ElideRight, width);
    if (text() != shown) setText(shown);
    const QString tip = shown == full_ ? QString() : full_;
    if (toolTip() != tip) setToolTip(tip);
}

ClickLabel::ClickLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick) {
        const auto click = onClick;
        click();
    }
}

Dot::Dot(int size, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(size, size);
}

void Dot::setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    update();
}

void Dot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
}

Hairline::Hairline(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), HubStyle::wash(this, 0.08));
}

} // namespace razu::hubparts
