#include "core/day/Nudge.h"

#include <QTest>

using namespace razu;

class TestNudge : public QObject {
    Q_OBJECT
private slots:
    void line_data() {
        QTest::addColumn<qint64>("entries");
        QTest::addColumn<QString>("body");
        QTest::newRow("negative") << qint64(-2) << "nothing captured today \u00b7 write a line?";
        QTest::newRow("none") << qint64(0) << "nothing captured today \u00b7 write a line?";
        QTest::newRow("one") << qint64(1) << "1 entry today \u00b7 write a closing note?";
        QTest::newRow("two") << qint64(2) << "2 entries today \u00b7 write a closing note?";
        QTest::newRow("twelve") << qint64(12) << "12 entries today \u00b7 write a closing note?";
    }
    void line() {
        QFETCH(qint64, entries);
        QFETCH(QString, body);
        QCOMPARE(NudgeSchedule::line(entries), body);
    }
};

QTEST_APPLESS_MAIN(TestNudge)
#include "TestNudge.moc"
