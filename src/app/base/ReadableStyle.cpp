#include "app/base/ReadableStyle.h"

#include "core/base/ReadableColor.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace razu {

ReadableStyle::ReadableStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

void ReadableStyle::install() {
    if (qobject_cast<ReadableStyle*>(QApplication::style())) return;
    QApplication::setStyle(new ReadableStyle);
}

QColor ReadableStyle::edge(const QPalette& palette) {
    return ReadableColor::atLeast(palette.color(QPalette::WindowText),
                                  palette.color(QPalette::Window), 0.3, ReadableColor::kLeastLarge);
}

void ReadableStyle::polish(QPalette& palette) {
    QProxyStyle::polish(palette);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // Between the field's text and its background, like the desktop's, but readable on
        // the field's background and on the window's (a field drawn without its own, as
        // the hub's are). Placeholders are set in the fields' proportional font, whose thin
        // strokes fill fewer whole pixels than the hints' monospaced one: a little more is
        // asked.
        constexpr double least = 6.5;
        const QColor text = palette.color(group, QPalette::Text);
        const QColor base = palette.color(group, QPalette::Base);
        const QColor window = palette.color(group, QPalette::Window);
        const auto worst = [&](const QColor& color) {
            return std::min(ReadableColor::contrast(color, base),
                            ReadableColor::contrast(color, window));
        };
        const QColor onBase = ReadableColor::atLeast(text, base, 0.5, least);
        const QColor onWindow = ReadableColor::atLeast(text, window, 0.5, least);
        palette.setColor(group, QPalette::PlaceholderText,
                         worst(onBase) >= worst(onWindow) ? onBase : onWindow);
    }
}

void ReadableStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (!(option->state & State_Enabled)) return;
    switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton:
    case PE_PanelLineEdit:
        break;
    default:
        return;
    }
    // A field inside another control (a stepper's, an editable picker's) has that
    // control's frame.
    if (element == PE_PanelLineEdit && widget && widget->parentWidget() &&
        !widget->parentWidget()->isWindow() &&
        (widget->parentWidget()->inherits("QAbstractSpinBox") ||
         widget->parentWidget()->inherits("QComboBox")))
        return;
    if (element == PE_PanelLineEdit) {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (!frame || frame->lineWidth <= 0) return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(edge(option->palette), 1));
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (element == PE_IndicatorRadioButton)
        painter->drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    else
        painter->drawRoundedRect(box, 2, 2);
    painter->restore();
}

} // namespace razu
