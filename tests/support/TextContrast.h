#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace razu::test {

// One run of text a window draws: the contrast of the colour the widget asks its text to
// be drawn in against the background it sits on in a picture of the window, and the least
// contrast it needs by colour: 4.5:1 with a margin for antialiasing, 5:1, since thin strokes
// that do not fill whole pixels read lighter than their colour (how much lighter depends on
// the fonts the machine has); 3:1 for large text (18 pt and more, or 14 pt and more when
// bold). The contrast its pixels reach is kept for the report.
struct TextRun {
    QString what;        // the widget's object name or class, and its text
    QRect rect;          // in the picture's pixels
    double ratio = 0;    // of the colour asked for, over the background
    double rendered = 0; // of the run's pixels
    double needed = 5;
    bool readable() const { return ratio + 1e-9 >= needed; }
};

// The least contrast by colour of small and of large text.
inline constexpr double kNeededByColour = 5.0;
inline constexpr double kNeededByColourLarge = 3.0;

// The background of an area of a picture: its most frequent colour.
QColor areaBackground(const QImage& picture, const QRect& area);

// The contrast of the text in an area of a picture: the background is the area's most
// frequent colour, the text its pixel that differs most from that (the inside of a
// stroke, where anti-aliasing leaves the text's own colour, if the stroke is wide enough).
double areaContrast(const QImage& picture, const QRect& area);

// The contrast of a text colour, laid over the background as far as it is opaque.
double colourContrast(const QColor& text, const QColor& background);

// Every run of text of the window's enabled, shown widgets, measured by the colour of its
// widget's palette for the text on the picture of the window (QWidget::grab()): labels, buttons and
// check boxes, line edits with their text or placeholder, pickers' closed text, steppers and the
// tabs of tab bars. Disabled controls are left out, as the contrast rules leave them out, and so is
// text a scrolling area cuts off (it is measured where it shows whole).
QList<TextRun> measureText(QWidget* window, const QImage& picture);

// The least ratio of the runs by colour and by their pixels, and a line for each run below
// what it needs.
double leastRatio(const QList<TextRun>& runs);
double leastRendered(const QList<TextRun>& runs);
QStringList unreadable(const QList<TextRun>& runs);

} // namespace razu::test
