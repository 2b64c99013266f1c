#include "core/voice/SpeechWindows.h"

#include <QTest>

using namespace razu;

using Windows = QList<ChunkWindow>;

class TestSpeechWindows : public QObject {
    Q_OBJECT
private slots:
    void cut_data() {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<qint64>("longest");
        QTest::addColumn<qint64>("overlap");
        QTest::addColumn<Windows>("windows");
        QTest::newRow("empty") << qint64(5) << qint64(5) << qint64(10) << qint64(2) << Windows{};
        QTest::newRow("fits") << qint64(0) << qint64(10) << qint64(10) << qint64(2)
                              << Windows{{0, 10}};
        QTest::newRow("one more sample")
            << qint64(0) << qint64(11) << qint64(10) << qint64(2) << Windows{{0, 10}, {8, 11}};
        QTest::newRow("70 s note")
            << qint64(0) << qint64(70 * 16000) << qint64(470400) << qint64(16000)
            << Windows{{0, 470400}, {454400, 924800}, {908800, 1120000}};
        QTest::newRow("from an offset") << qint64(100) << qint64(125) << qint64(10) << qint64(0)
                                        << Windows{{100, 110}, {110, 120}, {120, 125}};
        // An overlap as long as a window would never move on.
        QTest::newRow("overlap too long")
            << qint64(0) << qint64(4) << qint64(2) << qint64(5) << Windows{{0, 2}, {1, 3}, {2, 4}};
    }
    void cut() {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(qint64, longest);
        QFETCH(qint64, overlap);
        QFETCH(Windows, windows);
        QCOMPARE(speechWindows::cut(start, end, longest, overlap), windows);
    }

    // Windows overlapping by a second; each text with its window's length in seconds.
    void join_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<double>>("seconds");
        QTest::addColumn<QString>("joined");
        using S = QList<double>;
        QTest::newRow("nothing shared") << QStringList{"Hello world.", "This is a test."}
                                        << S{29.4, 10} << "Hello world. This is a test.";
        QTest::newRow("a word heard twice")
            << QStringList{"we meet on", "on Monday"} << S{29.4, 5} << "we meet on Monday";
        QTest::newRow("case and punctuation differ")
            << QStringList{"see you next week.", "Next week, then"} << S{29.4, 5}
            << "see you next week. then";
        QTest::newRow("the longest run wins")
            << QStringList{"a b a b", "a b a b c"} << S{2, 2} << "a b a b c";
        QTest::newRow("three windows")
            << QStringList{"one two three", "three four five", "five six"} << S{29.4, 29.4, 5}
            << "one two three four five six";
        QTest::newRow("a window of overlap only")
            << QStringList{"one two", "two", "two three"} << S{29.4, 1.1, 5} << "one two three";
        QTest::newRow("blank windows add nothing") << QStringList{"", "  one  two ", "\n", "three"}
                                                   << S{1, 29.4, 1, 5} << "one  two three";
        QTest::newRow("punctuation alone is no match")
            << QStringList{"wait —", "— what"} << S{29.4, 5} << "wait — — what";
        // Seven words over a window: a second holds at most three of them.
        QTest::newRow("the same sentence in two windows")
            << QStringList{"Hello world. This is a small test.",
                           "Hello world. This is a small test."}
            << S{29.4, 29.4}
            << "Hello world. This is a small test. Hello world. This is a small test.";
        QTest::newRow("never more than eight words")
            << QStringList{"x a b c d e f g h i", "a b c d e f g h i y"} << S{1, 1}
            << "x a b c d e f g h i a b c d e f g h i y";
    }
    void join() {
        QFETCH(QStringList, texts);
        QFETCH(QList<double>, seconds);
        QFETCH(QString, joined);
        QList<speechWindows::HeardText> heard;
        for (qsizetype i = 0; i < texts.size(); ++i)
            heard.append({texts[i], qint64(seconds[i] * 16000)});
        QCOMPARE(speechWindows::join(heard, 16000), joined);
    }
};

QTEST_GUILESS_MAIN(TestSpeechWindows)
#include "TestSpeechWindows.moc"
