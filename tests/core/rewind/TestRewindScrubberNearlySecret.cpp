#include "core/rewind/RewindScrubber.h"
#include "support/ScrubberCases.h"

#include <QTest>

using namespace razu;
using namespace razu::RewindScrubber;
using namespace razu::test::scrubber;

// The choice to read a line again, larger: what is a secret but for a misread character.
class TestRewindScrubberNearlySecret : public QObject {
    Q_OBJECT
private slots:
    void nearlySecret_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("nearly");
        QTest::newRow("card failing its check") << "card on file: 4749 8129 1416 3474" << true;
        QTest::newRow("card passing its check") << "card on file: 4749 8129 1410 3474" << false;
        QTest::newRow("card with a group short") << "4767 4245 695 5001" << true;
        QTest::newRow("card with a zero as @") << "4123 0680 553@ 4712" << true;
        QTest::newRow("card in three groups") << "3782 822463 10006" << true;
        QTest::newRow("two groups off") << "4767 424 695 5001" << false;
        QTest::newRow("digits in another grouping") << "Call +1 555 0100 ext. 42" << false;
        QTest::newRow("key id a character long") << "id AKIAK2AMAQDWRUJS5UTRM" << true;
        QTest::newRow("key id with a small letter") << "AKIAQUH5ZX7DFXW3P2MXx" << true;
        QTest::newRow("key id with a sign put in") << "AKIAHEXT4D5E4C)JX03E3" << true;
        QTest::newRow("key id as written") << "AKIAEXAMPLEEXAMPLE00" << false;
        QTest::newRow("a longer word") << "AKIAEXAMPLEEXAMPLEEXAMPLE" << false;
        QTest::newRow("zero words of a hex dump, one short") << "0000 0000 0000 000" << false;
        QTest::newRow("beginning with a zero") << "0123 4567 8901 2346" << false;
        QTest::newRow("words of a hex dump, misread")
            << "00000190: 8000 GO1d 0000 0000 a371 0000 0000 0000 .........q......" << false;
        QTest::newRow("words of a hex dump, the address misread")
            << "80000000: 0000 6029 9000 8000 d100 6100 0700 0000 ...)......a....." << false;
        QTest::newRow("web token split in its header")
            << "Authorization: Bearer eyJhbGci0i JIUZI1NiJ9.eyJikgky_xsikuAyhxEMCib.gH_fJYFpE-PA_"
               "MGLhMnJLEnUJ4o4pZeFZ-cofS2KZXL"
            << true;
        QTest::newRow("web token as written")
            << "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0."
               "dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U"
            << false;
        QTest::newRow("prose") << "Deploy finished in 42 seconds" << false;
    }

    void nearlySecret() {
        QFETCH(QString, text);
        QFETCH(bool, nearly);
        QCOMPARE(RewindScrubber::nearlySecret(text), nearly);
    }
};

QTEST_GUILESS_MAIN(TestRewindScrubberNearlySecret)
#include "TestRewindScrubberNearlySecret.moc"
