#include "app/hub/HubStyle.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace razu::HubStyle {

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
    QColor color = widget->palette().color(QPalette::WindowText);
    const double alpha = tone == Tone::primary ? 1.0 : tone == Tone::secondary ? 0.62 : 0.40;
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha * opacity));
    return color;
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

} // namespace razu::HubStyle
