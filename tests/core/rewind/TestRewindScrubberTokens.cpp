#include "support/ScrubberCases.h"

#include <QTest>

using namespace razu::test::scrubber;

// The token formats as they are written: a private key block's opening line and the keys and
// tokens of the providers whose formats are published.
class TestRewindScrubberTokens : public QObject {
    Q_OBJECT
private slots:
    void redactsTokenFormats_data() {
        redactionColumns();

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
        QTest::newRow("pgp private key") << "-----BEGIN PGP PRIVATE KEY BLOCK-----" << R << 1;
        QTest::newRow("pgp public key") << "-----BEGIN PGP PUBLIC KEY BLOCK-----"
                                        << "-----BEGIN PGP PUBLIC KEY BLOCK-----" << 0;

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
    }

    void redactsTokenFormats() { checkRedaction(); }
};

QTEST_GUILESS_MAIN(TestRewindScrubberTokens)
#include "TestRewindScrubberTokens.moc"
