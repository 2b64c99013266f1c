#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace razu::test {

// One run of text a window draws, as measured on a picture of the window: the contrast of
// its text against the background it sits on, and the least contrast it needs (4.5:1, 3:1
// for large text: 18 pt and more, or 14 pt and more when bold).
struct TextRun {
    QString what; // the widget's object name or class, and its text
    QRect rect;   // in the picture's pixels
    double ratio = 0;
    double needed = 4.5;
    bool readable() const { return ratio + 1e-9 >= needed; }
};

// The contrast of the text in an area of a picture: the background is the area's most
// frequent colour, the text its pixel that differs most from that (the inside of a
// stroke, where anti-aliasing leaves the text's own colour).
double areaContrast(const QImage& picture, const QRect& area);

// Every run of text of the window's enabled, shown widgets, measured on the picture of the
// window (QWidget::grab()): labels, buttons and check boxes, line edits with their text or
// placeholder, pickers' closed text, steppers and the tabs of tab bars. Disabled controls
// are left out, as the contrast rules leave them out, and so is text a scrolling area cuts
// off (it is measured where it shows whole).
QList<TextRun> measureText(QWidget* window, const QImage& picture);

// The least ratio of the runs, and a line for each run below what it needs.
double leastRatio(const QList<TextRun>& runs);
QStringList unreadable(const QList<TextRun>& runs);

} // namespace razu::test
