#include "core/rewind/RewindScrubber.h"
#include "support/ScrubberCases.h"

#include <QTest>

using namespace razu;
using namespace razu::RewindScrubber;
using namespace razu::test::scrubber;

// Card numbers: 13 to 19 digits that pass the Luhn check, not one digit repeated; and the
// Luhn check itself.
class TestRewindScrubberCards : public QObject {
    Q_OBJECT
private slots:
    void redactsCardNumbers_data() {
        redactionColumns();

        // Card numbers: 13 to 19 digits, single blanks or hyphens, Luhn-valid.
        QTest::newRow("card groups") << "Card: 4111 1111 1111 1111, exp 12/30"
                                     << "Card: " + R + ", exp 12/30" << 1;
        QTest::newRow("card one digit changed") << "4111 1111 1111 1112"
                                                << "4111 1111 1111 1112" << 0;
        QTest::newRow("card two blanks") << "4111 1111  1111 1111"
                                         << "4111 1111  1111 1111" << 0;
        QTest::newRow("card plain") << "4242424242424242" << R << 1;
        QTest::newRow("card mixed separators") << "4111-1111 1111-1111" << R << 1;
        QTest::newRow("card double hyphen") << "4111--1111-1111-1111"
                                            << "4111--1111-1111-1111" << 0;
        // Luhn-valid runs of 12, 13, 19 and 20 digits.
        QTest::newRow("digits 12") << "424242424242"
                                   << "424242424242" << 0;
        QTest::newRow("digits 13") << "4222222222222" << R << 1;
        QTest::newRow("digits 19") << "4111111111111111110" << R << 1;
        QTest::newRow("digits 20") << "42424242424242424242"
                                   << "42424242424242424242" << 0;
        // One digit repeated passes the Luhn check but is no card number.
        QTest::newRow("one digit repeated")
            << "00000030: 0000 0000 0000 0000  ................"
            << "00000030: 0000 0000 0000 0000  ................" << 0;
        QTest::newRow("one digit repeated, plain") << run(16, '0') << run(16, '0') << 0;
        QTest::newRow("card glued to letters") << "no4111111111111111"
                                               << "no4111111111111111" << 0;
        QTest::newRow("order number") << "Order 1234 5678 9012 3456"
                                      << "Order 1234 5678 9012 3456" << 0;
        QTest::newRow("two cards")
            << "4111111111111111 or 4242 4242 4242 4242 ok" << R + " or " + R + " ok" << 2;
        QTest::newRow("card other script")
            << QString::fromUtf8("\u0664\u0661\u0661\u0661 \u0661\u0661\u0661\u0661 "
                                 "\u0661\u0661\u0661\u0661 \u0661\u0661\u0661\u0661")
            << R << 1;
    }

    void redactsCardNumbers() { checkRedaction(); }

    void luhn_data() {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<bool>("valid");
        QTest::newRow("classic valid") << "79927398713" << true;
        QTest::newRow("classic invalid") << "79927398710" << false;
        QTest::newRow("doubled 5 to 9 lose 9") << "59" << true; // 1 + 9
        QTest::newRow("doubled 9") << "91" << true;             // 9 + 1
        QTest::newRow("doubled 9, wrong sum") << "95" << false; // 9 + 5
        QTest::newRow("zeros") << "00" << true;
        QTest::newRow("one digit") << "0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank inside") << "4111 1111 1111 1111" << false;
        QTest::newRow("letter inside") << "41111111111111a1" << false;
        QTest::newRow("test card") << "4111111111111111" << true;
        QTest::newRow("other script")
            << QString::fromUtf8(
                   "\u0667\u0669\u0669\u0662\u0667\u0663\u0669\u0668\u0667\u0661\u0663")
            << true;
        QTest::newRow("full width") << QString::fromUtf8("\uFF15\uFF19") << true;
    }

    void luhn() {
        QFETCH(QString, digits);
        QFETCH(bool, valid);
        QCOMPARE(luhnValid(digits), valid);
    }
};

QTEST_GUILESS_MAIN(TestRewindScrubberCards)
#include "TestRewindScrubberCards.moc"
