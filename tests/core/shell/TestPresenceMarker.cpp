#include "core/shell/PresenceMarker.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace razu;

class TestPresenceMarker : public QObject {
    Q_OBJECT
private slots:
    void writesAndRemoves() {
        QTemporaryDir home;
        const QString dir = home.filePath(".config/brisquel"); // neither folder exists yet
        PresenceMarker::write(dir, 731);
        QFile file(PresenceMarker::url(dir));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("731\n"));
        file.close();

        PresenceMarker::write(dir, 42); // a marker left behind is replaced
        QCOMPARE(PresenceMarker::pid(dir), std::optional<qint32>(42));

        PresenceMarker::remove(dir);
        QVERIFY(!QFile::exists(PresenceMarker::url(dir)));
        PresenceMarker::remove(dir); // nothing there: nothing happens
        QVERIFY(!PresenceMarker::pid(dir));
    }

    void readingRule_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("pid"); // 0: none
        QTest::newRow("plain") << QByteArray("731\n") << 731;
        QTest::newRow("white space around") << QByteArray("  \n731 \n\n") << 731;
        QTest::newRow("plus") << QByteArray("+731") << 731;
        QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
        QTest::newRow("empty") << QByteArray("") << 0;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("negative") << QByteArray("-5") << 0;
        QTest::newRow("lone sign") << QByteArray("+") << 0;
        QTest::newRow("inner space") << QByteArray("7 31") << 0;
        QTest::newRow("trailing letter") << QByteArray("731x") << 0;
        QTest::newRow("too large") << QByteArray("2147483648") << 0;
        QTest::newRow("far too large") << QByteArray("99999999999999999999999") << 0;
    }
    void readingRule() {
        QFETCH(QByteArray, content);
        QFETCH(int, pid);
        QTemporaryDir dir;
        QVERIFY(test::writeTestFile(PresenceMarker::url(dir.path()), content));
        QCOMPARE(PresenceMarker::pid(dir.path()).value_or(0), pid);
    }
};

QTEST_GUILESS_MAIN(TestPresenceMarker)
#include "TestPresenceMarker.moc"
