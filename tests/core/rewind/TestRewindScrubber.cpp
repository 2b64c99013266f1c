#include "core/rewind/RewindScrubber.h"

#include <QTest>

using namespace razu;
using namespace razu::RewindScrubber;

namespace {

// Fake secrets: the shape each pattern needs, filled with repeated characters.
QString run(int n, char c = 'x') {
    return QString(n, QLatin1Char(c));
}

const QString R = placeholder.toString();

} // namespace

class TestRewindScrubber : public QObject {
    Q_OBJECT
private slots:
    void placeholderText() {
        QCOMPARE(placeholder.size(), 10);
        QCOMPARE(placeholder.toUtf8().size(), 14);
        QCOMPARE(placeholder.front(), QChar(0x2039));
        QCOMPARE(placeholder.back(), QChar(0x203A));
        QCOMPARE(placeholder.mid(1, 8), u"redacted");
    }

    void redactsText_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("count");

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

        // Private key header: only that line, only for private keys, label in capitals.
        QTest::newRow("pem bare") << "-----BEGIN PRIVATE KEY-----" << R << 1;
        QTest::newRow("pem labelled") << "-----BEGIN RSA PRIVATE KEY-----" << R << 1;
        QTest::newRow("pem two words") << "-----BEGIN ENCRYPTED PRIVATE KEY-----" << R << 1;
        QTest::newRow("pem unanchored") << "x-----BEGIN EC PRIVATE KEY-----y"
                                        << "x" + R + "y" << 1;
        QTest::newRow("pem public") << "-----BEGIN PUBLIC KEY-----"
                                    << "-----BEGIN PUBLIC KEY-----" << 0;
        QTest::newRow("pem lower-case label") << "-----BEGIN rsa PRIVATE KEY-----"
                                              << "-----BEGIN rsa PRIVATE KEY-----" << 0;
        QTest::newRow("pem end line") << "-----END PRIVATE KEY-----"
                                      << "-----END PRIVATE KEY-----" << 0;

        // AI provider keys.
        QTest::newRow("ai key") << "key sk-" + run(16) + " here"
                                << "key " + R + " here" << 1;
        QTest::newRow("ai project key") << "sk-proj-" + run(24) << R << 1;
        QTest::newRow("ai vendor key") << "sk-ant-api00-" + run(20, 'A') << R << 1;
        QTest::newRow("ai key too short") << "sk-" + run(15) << "sk-" + run(15) << 0;
        QTest::newRow("ai key inside word") << "task-" + run(20) << "task-" + run(20) << 0;
        QTest::newRow("ai key upper case") << "SK-" + run(20) << "SK-" + run(20) << 0;

        // Code-hosting tokens, classic and fine-grained.
        for (const char kind : {'p', 'o', 'u', 's', 'r'}) {
            const QString token = "gh" + QString(QLatin1Char(kind)) + "_" + run(36, '0');
            QTest::addRow("classic token gh%c_", kind) << "(" + token + ")"
                                                       << "(" + R + ")" << 1;
        }
        QTest::newRow("classic unknown type") << "ghx_" + run(36) << "ghx_" + run(36) << 0;
        QTest::newRow("classic too short") << "ghp_" + run(29) << "ghp_" + run(29) << 0;
        QTest::newRow("classic underscore ends") << "ghp_" + run(30) + "_tail" << R + "_tail" << 1;
        QTest::newRow("fine-grained")
            << "github_pat_" + run(22, 'A') + "_" + run(59, 'b') << R << 1;
        QTest::newRow("fine-grained too short")
            << "github_pat_" + run(39) << "github_pat_" + run(39) << 0;

        // The service's own access keys.
        QTest::newRow("service key") << "bqk_" + run(16) << R << 1;
        QTest::newRow("service key with dashes") << "use bqa_" + run(8) + "-" + run(8, '_') + "."
                                                 << "use " + R + "." << 1;
        QTest::newRow("service key upper type") << "bqK_" + run(16) << "bqK_" + run(16) << 0;
        QTest::newRow("service key too short") << "bqk_" + run(15) << "bqk_" + run(15) << 0;

        // Cloud access-key ids: exactly 16 characters, then a word boundary.
        QTest::newRow("cloud long-term") << "id AKIAEXAMPLEEXAMPLE00."
                                         << "id " + R + "." << 1;
        QTest::newRow("cloud temporary") << "ASIAEXAMPLEEXAMPLE00" << R << 1;
        QTest::newRow("cloud letter after") << "AKIAEXAMPLEEXAMPLE00X"
                                            << "AKIAEXAMPLEEXAMPLE00X" << 0;
        QTest::newRow("cloud digit after") << "AKIAEXAMPLEEXAMPLE001"
                                           << "AKIAEXAMPLEEXAMPLE001" << 0;
        QTest::newRow("cloud too short") << "AKIAEXAMPLEEXAMPLE0"
                                         << "AKIAEXAMPLEEXAMPLE0" << 0;
        QTest::newRow("cloud lower case") << "AKIAexampleexample00"
                                          << "AKIAexampleexample00" << 0;

        // Team-chat tokens.
        for (const char kind : {'b', 'a', 'p', 'r', 's'}) {
            const QString token = "xox" + QString(QLatin1Char(kind)) + "-0000-" + run(6);
            QTest::addRow("chat token xox%c-", kind) << token << R << 1;
        }
        QTest::newRow("chat unknown type") << "xoxz-" + run(12) << "xoxz-" + run(12) << 0;
        QTest::newRow("chat too short") << "xoxb-" + run(9) << "xoxb-" + run(9) << 0;

        // JSON Web Tokens.
        const QString jwt = "eyJ" + run(8, 'a') + "." + run(8, 'b') + "." + run(8, 'c');
        QTest::newRow("jwt") << "Bearer " + jwt << "Bearer " + R << 1;
        QTest::newRow("jwt short payload") << "eyJ" + run(8) + "." + run(7) + "." + run(8)
                                           << "eyJ" + run(8) + "." + run(7) + "." + run(8) << 0;
        QTest::newRow("jwt two parts")
            << "eyJ" + run(8) + "." + run(8) << "eyJ" + run(8) + "." + run(8) << 0;

        // Values after a label.
        QTest::newRow("label 40") << "token: " + run(40) << "token: " + R << 1;
        QTest::newRow("label 8") << "token: " + run(8) << "token: " + R << 1;
        QTest::newRow("label 7") << "token: " + run(7) << "token: " + run(7) << 0;
        QTest::newRow("label capitals, blanks kept") << "PASSWORD  =  example-value"
                                                     << "PASSWORD  =  " + R << 1;
        QTest::newRow("label api-key") << "Api-Key:examplevalue"
                                       << "Api-Key:" + R << 1;
        QTest::newRow("label apikey") << "apikey = examplevalue"
                                      << "apikey = " + R << 1;
        QTest::newRow("label api_key") << "API_KEY=examplevalue"
                                       << "API_KEY=" + R << 1;
        QTest::newRow("label passwd") << "passwd: examplevalue"
                                      << "passwd: " + R << 1;
        QTest::newRow("label pwd") << "pwd=examplevalue"
                                   << "pwd=" + R << 1;
        QTest::newRow("label secret") << "client secret: examplevalue"
                                      << "client secret: " + R << 1;
        QTest::newRow("label ends a word") << "mytoken=examplevalue"
                                           << "mytoken=" + R << 1;
        QTest::newRow("value is the whole run") << "password: example_pass/1 (old)"
                                                << "password: " + R + " (old)" << 1;
        QTest::newRow("two labels") << "user=ada password=example1 token=example2 done"
                                    << "user=ada password=" + R + " token=" + R + " done" << 2;
        QTest::newRow("label without value") << "password:"
                                             << "password:" << 0;
        QTest::newRow("label before placeholder") << "secret: " + R << "secret: " + R << 0;

        // Tokens are replaced first; the label pass does not count them again.
        QTest::newRow("service key after label") << "api_key=bqk_" + run(16) << "api_key=" + R << 1;
        QTest::newRow("token after label") << "token: ghp_" + run(36) << "token: " + R << 1;
        QTest::newRow("two tokens")
            << "ghp_" + run(36) + " and xoxb-" + run(12) << R + " and " + R << 2;
        QTest::newRow("card after label") << "password: 4111111111111111"
                                          << "password: " + R << 1;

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
        QTest::newRow("digits 12") << run(12, '0') << run(12, '0') << 0;
        QTest::newRow("digits 13") << run(13, '0') << R << 1;
        QTest::newRow("digits 19") << run(19, '0') << R << 1;
        QTest::newRow("digits 20") << run(20, '0') << run(20, '0') << 0;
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

    void redactsText() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(int, count);
        const Redaction redacted = redact(input);
        QCOMPARE(redacted.text, expected);
        QCOMPARE(redacted.count, count);
        // Redacting again finds nothing new.
        QCOMPARE(redact(redacted.text), (Redaction{expected, 0}));
    }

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

    void privateKeyBlock() {
        const QRectF head(0, 0, 1, 0.1), body(0, 0.1, 1, 0.1), tail(0, 0.2, 1, 0.1);
        const QString encoded = QStringLiteral("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=");
        // The header line is painted over; the encoded lines and the footer stay as they are.
        QCOMPARE(scrub({{"-----BEGIN PRIVATE KEY-----", head},
                        {encoded, body},
                        {"-----END PRIVATE KEY-----", tail}}),
                 (Result{R + "\n" + encoded + "\n-----END PRIVATE KEY-----", {head}, 1}));
    }
};

QTEST_GUILESS_MAIN(TestRewindScrubber)
#include "TestRewindScrubber.moc"
