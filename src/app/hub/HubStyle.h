#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QString>

class QLabel;
class QWidget;

namespace razu::HubStyle {

// The hub's sizes are given in points as the panel's own unit: one point is one logical
// pixel of the screen, whatever the screen's font resolution says.
enum class Tone { primary, secondary, tertiary };

// The panel's width, which every part of it fills.
constexpr int panelWidth = 360;

QFont font(const QWidget* widget, double points, QFont::Weight weight = QFont::Normal,
           bool monospaced = false, double kerning = 0);
// The colour of text of the tone, at the opacity asked for on top of the tone's own, over
// the widget's window colour: opaque, dimmer for the dimmer tones and opacities, and never
// below what text needs to read (ReadableColor::dimText).
QColor tone(const QWidget* widget, Tone tone, double opacity = 1);
// The text colour at the opacity, see-through: for fills and lines that tint what lies
// under them (separators, the selection), not for text.
QColor wash(const QWidget* widget, double opacity);
// The desktop's accent colour: the assistant's dot.
QColor accent(const QWidget* widget);
// A rectangle with rounded corners of the radius: faces, the selection, the drop frame.
QPainterPath rounded(const QRectF& rect, double radius);
// A label that shows its text as plain text, never as markup.
QLabel* label(const QString& text, QWidget* parent);
void paint(QLabel* label, const QColor& color);

// Shows or hides a part with a fade of `ms` milliseconds on an ease-out curve. A part whose
// window is not on screen changes at once. A part fading out stays in the layout until the
// fade ends; asked back meanwhile, it fades in from where it stands.
void fade(QWidget* part, bool visible, int ms);
// Marks a change of a shown part's content: it fades up from dim on an ease-out curve.
void pulse(QWidget* part, int ms);

} // namespace razu::HubStyle
