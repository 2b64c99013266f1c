#include "support/TextContrast.h"

#include "support/Contrast.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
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
    return points >= 18 || (bold && points >= 14) ? 3.0 : 4.5;
}

QString describe(const QWidget* widget, const QString& text) {
    const QString name = widget->objectName().isEmpty()
                             ? QString::fromLatin1(widget->metaObject()->className())
                             : widget->objectName();
    return name + QStringLiteral(" \"") +
           text.left(48).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('"');
}

} // namespace

double areaContrast(const QImage& picture, const QRect& area) {
    const QRect inside = area.intersected(picture.rect());
    if (inside.isEmpty()) return 21;
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(QColor::fromRgb(it.key()), QColor::fromRgb(background)));
    return best;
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
    const auto add = [&](const QWidget* widget, const QRect& local, const QString& text) {
        if (text.trimmed().isEmpty()) return;
        const QRect area = shownPart(widget, local);
        if (area.width() < 2 || area.height() < 2) return;
        runs << TextRun{describe(widget, text), area, areaContrast(picture, area),
                        neededFor(widget)};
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
            add(field, field->rect().adjusted(2, 2, -2, -2),
                field->text().isEmpty() ? field->placeholderText() : field->text());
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
            add(text, text->rect().adjusted(2, 2, -2, -2), text->toPlainText());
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

QStringList unreadable(const QList<TextRun>& runs) {
    QStringList out;
    for (const TextRun& run : runs)
        if (!run.readable())
            out << QStringLiteral("%1 %2:1 (needs %3:1)")
                       .arg(run.what)
                       .arg(run.ratio, 0, 'f', 2)
                       .arg(run.needed, 0, 'f', 1);
    return out;
}

} // namespace razu::test
