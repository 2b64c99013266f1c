#include "core/base/Text.h"

#include <QTest>

using namespace razu;

class TestText : public QObject {
    Q_OBJECT
private slots:
    void trims_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("blank");
        QTest::newRow("spaces and tabs") << " \t a b \t"
                                         << "a b"
                                         << "a b";
        QTest::newRow("line breaks") << "\n\r a \u2028\u0085"
                                     << "a" << QStringLiteral("\n\r a \u2028\u0085");
        QTest::newRow("no-break space") << QStringLiteral("\u00a0a\u3000") << "a"
                                        << "a";
        QTest::newRow("inner kept") << " a\nb "
                                    << "a\nb"
                                    << "a\nb";
        QTest::newRow("nothing left") << " \t\n"
                                      << ""
                                      << "\n";
    }
    void trims() {
        QFETCH(QString, input);
        QFETCH(QString, full);
        QFETCH(QString, blank);
        QCOMPARE(text::fullTrim(input), full);
        QCOMPARE(text::blankTrim(input), blank);
    }

    void prefixesCountCharacters() {
        QCOMPARE(text::prefixCharacters(QStringLiteral("e\u0301e\u0301e"), 2),
                 QStringLiteral("e\u0301e\u0301"));
        QCOMPARE(text::prefixCharacters(QStringLiteral("\U0001F600x"), 1),
                 QStringLiteral("\U0001F600"));
        QCOMPARE(text::prefixCharacters(QStringLiteral("ab"), 5), QStringLiteral("ab"));
        QCOMPARE(text::prefixCharacters(QStringLiteral("ab"), 0), QString());
    }

    void strictUtf8() {
        QCOMPARE(text::strictUtf8("caf\xc3\xa9"),
                 std::optional<QString>(QStringLiteral("caf\u00e9")));
        QVERIFY(!text::strictUtf8("\xff"));
        QVERIFY(!text::strictUtf8("a\xc3")); // cut inside a character
    }

    void editDistanceCountsEdits() {
        QCOMPARE(text::editDistance(u"", u""), 0);
        QCOMPARE(text::editDistance(u"", u"key"), 3);
        QCOMPARE(text::editDistance(u"BEGIN", u"BEGIN"), 0);
        QCOMPARE(text::editDistance(u"BEG1N", u"BEGIN"), 1);  // a substitution
        QCOMPARE(text::editDistance(u"BEGN", u"BEGIN"), 1);   // an insertion
        QCOMPARE(text::editDistance(u"BEGGIN", u"BEGIN"), 1); // a deletion
        QCOMPARE(text::editDistance(u"kitten", u"sitting"), 3);
        QCOMPARE(text::editDistance(u"sitting", u"kitten"), 3); // either way round
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "TestText.moc"
