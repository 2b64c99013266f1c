#include "app/hub/DropOverlay.h"

#include "app/hub/HubStyle.h"

#include <QPainter>

namespace razu::hubparts {

using HubStyle::Tone;

DropOverlay::DropOverlay(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dropOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void DropOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(HubStyle::tone(this, Tone::tertiary), 1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Stroked inside a shape inset 4 from every edge.
    painter.drawPath(HubStyle::rounded(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), 12));
    painter.setFont(HubStyle::font(this, 9.5, QFont::Medium, true, 1.4));
    painter.setPen(HubStyle::tone(this, Tone::secondary));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("DROP TO CAPTURE"));
}

} // namespace razu::hubparts
