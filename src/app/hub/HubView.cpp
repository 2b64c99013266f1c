#include "app/hub/HubView.h"

#include "app/hub/HubStore.h"

#include <QHBoxLayout>
#include <QKeyEvent>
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

// One row: its text, then its hint and trail at the end. A click runs it.
class RowView : public QWidget {
public:
    RowView(const HubRow& row, bool selected, std::function<void(const HubRow&)> onClick,
            QWidget* parent)
        : QWidget(parent)
        , row_(row)
        , onClick_(std::move(onClick)) {
        setObjectName(QStringLiteral("row-") + row.id);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 3, 8, 3);
        layout->addWidget(plainLabel(row.text, this), 1);
        if (row.hint) layout->addWidget(plainLabel(*row.hint, this));
        if (row.trail) layout->addWidget(plainLabel(*row.trail, this));
        if (row.dim) subdue(this);
        if (selected) {
            setAutoFillBackground(true);
            QPalette palette = this->palette();
            palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
            palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
            setPalette(palette);
        }
        if (row.action || row.id.startsWith(QLatin1String("cmd-")))
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onClick_)
            onClick_(row_);
    }

private:
    HubRow row_;
    std::function<void(const HubRow&)> onClick_;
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
    palette_->setPlaceholderText(QStringLiteral("note, todo, ?search or /command"));
    palette_->installEventFilter(this);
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
    connect(palette_, &QLineEdit::returnPressed, this, [this] { store_.submit(); });
    connect(&store_, &HubStore::changed, this, &HubView::render);
    render();
}

bool HubView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == palette_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Down:
            store_.moveSelection(1);
            return true;
        case Qt::Key_Up:
            store_.moveSelection(-1);
            return true;
        case Qt::Key_Tab:
            store_.completeCommand();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HubView::addSection(const QString& id, const QString& title, const QList<HubRow>& rows,
                         const QString& selectedID) {
    QLabel* heading = plainLabel(title, rows_);
    heading->setObjectName(QStringLiteral("section-") + id);
    heading->setContentsMargins(8, 6, 8, 2);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setBold(true);
    heading->setFont(font);
    subdue(heading);
    rowsLayout_->addWidget(heading);
    // Children added to a view already on screen stay hidden until shown.
    heading->show();
    for (const HubRow& row : rows) {
        auto* view = new RowView(
            row, !selectedID.isEmpty() && row.id == selectedID,
            [this](const HubRow& clicked) {
                if (clicked.action) {
                    if (onAction_) onAction_(*clicked.action);
                } else if (clicked.id.startsWith(QLatin1String("cmd-"))) {
                    store_.activate(clicked);
                }
            },
            rows_);
        rowsLayout_->addWidget(view);
        view->show();
    }
}

void HubView::render() {
    if (palette_->text() != store_.paletteText()) palette_->setText(store_.paletteText());
    hint_->setText(store_.paletteHint().value_or(QString()));
    hint_->setVisible(store_.paletteHint().has_value());

    QString selectedID;
    if (const auto index = store_.selectedIndex()) {
        const QList<HubRow> selectable = store_.selectable();
        if (*index < selectable.size()) selectedID = selectable[*index].id;
    }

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
    if (const auto& results = store_.searchRows()) {
        QList<HubRow> rows = *results;
        if (rows.isEmpty() && store_.searchPending()) {
            HubRow searching;
            searching.id = QStringLiteral("searching");
            searching.text = QStringLiteral("searching\u2026");
            searching.dim = true;
            rows << searching;
        }
        addSection(QStringLiteral("search"), QStringLiteral("SEARCH"), rows, selectedID);
        for (const HubSection& section : store_.sections())
            if (section.id == QLatin1String("capture"))
                addSection(section.id, section.title, section.rows, selectedID);
    } else {
        for (const HubSection& section : store_.sections())
            addSection(section.id, section.title, section.rows, selectedID);
    }
    // The rows' own layout first, so that the outer one sees their new height.
    rowsLayout_->activate();
    rows_->updateGeometry();
    layout()->activate();
    setFixedHeight(layout()->sizeHint().height());
}

} // namespace razu
