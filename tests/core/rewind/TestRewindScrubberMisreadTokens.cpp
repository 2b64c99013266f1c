#include "support/ScrubberCases.h"

#include <QTest>

using namespace razu::test::scrubber;

// The token formats as text recognition reads them, and words after a token's prefix that
// are none.
class TestRewindScrubberMisreadTokens : public QObject {
    Q_OBJECT
private slots:
    void redactsMisreadTokens_data() {
        redactionColumns();

        // Tokens as text recognition read them in real terminals: blanks inside, blanks
        // around hyphens and dots, a dot read twice, underscores as blanks, a zero as "@", a
        // sign for a letter, the prefix misread. What follows them stays.
        QTest::newRow("read: classic token split, a zero as @, the host after it")
            << "$ git remote set-url origin https: //ghp_J3RwBeKWvBiSr sWwv Jkww7Fnn "
               "LnhggLFz0CU@github.com/ada/billing.git"
            << "$ git remote set-url origin https: //" + R + "@github.com/ada/billing.git" << 1;
        QTest::newRow("read: classic token split, prose after it")
            << "ghp_J3RwBeKWvBiSr sWwv Jkww7FnnLnhggLFz0CU is expired" << R + " is expired" << 1;
        QTest::newRow("read: fine-grained token, blanks for underscores")
            << "GH PAT=github pat IfFoBs4DgOyhmmxXOct6MSR_JDOScSwKqUHJcCUMxNkCJgqkkUDsKwv "
               "fPOqtmVdX7LM78yyLxUyHclcwdstG"
            << "GH PAT=" + R << 1;
        QTest::newRow("read: fine-grained token, plain pieces inside")
            << "GH_PAT=github_pat_QhwaPGYSOVAPmIwXyCW586_YsTkaNfX3FVr7FZ41HLpJOyL Lzyaj "
               "66Dy1SVDyr Id5qsHyt q6P2TBEqunyp"
            << "GH_PAT=" + R << 1;
        QTest::newRow("read: ai key, a blank before the hyphen, a zero as @")
            << "$ export OPENAI=sk-proj -@dkGilEwo3wqpaGCg4b6SkHMdjLcS8vfZMbfLOVI"
            << "$ export OPENAI=" + R << 1;
        QTest::newRow("read: ai key, a letter as a dot")
            << "$ export OPENAT=sk-proj- lyc10p5.JQxf8xcRwOQOh LivIBDDND718CIDmhYJ0"
            << "$ export OPENAT=" + R << 1;
        QTest::newRow("read: chat token, blanks around the hyphens")
            << "SLACK_BOT=xoxb-29402056485 - 859110614796 -LvAaFwzxT15CjNO1SdzEcAXv"
            << "SLACK_BOT=" + R << 1;
        // Each half of its random part alone would pass for a name.
        QTest::newRow("read: chat token, a blank inside its random part")
            << "SLACK_BOT=xoxb-72313916246-637543414395 - QbEOPKRhn5 LvikuzJnoPCSqz"
            << "SLACK_BOT=" + R << 1;
        QTest::newRow("read: web token, blanks around a dot and a hyphen")
            << "Authorization: Bearer eyJhbGci0iJIUZI1NiJ9.eyJw5IsVgYUSfXsO3rh2cau. yAagS6hx "
               "-XUtxXeIpeO2k26K5ZXGTNAWgFo_EKkf5uq"
            << "Authorization: Bearer " + R << 1;
        QTest::newRow("read: web token, a dot read twice, short pieces")
            << "Bearer eyJhbGci0iJIUZI1NiJ9.eyJTja4p0H-42A00XFqtODH.. Pn81mxb-70 Lr "
               "IQXR2H4ETHBE3SIPWoDyBV"
            << "Bearer " + R << 1;
        QTest::newRow("read: web token, a comma after a dot")
            << "Bearer eyJhbGci0iJIUZI1NiJ9.eyJuwn7EgvSQRN7HWEISSDH., zh8bgICPT3mRVZPLCUG4ULot "
               "IRjwS8ezEGT3FxXSIObc"
            << "Bearer " + R << 1;
        QTest::newRow("read: web token, a dot read as a comma, blanks in its parts")
            << "Authorization: Bearer eyJhbGci0iJIUZI1NiJ9. eyJnuL cRONUHHVLnC6VKBpN , 86WtQmd - "
               "ymvq0ISWOs2deQLZjetrAlwgJpGVn1Inptv"
            << "Authorization: Bearer " + R << 1;
        QTest::newRow("read: web token, a part ending in a hyphen")
            << "Bearer eyJhbGci0iJIUZI41NiJ9. eyJeOgkQ85cOW6fRHAEQV2- . HMYBhXx7X_2q-T5F9dX "
               "L4hKhCHwb9UcNDPPGGef qdCT"
            << "Bearer " + R << 1;
        QTest::newRow("read: classic token, a letter as an ampersand")
            << "https://ghp_g&8zZd5j1UWphMzzuOWFIf8qUgSPh1IH36t l@github.com/ada/billing.git"
            << "https://" + R + "@github.com/ada/billing.git" << 1;
        QTest::newRow("read: fine-grained token, a blank inside the prefix")
            << "GH_PAT=gi thub_pat_F6G4Wj ok3mag6QIwqYyy LT_g7b9D7VajdQ3KOOSNO7or "
               "6ThwonPZIHUhEWEKCAOyBSUr aj XfY7vgEm71W7"
            << "GH_PAT=" + R << 1;
        QTest::newRow("read: cloud key id, the prefix misread")
            << "aws_access_key_id = AKTAHRZPVM40AQMP4Q0G"
            << "aws_access_key_id = " + R << 1;
        QTest::newRow("read: web token, a letter of the signature as a dot")
            << "Bearer eyJhbGci0iJIUZI1NiJ9.eyJCd30heI9H8g9xLVF5dZ0 . 1xD1H1CJTyogj "
               "zmMFseBJu2BgfTO.IGUNer 1UQLnqcbe"
            << "Bearer " + R << 1;
        QTest::newRow("read: web token, a letter of the payload as a dot")
            << "Authorization: Bearer eyJhbGci0iJIUZI1NiJ9.eyJcUH5S.J20huYK2yVxzzDs . F} "
               "fWLMOURFKUNK1TiZxwsPq@NscOTISFd2empPROmgg"
            << "Authorization: Bearer " + R << 1;
        QTest::newRow("read: service key, a slash and a brace for letters")
            << "$ brisquel login --key bqk_IOZCikngTuiHkm/VDm}7NnkZBuWB"
            << "$ brisquel login --key " + R << 1;
        QTest::newRow("read: service key, the prefix misread, no underscore")
            << "$ brisquel login --key bak wrTP9HNE@V8yjqZAv21z0Qzr1526"
            << "$ brisquel login --key " + R << 1;
        QTest::newRow("read: cloud key id, a sign for a letter")
            << "aws access key id = AKIAP4)7HIXEEKRSGBOD"
            << "aws access key id = " + R << 1;
        QTest::newRow("read: cloud key id, a capital as its small letter")
            << "AKIAMX4ZTPNLY3LCTD4x" << R << 1;
        // Read in the font families Debian ships (URW's Nimbus Mono PS, Liberation Mono bold).
        QTest::newRow("read: ai key, a dash after the hyphen")
            << "$ export OPENAI=sk-proj-\u2014wWr6HTOWOkPWxW9OwEGGuCVIpXsUKTA4GbIksrA6"
            << "$ export OPENAI=" + R << 1;
        QTest::newRow("read: chat token, a tilde before the hyphen")
            << "SLACK_BOT=xoxb~-47321114035-804423231193-vqy3soUuhJPXgXerpTYNn9ax"
            << "SLACK_BOT=" + R << 1;
        QTest::newRow("read: chat token, the o of the prefix read twice")
            << "SLACK_BOT=xo0xb - 86055757777 - 112384947445 -dKv81UTMMUHRb1t LLr35VBu3"
            << "SLACK_BOT=" + R << 1;
        QTest::newRow("read: cloud key id, a T after the I of the prefix")
            << "aws_access_key id = AKITAMSVMZZHRWAYEM6NK"
            << "aws_access_key id = " + R << 1;
        QTest::newRow("read: cloud key id, the prefix misread, capitals alone")
            << "aws_access_key_id = AKTAKKXHBMMDMLCSXRNA"
            << "aws_access_key_id = " + R << 1;
        QTest::newRow("a cloud prefix before words") << "AKIA KEYS ARE THE IDS WE ROTATE"
                                                     << "AKIA KEYS ARE THE IDS WE ROTATE" << 0;
        QTest::newRow("a prefix before words") << "sk-learn-contrib extras and more"
                                               << "sk-learn-contrib extras and more" << 0;
        QTest::newRow("a prefix and a dash before words")
            << "sk \u2014 learn-contrib extras and more"
            << "sk \u2014 learn-contrib extras and more" << 0;
        QTest::newRow("a prefix before a long word") << "bag Unbelievablylongwordhere now"
                                                     << "bag Unbelievablylongwordhere now" << 0;
        QTest::newRow("a prefix before names of code")
            << "sk-proj DataFrame groupBy toString getElementById"
            << "sk-proj DataFrame groupBy toString getElementById" << 0;
    }

    void redactsMisreadTokens() { checkRedaction(); }
};

QTEST_GUILESS_MAIN(TestRewindScrubberMisreadTokens)
#include "TestRewindScrubberMisreadTokens.moc"
