#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace razu::HubStyle {

// The hub's sizes are given in points as the panel's own unit: one point is one logical
// pixel of the screen, whatever the screen's font resolution says.
enum class Tone { primary, secondary, tertiary };

QFont font(const QWidget* widget, double points, QFont::Weight weight = QFont::Normal,
           bool monospaced = false, double kerning = 0);
QColor tone(const QWidget* widget, Tone tone, double opacity = 1);
// A label that shows its text as plain text, never as markup.
QLabel* label(const QString& text, QWidget* parent);
void paint(QLabel* label, const QColor& color);

} // namespace razu::HubStyle
