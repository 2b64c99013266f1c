#include "core/settings/VocabularyTable.h"

#include "core/base/MainQueue.h"
#include "core/base/Text.h"

namespace razu {

QString VocabularyTable::identifier(Column column) {
    return column == Column::canonical ? QStringLiteral("canonical") : QStringLiteral("variants");
}

QString VocabularyTable::title(Column column) {
    return column == Column::canonical ? QStringLiteral("canonical") : QStringLiteral("mis-hears");
}

int VocabularyTable::width(Column column) {
    return column == Column::canonical ? 120 : 300;
}

VocabularyTable::VocabularyTable(VoiceVocabularyStore& store)
    : store_(store) {
    RAZU_ASSERT_MAIN_THREAD();
    entries_ = store_.load();
}

std::optional<QString> VocabularyTable::value(int row, Column column) const {
    if (row < 0 || row >= rowCount()) return std::nullopt;
    const VocabEntry& entry = entries_[row];
    if (column == Column::canonical) return entry.canonical;
    return entry.variants.join(QStringLiteral(", "));
}

bool VocabularyTable::setValue(int row, Column column, const QVariant& value) {
    RAZU_ASSERT_MAIN_THREAD();
    if (row < 0 || row >= rowCount()) return false;
    if (value.typeId() != QMetaType::QString) return false;
    const QString text = value.toString();
    VocabEntry& entry = entries_[row];
    if (column == Column::canonical) {
        entry.canonical = text::blankTrim(text);
    } else {
        QStringList variants;
        for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString trimmed = text::blankTrim(piece);
            if (!trimmed.isEmpty()) variants.append(trimmed);
        }
        entry.variants = variants;
    }
    store_.save(entries_);
    return true;
}

void VocabularyTable::addRow() {
    RAZU_ASSERT_MAIN_THREAD();
    entries_.append(VocabEntry{});
    store_.save(entries_);
}

bool VocabularyTable::removeRow(int row) {
    RAZU_ASSERT_MAIN_THREAD();
    if (row < 0 || row >= rowCount()) return false;
    entries_.removeAt(row);
    store_.save(entries_);
    return true;
}

} // namespace razu
