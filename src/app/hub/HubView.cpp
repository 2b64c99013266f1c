#include "app/hub/HubView.h"

#include "app/hub/HubStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace razu {
namespace {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void subdue(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    widget->setPalette(palette);
}

// One row: its text, then its hint and trail at the end. Clicking it runs its action.
class RowView : public QWidget {
public:
    RowView(const HubRow& row, std::function<void(const HubAction&)> onAction, QWidget* parent)
        : QWidget(parent)
        , action_(row.action)
        , onAction_(std::move(onAction)) {
        setObjectName(QStringLiteral("row-") + row.id);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 3, 8, 3);
        layout->addWidget(plainLabel(row.text, this), 1);
        if (row.hint) layout->addWidget(plainLabel(*row.hint, this));
        if (row.trail) layout->addWidget(plainLabel(*row.trail, this));
        if (row.dim) subdue(this);
        if (action_) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            action_ && onAction_)
            onAction_(*action_);
    }

private:
    std::optional<HubAction> action_;
    std::function<void(const HubAction&)> onAction_;
};

} // namespace

HubView::HubView(HubStore& store, std::function<void(const HubAction&)> onAction, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , onAction_(std::move(onAction)) {
    setFixedWidth(panelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(4);

    palette_ = new QLineEdit(this);
    palette_->setObjectName(QStringLiteral("palette"));
    palette_->setPlaceholderText(QStringLiteral("note, todo or /command"));
    auto* paletteRow = new QHBoxLayout;
    paletteRow->setContentsMargins(8, 0, 8, 0);
    paletteRow->addWidget(palette_);
    layout->addLayout(paletteRow);
    hint_ = plainLabel(QString(), this);
    hint_->setObjectName(QStringLiteral("paletteHint"));
    hint_->setContentsMargins(8, 0, 8, 0);
    subdue(hint_);
    layout->addWidget(hint_);

    rows_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    layout->addWidget(rows_);
    setFocusProxy(palette_);

    connect(palette_, &QLineEdit::textEdited, this,
            [this](const QString& text) { store_.setPaletteText(text); });
    connect(palette_, &QLineEdit::returnPressed, this,
            [this] { store_.setHint(paletteUnavailable); });
    connect(&store_, &HubStore::changed, this, &HubView::render);
    render();
}

void HubView::render() {
    if (palette_->text() != store_.paletteText()) palette_->setText(store_.paletteText());
    hint_->setText(store_.paletteHint().value_or(QString()));
    hint_->setVisible(store_.paletteHint().has_value());

    // The rows are few; building them anew is simpler than patching them.
    // Later, not now: a row may be the one whose click led here.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->setObjectName(QString());
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (const HubSection& section : store_.sections()) {
        QLabel* title = plainLabel(section.title, rows_);
        title->setObjectName(QStringLiteral("section-") + section.id);
        title->setContentsMargins(8, 6, 8, 2);
        QFont font = title->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        font.setBold(true);
        title->setFont(font);
        subdue(title);
        rowsLayout_->addWidget(title);
        // Children added to a view already on screen stay hidden until shown.
        title->show();
        for (const HubRow& row : section.rows) {
            auto* view = new RowView(row, onAction_, rows_);
            rowsLayout_->addWidget(view);
            view->show();
        }
    }
    // The rows' own layout first, so that the outer one sees their new height.
    rowsLayout_->activate();
    rows_->updateGeometry();
    layout()->activate();
    setFixedHeight(layout()->sizeHint().height());
}

} // namespace razu
