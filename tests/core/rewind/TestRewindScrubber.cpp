#include "core/rewind/RewindScrubber.h"
#include "support/ScrubberCases.h"

#include <QTest>

using namespace razu;
using namespace razu::RewindScrubber;
using namespace razu::test::scrubber;

// The scrubber as its callers use it: the placeholder, the families of rules passing over a
// text one after the other, and the lines of a frame scrubbed each on its own. Each family
// of rules has its own table of cases beside this one (TestRewindScrubber<Family>).
class TestRewindScrubber : public QObject {
    Q_OBJECT
private slots:
    void redactsText_data() {
        redactionColumns();

        // Nothing to find.
        QTest::newRow("empty") << ""
                               << "" << 0;
        QTest::newRow("prose") << "Ship the release on Friday, 14 Dec 2026 at 08:00"
                               << "Ship the release on Friday, 14 Dec 2026 at 08:00" << 0;
        QTest::newRow("link") << "https://example.com/items?id=1234567&tab=notes"
                              << "https://example.com/items?id=1234567&tab=notes" << 0;
        QTest::newRow("phone") << "Call +1 555 0100 ext. 42"
                               << "Call +1 555 0100 ext. 42" << 0;
        QTest::newRow("words with token") << "Tokens: 12345678 used, refresh the token later"
                                          << "Tokens: 12345678 used, refresh the token later" << 0;

        // Tokens are replaced first; the label pass does not count them again.
        QTest::newRow("service key after label") << "api_key=bqk_" + run(16) << "api_key=" + R << 1;
        QTest::newRow("token after label") << "token: ghp_" + run(36) << "token: " + R << 1;
        QTest::newRow("two tokens")
            << "ghp_" + run(36) + " and xoxb-" + run(12) << R + " and " + R << 2;
        QTest::newRow("card after label") << "password: 4111111111111111"
                                          << "password: " + R << 1;
    }

    void redactsText() { checkRedaction(); }

    void placeholderText() {
        QCOMPARE(placeholder.size(), 10);
        QCOMPARE(placeholder.toUtf8().size(), 14);
        QCOMPARE(placeholder.front(), QChar(0x2039));
        QCOMPARE(placeholder.back(), QChar(0x203A));
        QCOMPARE(placeholder.mid(1, 8), u"redacted");
    }

    void scrubsEmptyList() { QCOMPARE(scrub({}), (Result{QString(), {}, 0})); }

    void scrubsLines() {
        const QRectF a(0.1, 0.1, 0.5, 0.02), b(0.1, 0.2, 0.5, 0.02), c(0.1, 0.3, 0.5, 0.02);

        // Clean lines come back joined, unchanged, with no boxes.
        QCOMPARE(scrub({{"first line", a}, {"  ", b}, {"", c}}),
                 (Result{"first line\n  \n", {}, 0}));

        // Secrets in lines 1 and 3: their boxes in line order, the middle line untouched.
        QCOMPARE(
            scrub({{"token: " + run(12), a}, {"nothing here", b}, {"AKIAEXAMPLEEXAMPLE00", c}}),
            (Result{"token: " + R + "\nnothing here\n" + R, {a, c}, 2}));

        // Assignments are not the lines of a key body, and a plain setting under them stays.
        QCOMPARE(scrub({{"AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", a},
                        {"AUTH_TOKEN=48a330eb9a9e60fa8bfab685cfee27fc", b},
                        {"LOG LEVEL=debug", c}}),
                 (Result{"AWS_SECRET_ACCESS_KEY=" + R + "\nAUTH_TOKEN=" + R + "\nLOG LEVEL=debug",
                         {a, b},
                         2}));

        // Two secrets in one line: one box, two replacements.
        QCOMPARE(scrub({{"ghp_" + run(36) + " xoxb-" + run(12), b}}),
                 (Result{R + " " + R, {b}, 2}));
    }

    void eachLineStandsAlone() {
        const QRectF a(0, 0, 1, 0.1), b(0, 0.1, 1, 0.1);
        // A label and its value, or a card number, split across two lines is not found.
        QCOMPARE(scrub({{"password:", a}, {"examplevalue", b}}),
                 (Result{"password:\nexamplevalue", {}, 0}));
        QCOMPARE(scrub({{"4111 1111", a}, {"1111 1111", b}}),
                 (Result{"4111 1111\n1111 1111", {}, 0}));
    }
};

QTEST_GUILESS_MAIN(TestRewindScrubber)
#include "TestRewindScrubber.moc"
