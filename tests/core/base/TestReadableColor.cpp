// Dim text that still reads: a blend of text over its background keeps its share where that
// reads, and is made just strong enough where it would not; the dimmer shares of dimText
// read dimmer, every one at least the least contrast, on light and dark backgrounds.

#include "core/base/ReadableColor.h"

#include <QTest>

using namespace razu;
using namespace razu::ReadableColor;

class TestReadableColor : public QObject {
    Q_OBJECT
private slots:
    void contrastOfKnownPairs() {
        QCOMPARE(qRound(contrast(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(contrast(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0);
        // The rules' own example: #767676 on white is just above 4.5:1.
        QVERIFY(contrast(QColor(0x76, 0x76, 0x76), Qt::white) > 4.5);
        QVERIFY(contrast(QColor(0x77, 0x77, 0x77), Qt::white) < 4.5);
    }

    void atLeastKeepsWhatReadsAndStrengthensWhatDoesNot_data() {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("kept");
        QTest::newRow("light, strong share")
            << QColor(Qt::black) << QColor(0xef, 0xef, 0xef) << 0.8 << true;
        QTest::newRow("light, faint share")
            << QColor(Qt::black) << QColor(0xef, 0xef, 0xef) << 0.4 << false;
        QTest::newRow("dark, faint share")
            << QColor(0xee, 0xee, 0xee) << QColor(0x35, 0x35, 0x35) << 0.4 << false;
        QTest::newRow("dark, strong share")
            << QColor(0xee, 0xee, 0xee) << QColor(0x24, 0x24, 0x24) << 0.9 << true;
    }
    void atLeastKeepsWhatReadsAndStrengthensWhatDoesNot() {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(double, share);
        QFETCH(bool, kept);
        const QColor got = atLeast(text, background, share);
        QVERIFY(contrast(got, background) >= kLeast - 1e-6);
        QCOMPARE(got == blend(text, background, share), kept);
        // Just strong enough: a step fainter would not read.
        if (!kept) {
            const QColor fainter = blend(got, background, 0.97);
            QVERIFY(contrast(fainter, background) < kLeast);
        }
    }

    void textTooFaintForTheLeastIsGivenWhole() {
        const QColor text(0x99, 0x99, 0x99);
        const QColor background(0xaa, 0xaa, 0xaa);
        QCOMPARE(atLeast(text, background, 0.3), text);
        QCOMPARE(dimText(text, background, 0.3), text);
    }

    void dimmerSharesReadDimmerAndAllRead() {
        for (const auto& [text, background] :
             {std::pair{QColor(Qt::black), QColor(0xef, 0xef, 0xef)},
              std::pair{QColor(0xee, 0xee, 0xee), QColor(0x35, 0x35, 0x35)}}) {
            double before = 0;
            for (const double share : {0.1, 0.28, 0.4, 0.62, 0.9, 1.0}) {
                const double ratio = contrast(dimText(text, background, share), background);
                QVERIFY(ratio >= kLeast - 1e-6);
                QVERIFY(ratio >= before - 1e-6);
                if (share > 0.28) QVERIFY(ratio > before);
                before = ratio;
            }
            QVERIFY(qAbs(before - contrast(text, background)) < 0.05);
        }
    }
};

QTEST_APPLESS_MAIN(TestReadableColor)
#include "TestReadableColor.moc"
