#include "app/settings/SettingsWidgets.h"

#include "core/base/Defaults.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFormLayout>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace razu {
namespace SettingsWidgets {
namespace {

// The sizes are those of a desktop whose interface font is 13 pt (12 pt for values, 10 pt
// for hints), scaled to this desktop's interface font, so that they keep their proportion
// to the rest of the window whatever the desktop's font and resolution.
QFont monospaced(qreal points, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const qreal interface = QApplication::font().pointSizeF();
    // Never below 8 pt, where the small monospaced text stops being legible.
    font.setPointSizeF(std::max<qreal>(interface > 0 ? interface * points / 13 : points, 8));
    font.setWeight(weight);
    return font;
}

// The window text faded: secondary and tertiary text.
void fade(QLabel* label, int alpha) {
    QPalette palette = label->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlpha(alpha);
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel* plain(const QString& text, const QString& objectName) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    if (!objectName.isEmpty()) label->setObjectName(objectName);
    return label;
}

} // namespace

const QFont& mono() {
    static const QFont font = monospaced(12, QFont::Normal);
    return font;
}

const QFont& hintFont() {
    static const QFont font = monospaced(10, QFont::Normal);
    return font;
}

QLabel* hint(const QString& text, const QString& objectName) {
    QLabel* label = plain(text, objectName);
    label->setFont(hintFont());
    label->setWordWrap(true);
    fade(label, 150);
    return label;
}

QLabel* micro(const QString& text) {
    QLabel* label = plain(text, {});
    static const QFont font = monospaced(10, QFont::Medium);
    label->setFont(font);
    fade(label, 190);
    return label;
}

QLabel* value(const QString& text, const QString& objectName) {
    QLabel* label = plain(text, objectName);
    label->setFont(mono());
    fade(label, 190);
    return label;
}

QPushButton* linkButton(const QString& text, const QString& objectName) {
    auto* button = new QPushButton(text);
    if (!objectName.isEmpty()) button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont font = hintFont();
    font.setUnderline(true);
    button->setFont(font);
    return button;
}

void showHint(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

void followKeys(Defaults& defaults, QObject* context, const QStringList& keys,
                std::function<void()> render) {
    QObject::connect(&defaults, &Defaults::changed, context,
                     [keys, render = std::move(render)](const QString& key) {
                         if (keys.contains(key)) render();
                     });
}

} // namespace SettingsWidgets

SettingsPage::SettingsPage(QWidget* parent)
    : QScrollArea(parent)
    , content_(new QWidget)
    , column_(new QVBoxLayout(content_)) {
    setFrameShape(QFrame::NoFrame);
    // Tab goes from the tab bar straight to the page's first control.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_->setContentsMargins(16, 12, 16, 12);
    column_->setSpacing(6);
    setWidget(content_);
}

QFormLayout* SettingsPage::section(const QString& header) {
    if (column_->count() > 0) column_->addSpacing(10);
    if (!header.isEmpty()) column_->addWidget(SettingsWidgets::micro(header));
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(6);
    column_->addLayout(form);
    return form;
}

QVBoxLayout* SettingsPage::footer() {
    auto* stack = new QVBoxLayout;
    stack->setSpacing(6);
    column_->addLayout(stack);
    return stack;
}

void SettingsPage::finish() {
    column_->addStretch(1);
}

} // namespace razu
