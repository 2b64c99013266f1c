#include "support/TextContrast.h"

#include "support/Contrast.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>

#include <algorithm>

namespace razu::test {

namespace {

// Large text needs less: 18 pt, or 14 pt when bold.
double neededFor(const QWidget* widget) {
    const QFontInfo info(widget->font());
    const double points = info.pointSizeF();
    const bool bold = info.weight() >= QFont::Bold;
    return points >= 18 || (bold && points >= 14) ? kNeededByColourLarge : kNeededByColour;
}

QString describe(const QWidget* widget, const QString& text) {
    const QString name = widget->objectName().isEmpty()
                             ? QString::fromLatin1(widget->metaObject()->className())
                             : widget->objectName();
    return name + QStringLiteral(" \"") +
           text.left(48).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('"');
}

} // namespace

namespace {

QHash<QRgb, int> colourCounts(const QImage& picture, const QRect& inside) {
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    return counts;
}

QRgb mostFrequent(const QHash<QRgb, int>& counts) {
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    return background;
}

} // namespace

QColor areaBackground(const QImage& picture, const QRect& area) {
    const QRect inside = area.intersected(picture.rect());
    if (inside.isEmpty()) return {};
    return QColor::fromRgb(mostFrequent(colourCounts(picture, inside)));
}

double areaContrast(const QImage& picture, const QRect& area) {
    const QRect inside = area.intersected(picture.rect());
    if (inside.isEmpty()) return 21;
    const QHash<QRgb, int> counts = colourCounts(picture, inside);
    const QRgb background = mostFrequent(counts);
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(QColor::fromRgb(it.key()), QColor::fromRgb(background)));
    return best;
}

double colourContrast(const QColor& text, const QColor& background) {
    const double a = text.alphaF();
    const auto mix = [a](double over, double under) { return under + (over - under) * a; };
    const QColor laid = QColor::fromRgbF(float(mix(text.redF(), background.redF())),
                                         float(mix(text.greenF(), background.greenF())),
                                         float(mix(text.blueF(), background.blueF())));
    return contrast(laid, background);
}

QList<TextRun> measureText(QWidget* window, const QImage& picture) {
    const qreal ratio = picture.devicePixelRatio();
    QList<TextRun> runs;
    // An area of the widget, where the widget shows, in the picture's pixels.
    const auto shownPart = [&](const QWidget* widget, const QRect& local) {
        const QRect visible = widget->visibleRegion().boundingRect().intersected(local);
        // Text cut off by the edge of a scrolling area is measured where it shows whole.
        if (visible.height() < local.height() * 3 / 4) return QRect();
        const QRect inWindow(widget->mapTo(window, visible.topLeft()), visible.size());
        return QRect((QRectF(inWindow).topLeft() * ratio).toPoint(),
                     (QSizeF(inWindow.size()) * ratio).toSize());
    };
    // The text's colour is the one the widget's palette gives the role it draws its text
    // with (a style sheet's colour is in the palette too).
    const auto add = [&](const QWidget* widget, const QRect& local, const QString& text,
                         QPalette::ColorRole role = QPalette::NoRole) {
        if (text.trimmed().isEmpty()) return;
        const QRect area = shownPart(widget, local);
        if (area.width() < 2 || area.height() < 2) return;
        const QColor colour =
            widget->palette().color(role == QPalette::NoRole ? widget->foregroundRole() : role);
        runs << TextRun{describe(widget, text), area,
                        colourContrast(colour, areaBackground(picture, area)),
                        areaContrast(picture, area), neededFor(widget)};
    };

    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || !widget->isEnabled()) continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->pixmap().isNull()) add(label, label->contentsRect(), label->text());
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            add(box, box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box),
                box->text());
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            option.text = radio->text();
            add(radio,
                radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio),
                radio->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            add(button, button->rect().adjusted(2, 2, -2, -2), button->text());
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            const bool placeholder = field->text().isEmpty();
            add(field, field->rect().adjusted(2, 2, -2, -2),
                placeholder ? field->placeholderText() : field->text(),
                placeholder ? QPalette::PlaceholderText : QPalette::Text);
        } else if (auto* picker = qobject_cast<QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(picker);
            add(picker,
                picker->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                QStyle::SC_ComboBoxEditField, picker),
                picker->currentText());
        } else if (auto* bar = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < bar->count(); ++i)
                add(bar, bar->tabRect(i).adjusted(3, 3, -3, -3), bar->tabText(i));
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
            add(text, text->rect().adjusted(2, 2, -2, -2), text->toPlainText(), QPalette::Text);
        }
    }
    return runs;
}

double leastRatio(const QList<TextRun>& runs) {
    double least = 21;
    for (const TextRun& run : runs)
        least = std::min(least, run.ratio);
    return least;
}

double leastRendered(const QList<TextRun>& runs) {
    double least = 21;
    for (const TextRun& run : runs)
        least = std::min(least, run.rendered);
    return least;
}

QStringList unreadable(const QList<TextRun>& runs) {
    QStringList out;
    for (const TextRun& run : runs)
        if (!run.readable())
            out << QStringLiteral("%1 %2:1 by colour (needs %3:1; its pixels %4:1)")
                       .arg(run.what)
                       .arg(run.ratio, 0, 'f', 2)
                       .arg(run.needed, 0, 'f', 1)
                       .arg(run.rendered, 0, 'f', 2);
    return out;
}

} // namespace razu::test
