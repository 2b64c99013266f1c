#include "app/settings/VocabularyEditor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace razu {
namespace {

using Column = VocabularyTable::Column;

Column columnAt(int index) {
    return index == 0 ? Column::canonical : Column::variants;
}

} // namespace

// The table's rows and cells, read from and written to the working copy.
class VocabularyEditor::Model : public QAbstractTableModel {
public:
    explicit Model(VocabularyTable& table)
        : table_(table) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : table_.rowCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        const auto text = table_.value(index.row(), columnAt(index.column()));
        if (!text) return {};
        return *text;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || !table_.setValue(index.row(), columnAt(index.column()), value))
            return false;
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return VocabularyTable::title(columnAt(section));
    }
    void reload() {
        beginResetModel();
        endResetModel();
    }

private:
    VocabularyTable& table_;
};

VocabularyEditor::VocabularyEditor(VoiceVocabularyStore& store, QWidget* parent)
    : QWidget(parent)
    , table_(store)
    , model_(std::make_unique<Model>(table_))
    , view_(new QTableView) {
    view_->setObjectName(QStringLiteral("vocabulary"));
    view_->setModel(model_.get());
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(18);
    view_->verticalHeader()->setMinimumSectionSize(18);
    view_->horizontalHeader()->setFixedHeight(20);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setColumnWidth(0, VocabularyTable::width(Column::canonical));
    view_->setColumnWidth(1, VocabularyTable::width(Column::variants));
    view_->setAlternatingRowColors(false);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setShowGrid(false);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);

    auto* add = new QPushButton(QStringLiteral("+"));
    add->setObjectName(QStringLiteral("addRow"));
    auto* remove = new QPushButton(QStringLiteral("−"));
    remove->setObjectName(QStringLiteral("removeRow"));
    for (QPushButton* button : {add, remove}) {
        button->setFixedSize(22, 20);
        button->setFocusPolicy(Qt::NoFocus);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &VocabularyEditor::addRow);
    connect(remove, &QPushButton::clicked, this, &VocabularyEditor::removeRow);
}

VocabularyEditor::~VocabularyEditor() {
    // The view goes with this widget; it must not outlive its model.
    view_->setModel(nullptr);
}

void VocabularyEditor::addRow() {
    table_.addRow();
    model_->reload();
    const QModelIndex cell = model_->index(table_.rowCount() - 1, 0);
    view_->setCurrentIndex(cell);
    view_->edit(cell);
}

void VocabularyEditor::removeRow() {
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    if (table_.removeRow(rows.first().row())) model_->reload();
}

} // namespace razu
