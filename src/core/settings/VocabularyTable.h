#pragma once

#include "core/voice/Vocabulary.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace razu {

// The working copy behind the vocabulary editor's two-column table: one row per entry,
// the canonical spelling and its mis-hears. Read once from the store when created; every
// add, remove and cell edit writes the whole list back through the store at once, so the
// next transcript uses it. Other writers of the store are not followed. Main thread only.
class VocabularyTable {
public:
    // "canonical" and "variants" (titled "mis-hears"), in this order.
    enum class Column { canonical, variants };
    static QString identifier(Column column);
    static QString title(Column column);
    static int width(Column column);

    explicit VocabularyTable(VoiceVocabularyStore& store);

    const QList<VocabEntry>& entries() const { return entries_; }
    int rowCount() const { return int(entries_.size()); }

    // A cell's text: the canonical spelling, or the mis-hears joined with ", ". Nothing for
    // a row out of range.
    std::optional<QString> value(int row, Column column) const;
    // The user finished editing a cell: the canonical spelling is stored without blanks
    // around it; the mis-hears are split at commas, each trimmed, empty ones dropped. Rows
    // out of range and values that are not text change nothing. True when it saved.
    bool setValue(int row, Column column, const QVariant& value);

    // Appends an empty entry and saves; its row is the last.
    void addRow();
    // Removes the entry and saves; false (nothing saved) for a row out of range.
    bool removeRow(int row);

private:
    VoiceVocabularyStore& store_;
    QList<VocabEntry> entries_;
};

} // namespace razu
