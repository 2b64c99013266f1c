#pragma once

#include "core/settings/VocabularyTable.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>

class QPushButton;
class QTableView;

namespace razu {

// The correction dictionary: a two-column table of canonical spellings and their
// mis-hears over the voice vocabulary store, with "+" and "−" buttons under it. Every add,
// remove and cell edit is saved at once. Its parts carry the object names "vocabulary",
// "addRow" and "removeRow". Main thread only.
class VocabularyEditor : public QWidget {
    Q_OBJECT
public:
    explicit VocabularyEditor(VoiceVocabularyStore& store, QWidget* parent = nullptr);
    ~VocabularyEditor() override;

    QTableView* table() const { return view_; }
    const VocabularyTable& entries() const { return table_; }

    // "+": appends an empty row, saves, and opens its canonical cell for typing.
    void addRow();
    // "−": removes the selected row and saves; nothing without a selection.
    void removeRow();

private:
    class Model;

    VocabularyTable table_;
    std::unique_ptr<Model> model_;
    QTableView* view_;
};

} // namespace razu
