// The vocabulary editor's working copy over the real store: what the cells show, how typed
// text is stored, and the exact bytes of "vocabulary.json" after each kind of edit.

#include "core/settings/VocabularyTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;
using Column = VocabularyTable::Column;

namespace {

QByteArray fileBytes(const VoiceVocabularyStore& store) {
    QFile file(store.url());
    if (!file.open(QIODevice::ReadOnly)) return "(no file)";
    return file.readAll();
}

} // namespace

class TestVocabularyTable : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheBuiltInEntryAndWritesOnTheFirstEdit() {
        QTemporaryDir dir;
        VoiceVocabularyStore store(dir.path());
        VocabularyTable table(store);
        QCOMPARE(table.rowCount(), 1);
        QCOMPARE(table.value(0, Column::canonical), std::optional<QString>("brisquel"));
        QCOMPARE(table.value(0, Column::variants), std::optional<QString>("brísquel, briskel"));
        QCOMPARE(table.value(1, Column::canonical), std::nullopt);
        QCOMPARE(table.value(-1, Column::variants), std::nullopt);
        QVERIFY(!QFile::exists(store.url()));

        QVERIFY(table.setValue(0, Column::canonical, QStringLiteral(" \tBrisquel Razu\t ")));
        QCOMPARE(
            fileBytes(store),
            QByteArray(R"([{"canonical":"Brisquel Razu","variants":["brísquel","briskel"]}])"));
    }

    void editsGiveTheseBytes() {
        QTemporaryDir dir;
        VoiceVocabularyStore store(dir.path());
        VocabularyTable table(store);

        // "+" saves an empty entry at once.
        table.addRow();
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(fileBytes(store),
                 QByteArray(R"([{"canonical":"brisquel","variants":["brísquel","briskel"]},)"
                            R"({"canonical":"","variants":[]}])"));

        // Mis-hears split at commas, trimmed, empties dropped, order and duplicates kept.
        QVERIFY(table.setValue(1, Column::canonical, QStringLiteral("Ada")));
        QVERIFY(table.setValue(1, Column::variants, QStringLiteral(" a ,, b\t, c ,a,")));
        QCOMPARE(table.value(1, Column::variants), std::optional<QString>("a, b, c, a"));
        QCOMPARE(fileBytes(store),
                 QByteArray(R"([{"canonical":"brisquel","variants":["brísquel","briskel"]},)"
                            R"({"canonical":"Ada","variants":["a","b","c","a"]}])"));

        // Only commas and blanks: no mis-hears. Spaces inside a spelling stay.
        QVERIFY(table.setValue(1, Column::variants, QStringLiteral(" , ,\t,")));
        QVERIFY(table.setValue(1, Column::canonical, QStringLiteral("  Ada  Lovelace ")));
        QCOMPARE(fileBytes(store),
                 QByteArray(R"([{"canonical":"brisquel","variants":["brísquel","briskel"]},)"
                            R"({"canonical":"Ada  Lovelace","variants":[]}])"));

        // Out of range and non-text values change and save nothing.
        const QByteArray before = fileBytes(store);
        QVERIFY(!table.setValue(2, Column::canonical, QStringLiteral("x")));
        QVERIFY(!table.setValue(0, Column::canonical, QVariant(42)));
        QVERIFY(!table.removeRow(-1));
        QVERIFY(!table.removeRow(2));
        QCOMPARE(fileBytes(store), before);

        // Removing every row leaves an empty list, which stays empty.
        QVERIFY(table.removeRow(0));
        QVERIFY(table.removeRow(0));
        QCOMPARE(fileBytes(store), QByteArray("[]"));
        VoiceVocabularyStore reopened(dir.path());
        QVERIFY(reopened.load().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVocabularyTable)
#include "TestVocabularyTable.moc"
