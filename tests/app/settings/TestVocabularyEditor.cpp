// The vocabulary editor widget: it opens on the store's entries, "+" saves an empty row and
// opens its first cell, a cell edit is stored in its cleaned form, and "−" removes only the
// selected row.

#include "app/settings/VocabularyEditor.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;

class TestVocabularyEditor : public QObject {
    Q_OBJECT
private slots:
    void editsThroughTheTable() {
        QTemporaryDir dir;
        VoiceVocabularyStore store(dir.path());
        VocabularyEditor editor(store);
        editor.resize(480, 118);
        editor.show();
        QTableView* view = editor.table();
        QAbstractItemModel* model = view->model();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("canonical"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("mis-hears"));
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("brísquel, briskel"));

        // "−" with nothing selected does nothing and writes nothing.
        editor.findChild<QPushButton*>(QStringLiteral("removeRow"))->click();
        QCOMPARE(model->rowCount(), 1);
        QVERIFY(!QFile::exists(store.url()));

        editor.findChild<QPushButton*>(QStringLiteral("addRow"))->click();
        QCOMPARE(model->rowCount(), 2);
        QVERIFY(QFile::exists(store.url()));
        QCOMPARE(view->currentIndex(), model->index(1, 0));
        // The new row's first cell is open for typing.
        auto* cell = view->findChild<QLineEdit*>();
        QVERIFY(cell);
        QVERIFY(view->isPersistentEditorOpen(model->index(1, 0)) || cell->isVisible());
        cell->setText(QStringLiteral("  Ada "));
        QTest::keyClick(cell, Qt::Key_Return);
        // The delegate commits on a later turn of the event loop.
        QTRY_COMPARE(editor.entries().entries().last().canonical, QStringLiteral("Ada"));
        QVERIFY(model->setData(model->index(1, 1), QStringLiteral(",a ,, b,")));
        QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("a, b"));
        QCOMPARE(store.load().last(), (VocabEntry{QStringLiteral("Ada"), {"a", "b"}}));

        view->selectRow(0);
        editor.findChild<QPushButton*>(QStringLiteral("removeRow"))->click();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Ada"));
        QCOMPARE(store.load(), (QList<VocabEntry>{{QStringLiteral("Ada"), {"a", "b"}}}));
    }
};

QTEST_MAIN(TestVocabularyEditor)
#include "TestVocabularyEditor.moc"
