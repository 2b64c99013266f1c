#include "core/rewind/RewindScrubber.h"
#include "support/ScrubberCases.h"

#include <QTest>

#include <algorithm>

using namespace razu;
using namespace razu::RewindScrubber;
using namespace razu::test::scrubber;

// Private key blocks across the lines of a frame: which lines are replaced whole, and the
// one box each block is painted over with; encoded lines without a private key's boundary
// line stay.
class TestRewindScrubberKeyBlocks : public QObject {
    Q_OBJECT
private slots:
    void privateKeyBlock_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<QRectF>>("boxes");
        // Which lines are replaced whole.
        QTest::addColumn<QList<bool>>("redacted");
        // How many blocks there are: each is painted over as one box.
        QTest::addColumn<int>("blocks");
        // Where lines of a block stand that recognition did not return: painted over too.
        QTest::addColumn<QList<QRectF>>("unread");

        const QStringList body{
            "MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gun",
            "VTLw7onLRnrq0/IzW7yWR7QkrmBL7jTKEn5u+qKhbwKfBstIs+bMY2Zkp18gnTxK",
            "Xa9bkEDSKczZ7Yv4OIqLr1s6ZyXfLO9rJI0JvrqKaOumbXxNcVtcUCZpUBg1gMK4",
            "LxoS2tFczGkPLPgizskuemMghRniWaoLcyehkd3qq/GElvW==",
        };
        // The same body as text recognition reads it: blanks inside, letters mistaken.
        const QStringList read{
            "MIIEowIBAAKCAQEAu1SU1L fVLPHCoZMxH2M04 1 gOEePzNmOtRgeLezv6f fAtOgun",
            "VTLw7onLRnrg0/1zW7yWR7QkrmBL7 j TKEn5u+qKhbwkfBstIs+bMY2Zkp18gnTxK",
            "Xa9bkEDSKczZ7Yv40IqgLr1s6ZyXfLO9rjJIOJvrqkaOumbXxNcVt cCUCZpUBg 1gMK4",
        };
        // A terminal's lines, one under the other, each 0.02 high.
        const auto stacked = [](qsizetype n) {
            QList<QRectF> boxes;
            for (qsizetype i = 0; i < n; ++i)
                boxes.append(QRectF(0.05, 0.1 + 0.025 * double(i), 0.6, 0.02));
            return boxes;
        };
        const auto rows = [](std::initializer_list<QStringList> parts) {
            QStringList all;
            for (const QStringList& part : parts)
                all += part;
            return all;
        };

        QTest::newRow("pem block")
            << rows({{"$ cat deploy.pem", "-----BEGIN RSA PRIVATE KEY-----"},
                     body,
                     {"-----END RSA PRIVATE KEY-----", "$ ls"}})
            << stacked(8) << QList<bool>{false, true, true, true, true, true, true, false} << 1
            << QList<QRectF>{};
        QTest::newRow("encrypted pem with fields")
            << QStringList{"-----BEGIN RSA PRIVATE KEY-----",
                           "Proc-Type: 4,ENCRYPTED",
                           "DEK-Info: AES-128-CBC,5E1B2C4D6F8A9B0C1D2E3F4A5B6C7D8E",
                           "",
                           body[0],
                           "-----END RSA PRIVATE KEY-----",
                           "Saved."}
            << stacked(7) << QList<bool>{true, true, true, true, true, true, false} << 1
            << QList<QRectF>{};
        QTest::newRow("pgp block with checksum")
            << QStringList{"-----BEGIN PGP PRIVATE KEY BLOCK-----",
                           "",
                           body[0],
                           body[1],
                           "=kQ3R",
                           "-----END PGP PRIVATE KEY BLOCK-----",
                           "gpg: done"}
            << stacked(7) << QList<bool>{true, true, true, true, true, true, false} << 1
            << QList<QRectF>{};
        QTest::newRow("body as read, only the END line read")
            << rows({{"$ cat id_rsa"}, read, {"-----END RSA PRIVATE KEY-----", "$ ls -l"}})
            << stacked(6) << QList<bool>{false, true, true, true, true, false} << 1
            << QList<QRectF>{};
        QTest::newRow("boundaries without hyphens")
            << rows({{"BEGIN OPENSSH PRIVATE KEY"}, read, {"END OPENSSH PRIVATE KEY", "done"}})
            << stacked(6) << QList<bool>{true, true, true, true, true, false} << 1
            << QList<QRectF>{};
        QTest::newRow("cut off at the bottom")
            << rows({{"Notes", "-----BEGIN PRIVATE KEY-----"},
                     body.mid(0, 2),
                     {"Meeting at noon, see you there."}})
            << stacked(5) << QList<bool>{false, true, true, true, false} << 1 << QList<QRectF>{};
        QTest::newRow("cut off at the top")
            << rows({{"Notes"}, body.mid(2), {"-----END PRIVATE KEY-----", "Meeting at noon."}})
            << stacked(5) << QList<bool>{false, true, true, true, false} << 1 << QList<QRectF>{};

        // A terminal's rows with the widths of their text, 0.008 a character: recognition
        // returned the boundary lines of a block and none, or only some, of its body lines.
        const auto row = [](int r, qsizetype characters, double left = 0.05) {
            return QRectF(left, 0.1 + 0.025 * r, 0.008 * double(characters), 0.02);
        };
        const auto bodyRows = [&](int first, int last) {
            QList<QRectF> rows;
            for (int r = first; r <= last; ++r)
                rows.append(row(r, 64));
            return rows;
        };
        const QString begin = "-----BEGIN RSA PRIVATE KEY-----";
        const QString end = "-----END RSA PRIVATE KEY-----";
        QTest::newRow("BEGIN and END read, no body line")
            << QStringList{"$ cat id_rsa", begin, end, "$ ls"}
            << QList<QRectF>{row(0, 12), row(1, 31), row(7, 29), row(8, 4)}
            << QList<bool>{false, true, true, false} << 1 << bodyRows(2, 6);
        QTest::newRow("BEGIN, END and one body line read, another column beside")
            << QStringList{"$ cat id_rsa", begin, "Inbox (3)", body[2], "Drafts", end, "$ ls"}
            << QList<QRectF>{row(0, 12),     row(1, 31), row(2, 9, 0.6), row(4, 64),
                             row(5, 6, 0.6), row(7, 29), row(8, 4)}
            << QList<bool>{false, true, false, true, false, true, false} << 1 << bodyRows(2, 6);
        QTest::newRow("BEGIN and END read, a body line read without its first characters")
            << QStringList{"$ cat id_rsa", begin, body[1].mid(3), end, "$ ls"}
            << QList<QRectF>{row(0, 12), row(1, 31), row(3, 61, 0.05 + 3 * 0.008), row(7, 29),
                             row(8, 4)}
            << QList<bool>{false, true, true, true, false} << 1 << bodyRows(2, 6);
        // Recognition dropped the hyphens before BEGIN or END: the line's box starts five
        // characters into the column.
        const QString openBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
        const QString openEnd = "-----END OPENSSH PRIVATE KEY-----";
        QTest::newRow("BEGIN read without its hyphens, no body line read")
            << QStringList{"$ cat id_ed25519", openBegin.mid(5), openEnd, "$ ls"}
            << QList<QRectF>{row(0, 16), row(1, 30, 0.05 + 5 * 0.008), row(7, 33), row(8, 4)}
            << QList<bool>{false, true, true, false} << 1 << bodyRows(2, 6);
        QTest::newRow("BEGIN and END read without their hyphens, body lines read")
            << QStringList{"$ cat id_ed25519",
                           openBegin.mid(5),
                           body[0],
                           body[1],
                           openEnd.mid(5),
                           "$ ls"}
            << QList<QRectF>{row(0, 16), row(1, 30, 0.05 + 5 * 0.008), row(2, 64),
                             row(3, 64), row(4, 28, 0.05 + 5 * 0.008), row(5, 4)}
            << QList<bool>{false, true, true, true, true, false} << 1 << QList<QRectF>{};
        QTest::newRow("only the END line read, without its hyphens")
            << QStringList{"$ cat id_ed25519", body[0], body[1], body[3], openEnd.mid(5), "$ ls"}
            << QList<QRectF>{row(0, 16),
                             row(1, 64),
                             row(2, 64),
                             row(3, 49),
                             row(4, 28, 0.05 + 5 * 0.008),
                             row(5, 4)}
            << QList<bool>{false, true, true, true, true, false} << 1 << QList<QRectF>{};
        // A key in a terminal at 10 points as recognition reads it: signs for the hyphens, a
        // few letters read after the END line, whose box starts four characters into the
        // column, and a short last line without a digit.
        QTest::newRow("key at 10 points: END beside its column, short line without a digit")
            << QStringList{"ada@build:~/.ssh$ cat id_ed25519",
                           "~-+--BEGIN OPENSSH PRIVATE KEY-----",
                           "b3B LbnNzaCirZXktdj EAAAAABGS vbmUAAAAE bmSuZQAAAAAAAAABAAAAMWAAAAL "
                           "2C2gtZW",
                           "QyNTUXxOQAAACB2+UQ Lmudknc+MgRA8 LVEsgoYf jKGYYqSCUORjnVnyAQAAAJD105J"
                           "15d0S",
                           "ZQAAAAtZC2gtZWQyNTUXOQAAACB2+UQ LmuOknc+MqRA8 LVEsgoYfjKGYYqSCUORjnv"
                           "nyAQ",
                           "\u2018AAAEDax4unizBmkk3peDET/vBXs8T J8mr 3Bxt 1oaQUI32BuHDSRCWa46Sdz4"
                           "ypEDYVUSYC",
                           "hh+MoZhi pI JShGOdWf IBAAAACWFKYUBidWLSZAECAWQ=",
                           "~=-+-END OPENSSH PRIVATE KEY----~ SO - oe",
                           "ada@build:~/.ssh$ psql postgres://billing"}
            << QList<QRectF>{row(0, 32), row(1, 35), row(2, 70), row(3, 70),
                             row(4, 70), row(5, 70), row(6, 44), row(7, 60, 0.05 + 4 * 0.008),
                             row(8, 41)}
            << QList<bool>{false, true, true, true, true, true, true, true, false} << 1
            << QList<QRectF>{};
        QTest::newRow("boundary letters misread")
            << rows({{"$ cat id_rsa", "-----BEG1N RSA PRTVATE KEY-----"},
                     read,
                     {"-----END RSA PRIVATF KEY-----", "$ ls"}})
            << QList<QRectF>{row(0, 12), row(1, 31), row(2, 64), row(3, 64),
                             row(4, 64), row(5, 29), row(6, 4)}
            << QList<bool>{false, true, true, true, true, true, false} << 1 << QList<QRectF>{};
        QTest::newRow("BEGIN line split in two")
            << QStringList{"$ cat id_ed25519",
                           "-----BEGIN OPENSSH",
                           "PRIVATE KEY-----",
                           body[0],
                           body[1],
                           body[3],
                           "$ ls"}
            << QList<QRectF>{row(0, 16), row(1, 18), row(1, 16, 0.05 + 19 * 0.008),
                             row(2, 64), row(3, 64), row(4, 49),
                             row(5, 4)}
            << QList<bool>{false, true, true, true, true, true, false} << 1 << QList<QRectF>{};
        QTest::newRow("neither BEGIN nor END read, the hyphens as signs")
            << QStringList{"$ cat id_ed25519",
                           "~~-~ OPENSSH PRIVATE KEY-----",
                           read[0],
                           read[1],
                           read[2],
                           body[3],
                           "$ ls"}
            << QList<QRectF>{row(0, 16), row(1, 29, 0.05 + 6 * 0.008),
                             row(2, 64), row(3, 64),
                             row(4, 64), row(5, 49),
                             row(6, 4)}
            << QList<bool>{false, true, true, true, true, true, false} << 1 << QList<QRectF>{};
        QTest::newRow("a line about a private key above base64 output")
            << QStringList{"Private key", body[0], body[1], body[2], body[3]}
            << QList<QRectF>{row(0, 11), row(1, 64), row(2, 64), row(3, 64), row(4, 49)}
            << QList<bool>(5, false) << 0 << QList<QRectF>{};
        QTest::newRow("code naming a private key under a long line of code")
            << QStringList{"from cryptography.hazmat.primitives.serialization import (",
                           "load_der_private_key,)", "--private-key=FILE"}
            << QList<QRectF>{row(0, 57), row(1, 22), row(2, 18)} << QList<bool>(3, false) << 0
            << QList<QRectF>{};
        QTest::newRow("two blocks one under the other, no body line read")
            << QStringList{begin, end, "$ cat second.pem", begin, end}
            << QList<QRectF>{row(0, 31), row(6, 29), row(7, 16), row(8, 31), row(14, 29)}
            << QList<bool>{true, true, false, true, true} << 2 << bodyRows(1, 5) + bodyRows(9, 13);

        // A sidebar line that sorts between the body lines stays; the body is still found.
        QList<QRectF> mixed = stacked(4);
        mixed.insert(2, QRectF(0.7, 0.1 + 0.025 + 0.001, 0.2, 0.02));
        QTest::newRow("another column between the lines")
            << QStringList{"-----BEGIN RSA PRIVATE KEY-----", body[0], "Inbox (3)", body[1],
                           body[2]}
            << mixed << QList<bool>{true, true, false, true, true} << 1 << QList<QRectF>{};

        // Recognition reads a character of a body line as a sign now and then.
        QStringList misread = body.mid(0, 3);
        misread[0][21] = QChar(0x00A5); // ¥
        misread[1][30] = QChar(0x00A3); // £
        misread[2][12] = u'(';
        QTest::newRow("a sign misread in each body line, only the BEGIN line read")
            << rows({{"$ cat id_rsa", "-----BEGIN RSA PRIVATE KEY-----"}, misread, {"$ ls"}})
            << stacked(6) << QList<bool>{false, true, true, true, true, false} << 1
            << QList<QRectF>{};
        QTest::newRow("only the END line read")
            << rows({{"Notes"},
                     misread.mid(0, 1),
                     body.mid(3),
                     {"-----END RSA PRIVATE KEY-----", "$ ls"}})
            << stacked(5) << QList<bool>{false, true, true, true, false} << 1 << QList<QRectF>{};

        // Another column whose lines reading order puts between the lines of the block.
        {
            const QStringList block{"-----BEGIN PGP PRIVATE KEY BLOCK-----", body[0], body[1],
                                    "=kQ3R", "-----END PGP PRIVATE KEY BLOCK-----"};
            const QStringList json{"{", "\"user\": \"ada\",", "\"tokens_used\": 12345678,",
                                   "\"timeout\": 30", "}"};
            QStringList texts;
            QList<QRectF> boxes;
            QList<bool> redacted;
            for (qsizetype i = 0; i < block.size(); ++i) {
                texts << block[i] << json[i];
                boxes << QRectF(0.55, 0.1 + 0.025 * double(i), 0.4, 0.02)
                      << QRectF(0.05, 0.101 + 0.025 * double(i), 0.2, 0.02);
                redacted << true << false;
            }
            QTest::newRow("a key block beside another column")
                << texts << boxes << redacted << 1 << QList<QRectF>{};
        }
        const QString commit = "3f2a9c41d6e0b57a8e9f01c2d3b4a5968778695a";
        QTest::newRow("commit hash after a key block")
            << QStringList{"-----BEGIN PGP PRIVATE KEY BLOCK-----",
                           body[0],
                           body[1],
                           "=kQ3R",
                           "-----END PGP PRIVATE KEY BLOCK-----",
                           "$ git rev-parse HEAD",
                           commit}
            << stacked(7) << QList<bool>{true, true, true, true, true, false, false} << 1
            << QList<QRectF>{};
        QTest::newRow("END not read, a commit hash with a misread capital right after")
            << QStringList{"-----BEGIN PGP PRIVATE KEY BLOCK-----",
                           body[0],
                           body[1],
                           "=kQ3R",
                           "3f2a9c41d6e0b57a8e9f01c2d3b4a59687786S5a",
                           "Key exported."}
            << stacked(6) << QList<bool>{true, true, true, true, false, false} << 1
            << QList<QRectF>{};

        // Encoded lines that are no private key: without a private key's boundary line, they
        // stay, however many there are.
        QTest::newRow("encoded lines without a boundary line")
            << rows({{"$ cat deploy.pem"}, body, {"$ ls"}}) << stacked(6)
            << QList<bool>{false, false, false, false, false, false} << 0 << QList<QRectF>{};
        QTest::newRow("encoded lines as read, without a boundary line")
            << rows({{"$ cat id_rsa"}, misread, {"$ ls"}}) << stacked(5)
            << QList<bool>{false, false, false, false, false} << 0 << QList<QRectF>{};
        const QStringList certificate{
            "MIIFazCCA1OgAwIBAgIRAIIQz7DSQONZRGPgu2OCiwAwDQYJKoZIhvcNAQELBQAw",
            "TzELMAkGA1UEBhMCVVMxKTAnBgNVBAoTIEludGVybmV0IFNlY3VyaXR5IFJlc2Vh",
            "cmNoIEdyb3VwMRUwEwYDVQQDEwxJU1JHIFJvb3QgWDEwHhcNMTUwNjA0MTEwNDM4",
            "emyPxgcYxn/eR44/KJ4EBs+lVDR3veyJm+kXQ99b21/+jh5Xos1AnX5iItreGCc="};
        QTest::newRow("certificate")
            << rows({{"$ cat /etc/ssl/certs/ISRG_Root_X1.pem", "-----BEGIN CERTIFICATE-----"},
                     certificate,
                     {"-----END CERTIFICATE-----"}})
            << stacked(7) << QList<bool>(7, false) << 0 << QList<QRectF>{};
        QTest::newRow("public key")
            << rows({{"-----BEGIN PUBLIC KEY-----"},
                     {"MIICIjANBgkqhkiG9w0BAQEFAAOCAg8AMIICCgKCAgEAregkc/QUN/ObnitXKByH",
                      "vty33ziQjG485legePd1wqL+9Wpu9gBPKNveaIZsRJO2sWP9FBJrvx/S6jGbIX7R",
                      "Mzy6SPXded+zuP8S8SGaS8GKhnFpSmZmbI9+PHC/rSkiBvPkwOaAruJLj7eZfpQD"},
                     {"-----END PUBLIC KEY-----"}})
            << stacked(5) << QList<bool>(5, false) << 0 << QList<QRectF>{};
        QTest::newRow("PGP public key block")
            << QStringList{"-----BEGIN PGP PUBLIC KEY BLOCK-----",
                           "",
                           "mDMEY865UxYJKwYBBAHaRw8BAQdAd7Z0srwuhlB6JKFkcf4HU4SSS/xcRfwEQWzr",
                           "crf6AEq0SURlYmlhbiBTdGFibGUgUmVsZWFzZSBLZXkgKDEyL2Jvb2t3b3JtKSA8",
                           "WoG/4oBsAQCEN8Z00DXagPHbwrvsY2t9BCsT+PgnSn9biobwX7bDDg==",
                           "=5NZE",
                           "-----END PGP PUBLIC KEY BLOCK-----"}
            << stacked(7) << QList<bool>(7, false) << 0 << QList<QRectF>{};
        QTest::newRow("base64 output")
            << QStringList{"$ base64 /usr/bin/ls | head -3",
                           "f0VMRgIBAQAAAAAAAAAAAAMAPgABAAAA0GEAAAAAAABAAAAAAAAAAHBHAgAAAAAAAAAAAEA"
                           "AOAAN",
                           "AEAAHwAeAAYAAAAEAAAAQAAAAAAAAABAAAAAAAAAAEAAAAAAAAAA2AIAAAAAAADYAgAAAAA"
                           "AAAgA",
                           "AAAAAAAAAwAAAAQAAAAYAwAAAAAAABgDAAAAAAAAGAMAAAAAAAAcAAAAAAAAABwAAAAAAAA"
                           "AAQAA"}
            << stacked(4) << QList<bool>(4, false) << 0 << QList<QRectF>{};
        QTest::newRow("a certificate after a private key")
            << rows({{"-----BEGIN PRIVATE KEY-----"},
                     body.mid(0, 2),
                     {"-----END PRIVATE KEY-----", "-----BEGIN CERTIFICATE-----"},
                     certificate.mid(0, 2),
                     {"-----END CERTIFICATE-----"}})
            << stacked(8) << QList<bool>{true, true, true, true, false, false, false, false} << 1
            << QList<QRectF>{};

        // Lines that are not key material.
        QTest::newRow("one encoded line alone")
            << QStringList{"sha256:", body[0], "verified"} << stacked(3)
            << QList<bool>{false, false, false} << 0 << QList<QRectF>{};
        QTest::newRow("commit hashes")
            << QStringList{"3f2a9c41d6e0b57a8e9f01c2d3b4a5968778695a",
                           "9be1c0d2e3f4a5b6c7d8e9f00112233445566778"}
            << stacked(2) << QList<bool>{false, false} << 0 << QList<QRectF>{};
        QTest::newRow("encoded lines far apart")
            << QStringList{body[0], body[1]}
            << QList<QRectF>{QRectF(0.05, 0.1, 0.6, 0.02), QRectF(0.05, 0.5, 0.6, 0.02)}
            << QList<bool>{false, false} << 0 << QList<QRectF>{};
        QTest::newRow("prose") << QStringList{"Deploy finished in 42 seconds",
                                              "Please rotate the keys after the release."}
                               << stacked(2) << QList<bool>{false, false} << 0 << QList<QRectF>{};
    }

    void privateKeyBlock() {
        QFETCH(QStringList, texts);
        QFETCH(QList<QRectF>, boxes);
        QFETCH(QList<bool>, redacted);
        QFETCH(int, blocks);
        QFETCH(QList<QRectF>, unread);
        QList<Line> lines;
        for (qsizetype i = 0; i < texts.size(); ++i)
            lines.append({texts[i], boxes[i]});

        QStringList expectedTexts;
        for (qsizetype i = 0; i < texts.size(); ++i)
            expectedTexts.append(redacted[i] ? R : texts[i]);
        const Result result = scrub(lines);
        QCOMPARE(result.text.split(u'\n'), expectedTexts);
        QCOMPARE(result.count, int(redacted.count(true)));
        QCOMPARE(result.boxes.size(), blocks);
        // The block's lines, read or not, are under its box; the other lines are clear of it.
        const auto covered = [&](const QRectF& r) {
            return std::any_of(result.boxes.cbegin(), result.boxes.cend(),
                               [&](const QRectF& box) { return box.contains(r); });
        };
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (redacted[i]) {
                QVERIFY2(covered(boxes[i]), qPrintable(texts[i]));
                continue;
            }
            for (const QRectF& box : result.boxes)
                QVERIFY2(!box.intersects(boxes[i]), qPrintable(texts[i]));
        }
        for (const QRectF& r : unread)
            QVERIFY(covered(r));
    }
};

QTEST_GUILESS_MAIN(TestRewindScrubberKeyBlocks)
#include "TestRewindScrubberKeyBlocks.moc"
