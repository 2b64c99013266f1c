#include "support/ScrubberCases.h"

#include <QTest>

using namespace razu::test::scrubber;

// Values written after a password-like label, in its plain form and as text recognition
// reads labels and values; prose and code with a label in them stay.
class TestRewindScrubberLabels : public QObject {
    Q_OBJECT
private slots:
    void redactsLabelledValues_data() {
        redactionColumns();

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

        // Labels that are part of a longer name, as environment files, shell profiles,
        // credential files and configuration code write them.
        const QString cloudSecret = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
        QTest::newRow("env cloud secret")
            << "AWS_SECRET_ACCESS_KEY=" + cloudSecret << "AWS_SECRET_ACCESS_KEY=" + R << 1;
        QTest::newRow("export payment key") << "export STRIPE_SECRET_KEY=sk_live_" + run(24, '7')
                                            << "export STRIPE_SECRET_KEY=" + R << 1;
        QTest::newRow("env private key") << "PRIVATE_KEY=0x4c0883a69102937d6231471b5dbb6204fe51"
                                         << "PRIVATE_KEY=" + R << 1;
        QTest::newRow("credentials file")
            << "aws_secret_access_key = " + cloudSecret << "aws_secret_access_key = " + R << 1;
        QTest::newRow("env quoted value") << "DB_PASSWORD='example value 1'"
                                          << "DB_PASSWORD='" + R + "'" << 1;
        QTest::newRow("camel case before") << "clientSecret: examplevalue"
                                           << "clientSecret: " + R << 1;
        QTest::newRow("camel case after") << "const secretKey = \"Zf3D0LXCM3EIMbgJpUNnkRtO\";"
                                          << "const secretKey = \"" + R + "\";" << 1;
        QTest::newRow("dotted setting") << "spring.datasource.password=examplevalue"
                                        << "spring.datasource.password=" + R << 1;
        QTest::newRow("json password") << "  \"password\": \"correct horse battery staple\","
                                       << "  \"password\": \"" + R + "\"," << 1;
        QTest::newRow("json token") << "{\"token\": \"a8f5f167f44f4964e6c998dee827110c\"}"
                                    << "{\"token\": \"" + R + "\"}" << 1;
        QTest::newRow("json api key") << "\"api_key\":\"" + run(32, 'k') + "\""
                                      << "\"api_key\":\"" + R + "\"" << 1;
        QTest::newRow("json short value") << "\"token\": \"abcdefg\""
                                          << "\"token\": \"abcdefg\"" << 0;
        QTest::newRow("json key with a label, a literal of signs")
            << "\"theapikey\": \"{{h}o)p${e]nob(ody[finds>-_$#thisone}}\""
            << "\"theapikey\": \"" + R + "\"" << 1;
        QTest::newRow("make's shell assignment") << "GENERIC_TOKEN ::= \"hunter2hunter2\""
                                                 << "GENERIC_TOKEN ::= \"" + R + "\"" << 1;
        QTest::newRow("appended") << "$myToken .= \"06afok3zdwrprnhh\";"
                                  << "$myToken .= \"" + R + "\";" << 1;
        QTest::newRow("hash rocket") << "\"stripeToken\" => \"Zf3D0LXCM3EIMbgJpUNnkRtO\","
                                     << "\"stripeToken\" => \"" + R + "\"," << 1;
        QTest::newRow("backquoted literal") << "myToken := `Zf3D0LXCM3EIMbgJpUNnkRtOfOueHznB`"
                                            << "myToken := " + R << 1;
        QTest::newRow("json other key") << "\"tokens_used\": 12345678,"
                                        << "\"tokens_used\": 12345678," << 0;
        QTest::newRow("longer word, no label") << "secretary: Margaret Hamilton"
                                               << "secretary: Margaret Hamilton" << 0;
        QTest::newRow("label too far from its value")
            << "token refresh is done once a day: at midnight"
            << "token refresh is done once a day: at midnight" << 0;

        // The same lines as text recognition returns them: underscores read as blanks and
        // long values split at a blank or two.
        QTest::newRow("read: env cloud secret")
            << "AWS SECRET ACCESS KEY=wJalrXUtnFEMI/K7MDENG/bPxRf iCYEXAMPLEKEY"
            << "AWS SECRET ACCESS KEY=" + R << 1;
        QTest::newRow("read: credentials file")
            << "aws secret_access key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"
            << "aws secret_access key = " + R << 1;
        QTest::newRow("read: payment key") << "STRIPE SECRET KEY=sk Live 4eC39HqLyjwDarjtT1zdp7dc"
                                           << "STRIPE SECRET KEY=" + R << 1;
        QTest::newRow("read: private key") << "PRIVATE KEY=0x4c0883a69102937d6231471b5dbb"
                                           << "PRIVATE KEY=" + R << 1;
        QTest::newRow("read: api key")
            << "OPENAI API KEY = sk proj " + run(30, 'Q') << "OPENAI API KEY = " + R << 1;
        QTest::newRow("read: split value, prose after")
            << "password: hunter2hunter2 please change it"
            << "password: " + R + " please change it" << 1;
        QTest::newRow("read: split value, a plain word inside")
            << "SECRET KEY=TxevBUc4vE tnzj uRBWr3bSmtaRk3HWynE4DNFknN"
            << "SECRET KEY=" + R << 1;
        QTest::newRow("read: split value, lone letters among its pieces")
            << "SECRET_KEY=6Nj ZXS4rRDhA2ClvvayOmxqA fw) j Uhj OBbkQxw5"
            << "SECRET_KEY=" + R << 1;
        QTest::newRow("read: split value, prose with a lone word after")
            << "password: hunter2hunter2 is a test I run"
            << "password: " + R + " is a test I run" << 1;
        QTest::newRow("read: split value, a sign inside and after")
            << "SECRET_KEY=8}HXj qVCEEJRy2RQPLRXVGVaiCCHOXHB"
            << "SECRET_KEY=" + R << 1;
        QTest::newRow("read: split value, a colon after")
            << "AWS SECRET ACCESS KEY=mD30r9Rd1sNS13fya5VLD97 LnQVumUASwwQH9woe:"
            << "AWS SECRET ACCESS KEY=" + R << 1;
        QTest::newRow("read: short pieces to the end of the line") << "DB_PASSWORD=Tj Yt 7wdSu6y"
                                                                   << "DB_PASSWORD=" + R << 1;
        QTest::newRow("read: short pieces, the last a word") << "DB_PASSWORD=x2Mtx6L fpr"
                                                             << "DB_PASSWORD=" + R << 1;
        QTest::newRow("read: blanks beside the underscores")
            << "AWS _SECRET ACCESS _KEY=vqCi03gCVBNjkFull pUjyUf+xobKkMpRxc3dZPSaB"
            << "AWS _SECRET ACCESS _KEY=" + R << 1;
        QTest::newRow("read: blank after the underscore, before the equals sign")
            << "SECRET_ KEY =hqFDogGwAeqUSAWNWkNEDWaKEKzUZSYMFdP"
            << "SECRET_ KEY =" + R << 1;
        QTest::newRow("read: a letter of the label misread")
            << "APL_KEY=3YKTIMVrgsSyzqlzexZgtQwRxYPrZz"
            << "APL_KEY=" + R << 1;
        QTest::newRow("read: another letter misread")
            << "AWS_SEGRET_ACCESS_KEY=NZWLOES2N1GGcCEn23J+D0yBEBBWHcr"
            << "AWS_SEGRET_ACCESS_KEY=" + R << 1;
        QTest::newRow("read: equals sign as a hash") << "SECRET KEY#C3XrsfyuKQLG45F4pSh3uVfm"
                                                     << "SECRET KEY#" + R << 1;
        QTest::newRow("read: hyphen before the equals sign") << "DB_PASSWORD-=ioWMeESPSL4"
                                                             << "DB_PASSWORD-=" + R << 1;
        // Read in URW's Nimbus Mono PS and Noto Mono.
        QTest::newRow("read: equals sign as an at sign before it")
            << "AUTH_TOKEN@=3b5b1dd61daa357c1\u00A310222de8\u00A3787b3"
            << "AUTH_TOKEN@=" + R << 1;
        QTest::newRow("read: equals sign as an at sign")
            << "AUTH_TOKEN@1a13b2010f\u00A3933c5905cb90e6fc0d2c3"
            << "AUTH_TOKEN@" + R << 1;
        QTest::newRow("read: equals sign as a hyphen, no blank before it")
            << "AUTH_TOKEN-cf6leeabdedf98653c9ba597be408e7c"
            << "AUTH_TOKEN-" + R << 1;
        QTest::newRow("read: equals sign as a tilde")
            << "AWS_SECRET_ACCESS_KEY~6xOPNENWWYOSn077YcDbnmal16jcD4SfY4HZIC1z"
            << "AWS_SECRET_ACCESS_KEY~" + R << 1;
        QTest::newRow("read: equals sign as a guillemet")
            << "SECRET_KEY\u00ABs jyUfgSSNvGSkLc6ZK6XUhExot YGpuK3c4dK4Wa"
            << "SECRET_KEY\u00AB" + R << 1;
        QTest::newRow("read: equals sign as a star")
            << "STRIPE_API_KEY*Y9VCOhdf17vfg8NJiRBaVFFFTHxTVKD"
            << "STRIPE_API_KEY*" + R << 1;
        QTest::newRow("read: a value's first letters split off")
            << "SECRET_KEY=dj j TUISAXDOY LbRnmopkuufilfIRShmKcpDOS"
            << "SECRET_KEY=" + R << 1;
        QTest::newRow("a name with capitals after a label and a blank")
            << "SECRET_KEY = resolved by XMLHttpRequestFactory"
            << "SECRET_KEY = resolved by XMLHttpRequestFactory" << 0;
        QTest::newRow("read: an l put into the label")
            << "API_LKEY=Jgiqrhh YnAGFN4VVmulyCvenRs2RKuwK"
            << "API_LKEY=" + R << 1;
        QTest::newRow("read: an I put into the label") << "DB_PASSWIORD=wyRNESFTKFW8NV"
                                                       << "DB_PASSWIORD=" + R << 1;
        QTest::newRow("read: the I of API as a dot and a T")
            << "STRIPE_AP. T_KEY=CNgZLQ8qnQ2RXypbOVxYBf1 3u9"
            << "STRIPE_AP. T_KEY=" + R << 1;
        QTest::newRow("a hyphen after a label in capitals, no digit after it")
            << "TOKEN-based login for API_KEY-rotation"
            << "TOKEN-based login for API_KEY-rotation" << 0;
        QTest::newRow("an address after a label in capitals")
            << "mail SECURITY_TOKEN@example.com for a new one"
            << "mail SECURITY_TOKEN@example.com for a new one" << 0;
        QTest::newRow("read: json curly quotes")
            << "\u201Cpassword\u201D: \u201Cyvjsaah-oexsms-yAcC8\u201D,"
            << "\u201Cpassword\u201D: \u201C" + R + "\u201D," << 1;
        QTest::newRow("read: json quote read twice")
            << "\"api_key\": \"\u201CsNNaTUcmm2aVvtWaAW95XrH4\","
            << "\"api_key\": \"\u201C" + R + "\"," << 1;
        QTest::newRow("read: json closing quote as a star, colon as a full stop")
            << "\u201Cclient_secret*. \u201CkY3hdHdRDM9kcrSRSLaAfyBioakoThSc\","
            << "\u201Cclient_secret*. \u201C" + R + "\"," << 1;
        QTest::newRow("read: json closing quote as a trade mark, colon as a semicolon")
            << "\"client_secret\u2122; \"SYweUHVCUTKrVRACCCJFQstqsza4vgcz\","
            << "\"client_secret\u2122; \"" + R + "\"," << 1;

        // Prose and code with a label in it stay.
        QTest::newRow("prose after a label")
            << "Password: at least 12 characters and one digit"
            << "Password: at least 12 characters and one digit" << 0;
        QTest::newRow("prose after a label, an apostrophe in it")
            << "Password: it is everyone's job to rotate it"
            << "Password: it is everyone's job to rotate it" << 0;
        QTest::newRow("prose after a label, numbers in it")
            << "Token: see page 42 of the guide"
            << "Token: see page 42 of the guide" << 0;
        QTest::newRow("prose with a label")
            << "Secret: see the team vault for the staging one"
            << "Secret: see the team vault for the staging one" << 0;
        QTest::newRow("command with a label") << "sudo apt-key adv --recv-keys 0x1234ABCD"
                                              << "sudo apt-key adv --recv-keys 0x1234ABCD" << 0;
        QTest::newRow("code with a label") << "if token.expired(): refresh(token)"
                                           << "if token.expired(): refresh(token)" << 0;

        // A Debian package named with its architecture, as the package tools list and log it,
        // stays; a label's value in its place does not.
        const auto kept = [](const char* name, const QString& line) {
            QTest::newRow(name) << line << line << 0;
        };
        kept("package log, status", "2026-12-17 07:58:49 status half-configured passwd:amd64 "
                                    "1:4.13+dfsg1-1+deb12u2");
        kept("package log, install",
             "2026-12-17 07:58:42 install passwd:amd64 <none> 1:4.13+dfsg1-1+deb12u2");
        kept("package log, configure",
             "2026-12-17 07:58:49 configure passwd:amd64 1:4.13+dfsg1-1+deb12u2 <none>");
        kept("package log, another architecture",
             "2026-12-17 07:58:49 status installed base-passwd:arm64 3.6.1");
        kept("package history", "Upgrade: passwd:amd64 (1:4.13+dfsg1-1+deb12u1, "
                                "1:4.13+dfsg1-1+deb12u2), login:amd64 (1:4.13+dfsg1-1+deb12u1, "
                                "1:4.13+dfsg1-1+deb12u2)");
        kept("package history, automatic", "Install: passwd:amd64 (1:4.13+dfsg1-1+deb12u2, "
                                           "automatic)");
        kept("package tool's progress", "Setting up passwd (1:4.13+dfsg1-1+deb12u2) ...");
        kept("package named alone", "passwd:amd64");
        QTest::newRow("label, a word and a version") << "passwd: amd64 1:4.13+dfsg1-1+deb12u2"
                                                     << "passwd: " + R << 1;
        QTest::newRow("label, a blank") << "passwd: hunter2hunter2"
                                        << "passwd: " + R << 1;
        QTest::newRow("label, no blank") << "password:hunter2hunter2"
                                         << "password:" + R << 1;
        QTest::newRow("label, architecture, a value") << "passwd:amd64 Xk9fQ2mZ7pLw"
                                                      << "passwd:" + R << 1;
        QTest::newRow("label in capitals") << "PASSWD=amd64 1:4.13+dfsg1-1+deb12u2"
                                           << "PASSWD=" + R << 1;

        // Labels as recognition read them.
        QTest::newRow("read: underscore of a label as a comma")
            << "SECRET, KEY =n2ChVNvEtGGd8F|nGgwQtdT6GLGfSTop8r"
            << "SECRET, KEY =" + R << 1;
        QTest::newRow("read: equals sign as a hyphen after a blank")
            << "API_KEY -Zzq3DZAODRVWkmG3seHHTTSWd3NQSL"
            << "API_KEY -" + R << 1;
        QTest::newRow("a flag after a label") << "Password -h for help"
                                              << "Password -h for help" << 0;
        QTest::newRow("read: value split at a double blank")
            << "SECRET_KEY=p01C4NUeH  LYw04f2TngAWyMXS1Cuu2nwY"
            << "SECRET_KEY=" + R << 1;
    }

    void redactsLabelledValues() { checkRedaction(); }

    // Passwords people choose, of the shapes of names, after a label: a label's word with
    // digits, a word and a year, "user:password". Each is hidden.
    void hidesPasswordsShapedLikeNames_data() {
        hiddenColumns();
        QTest::newRow("label word and digits, JSON") << "\"password\": \"Secret123\""
                                                     << "Secret123";
        QTest::newRow("the label itself and digits") << "\"password\": \"password123\""
                                                     << "password123";
        QTest::newRow("PHP array") << "'passwd' => 'Token2024',"
                                   << "Token2024";
        QTest::newRow("user and password quoted") << "\"password\": \"admin:admin\""
                                                  << "admin:admin";
        QTest::newRow(".env, word and year") << "SECRET_KEY=Summer2024"
                                             << "Summer2024";
        QTest::newRow("shell export") << "export SECRET_KEY=Monkey99"
                                      << "Monkey99";
        QTest::newRow(".env, words") << "JWT_SECRET_KEY=supersecretjwt"
                                     << "supersecretjwt";
        QTest::newRow("YAML") << "secret_key: Welcome123"
                              << "Welcome123";
        QTest::newRow("quoted under a longer name") << "app.secret_key = 'Summer2024'"
                                                    << "Summer2024";
        QTest::newRow("JSON under a longer name") << "\"SECRET_KEY\": \"Summer2024\""
                                                  << "Summer2024";
    }

    void hidesPasswordsShapedLikeNames() { checkHidden(); }
};

QTEST_GUILESS_MAIN(TestRewindScrubberLabels)
#include "TestRewindScrubberLabels.moc"
