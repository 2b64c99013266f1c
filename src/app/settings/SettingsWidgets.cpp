#include "app/settings/SettingsWidgets.h"

#include "core/base/Defaults.h"
#include "core/base/ReadableColor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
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

void fade(QLabel* label, int alpha) {
    dim(label, alpha / 255.0);
}

const char* const kEngaged = "razuWheelEngaged";

// Keys that make a control change its value without the user opening or typing into it:
// the arrows and pages (a stepper's steps, a picker's next row), and for a picker Home, End
// and type-ahead too; with Ctrl or Alt as well (a picker reads Ctrl+PgDown as PgDown). Tab,
// Space, Return, Escape, the keys that open a picker's list and what is typed into a
// stepper's field pass.
bool changesValue(const QWidget& control, const QKeyEvent& key) {
    const bool picker = qobject_cast<const QComboBox*>(&control) != nullptr;
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Alt+Up and Alt+Down open and close a picker's list.
        return !picker || mods != Qt::AltModifier;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        return picker;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F4:
        return false;
    default:
        return picker && !key.text().isEmpty() && key.text().at(0).isPrint();
    }
}

// Passes a wheel over a control on to the page under it unless the user chose that control:
// clicked it, or moved the focus to it with Tab, Shift+Tab or its mnemonic. The focus alone
// does not count, since showing a tab or activating the window hands it to the first
// control of the page without the user asking.
class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* control = qobject_cast<QWidget*>(watched);
        if (!control) return false;
        // A stepper's text field takes its clicks and its focus for it.
        if (qobject_cast<QLineEdit*>(control))
            if (auto* stepper = qobject_cast<QAbstractSpinBox*>(control->parentWidget()))
                control = stepper;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            control->setProperty(kEngaged, true);
            return false;
        case QEvent::FocusIn:
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::MouseFocusReason:
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
                control->setProperty(kEngaged, true);
                break;
            default: // the window coming back, its own list closing, or handed over
                break;
            }
            return false;
        case QEvent::FocusOut:
            // Another window for a while, or its own list or a menu open: still chosen.
            if (QApplication::activePopupWidget()) return false;
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::ActiveWindowFocusReason:
            case Qt::PopupFocusReason:
                break;
            default:
                control->setProperty(kEngaged, false);
            }
            return false;
        case QEvent::Wheel:
            if (control->hasFocus() && control->property(kEngaged).toBool()) return false;
            // Ignored and filtered out: the wheel goes on to the parents, the scrolling page.
            event->ignore();
            return true;
        case QEvent::KeyPress:
            if (control->property(kEngaged).toBool() ||
                !changesValue(*control, *static_cast<QKeyEvent*>(event)))
                return false;
            // Like the wheel: the page (and the window's keys) get it, not the control.
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

// A combo box that cuts its current text to fit instead of clipping it, with the whole
// text in the tooltip. It asks for the room of its longest row, and takes less where the
// page is narrower (a theme's larger controls and fonts), down to the room of its longest
// short form, so that a page never grows wider than its window.
class FittingComboBox : public QComboBox {
public:
    QSize minimumSizeHint() const override {
        QSize least = QComboBox::minimumSizeHint();
        if (sizeAdjustPolicy() != AdjustToContents &&
            sizeAdjustPolicy() != AdjustToContentsOnFirstShow)
            return least;
        const QFontMetrics metrics = fontMetrics();
        int whole = 0;
        int readable = 0;
        for (int i = 0; i < count(); ++i) {
            const int full = metrics.horizontalAdvance(itemText(i));
            const QString shorter = itemData(i, shortTextRole).toString();
            whole = std::max(whole, full);
            readable = std::max(readable, shorter.isEmpty()
                                              ? full
                                              : std::min(full, metrics.horizontalAdvance(shorter)));
        }
        least.setWidth(least.width() - (whole - readable));
        return least;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Kept here: the owners choose rows with the signals blocked.
        if (toolTip() != currentText()) setToolTip(currentText());
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        // A row cut in the middle of a word reads wrong; its short form, where it has one,
        // reads whole.
        const QString shorter = currentData(shortTextRole).toString();
        if (option.fontMetrics.horizontalAdvance(option.currentText) > field.width() &&
            !shorter.isEmpty())
            option.currentText = shorter;
        option.currentText =
            option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, field.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

const char* const kTyping = "razuTyping";

QLabel* plain(const QString& text, const QString& objectName) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    if (!objectName.isEmpty()) label->setObjectName(objectName);
    return label;
}

} // namespace

void dim(QLabel* label, double share) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     ReadableColor::atLeast(palette.color(QPalette::WindowText),
                                            palette.color(QPalette::Window), share));
    label->setPalette(palette);
}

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

QComboBox* picker(const QString& objectName, const PickerOptions& rows) {
    auto* box = new FittingComboBox;
    if (!objectName.isEmpty()) box->setObjectName(objectName);
    for (const auto& [label, value] : rows)
        box->addItem(label, value);
    return box;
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

void wheelOnlyWhenFocused(QWidget* root) {
    auto* guard = new WheelGuard(root);
    QList<QWidget*> controls;
    for (QComboBox* box : root->findChildren<QComboBox*>())
        controls << box;
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>())
        controls << box;
    for (QWidget* control : controls) {
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(guard);
    }
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>())
        if (auto* edit = box->findChild<QLineEdit*>()) edit->installEventFilter(guard);
}

void trackTyping(QAbstractSpinBox* field) {
    if (auto* edit = field->findChild<QLineEdit*>())
        QObject::connect(edit, &QLineEdit::textEdited, field,
                         [field] { field->setProperty(kTyping, true); });
    QObject::connect(field, &QAbstractSpinBox::editingFinished, field,
                     [field] { field->setProperty(kTyping, false); });
}

bool isTyping(const QAbstractSpinBox* field) {
    return field->property(kTyping).toBool();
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
    // Tight enough that the Voice tab, the tallest that need not scroll, fits the window
    // with the larger fonts desktop themes bring.
    column_->setContentsMargins(16, 10, 16, 6);
    column_->setSpacing(6);
    setWidget(content_);
    // The column's least width changes with its rows, fonts and style; each change is laid
    // out, and its width bound follows then.
    content_->installEventFilter(this);
    keepReadableWidth();
}

void SettingsPage::keepReadableWidth() {
    content_->setMaximumWidth(std::max(readableWidth, content_->minimumSizeHint().width()));
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) keepReadableWidth();
    return QScrollArea::eventFilter(watched, event);
}

QFormLayout* SettingsPage::section(const QString& header) {
    if (column_->count() > 0) column_->addSpacing(4);
    // The header sits close over its rows.
    auto* stack = new QVBoxLayout;
    stack->setSpacing(3);
    column_->addLayout(stack);
    if (!header.isEmpty()) stack->addWidget(SettingsWidgets::micro(header));
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(6);
    stack->addLayout(form);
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
    keepReadableWidth();
}

} // namespace razu
