#include "core/rewind/RewindScrubber.h"

#include <QTest>

#include <algorithm>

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

        // Credentials in a URL's user information; the user and host stay readable.
        QTest::newRow("url database")
            << "DATABASE_URL=postgres://admin:S3cretPassw0rd@db.internal:5432/app"
            << "DATABASE_URL=postgres://admin:" + R + "@db.internal:5432/app" << 1;
        QTest::newRow("url clone")
            << "git clone https://oauth2:" + run(20, 'g') + "@git.example.com/team/app.git"
            << "git clone https://oauth2:" + R + "@git.example.com/team/app.git" << 1;
        QTest::newRow("url password only") << "redis://:examplepass@cache:6379/0"
                                           << "redis://:" + R + "@cache:6379/0" << 1;
        QTest::newRow("url short password") << "amqp://guest:guest@localhost:5672"
                                            << "amqp://guest:" + R + "@localhost:5672" << 1;
        QTest::newRow("read: url split password") << "postgres://admin:S3cret Passw0rd@db"
                                                  << "postgres://admin:" + R + "@db" << 1;
        QTest::newRow("read: url blank after scheme")
            << "DATABASE URL=postgres: //admin:S3cretPasswOrd@db. internal :5432/app"
            << "DATABASE URL=postgres: //admin:" + R + "@db. internal :5432/app" << 1;
        QTest::newRow("read: url blanks round the colons")
            << "DATABASE URL=postgres : //admin: 9PUBagJ4wVSv@db. internal :5432/app"
            << "DATABASE URL=postgres : //admin: " + R + "@db. internal :5432/app" << 1;
        QTest::newRow("read: url double colon, blank before the user's colon")
            << "REDIS_URL=redis:: //default :nQSTWLSkUhmaVyah3bW@cache:6379/0"
            << "REDIS_URL=redis:: //default :" + R + "@cache:6379/0" << 1;
        QTest::newRow("read: url slashes and colons misread")
            << "engine = create_engine(*mysq}:/iroot; oXaurMxryCq9@localhost:3306/shop\")"
            << "engine = create_engine(*mysq}:/iroot; " + R + "@localhost:3306/shop\")" << 1;
        QTest::newRow("read: url colon read as a letter")
            << "MONGO_URL=mongodbi//appuser: HDQgmYeo6gCVcU@mongo.internal:27017/app"
            << "MONGO_URL=mongodbi//appuser: " + R + "@mongo.internal:27017/app" << 1;
        QTest::newRow("read: url scheme after an underscore")
            << "ada@build:~$ psql_postgres: //report:SBw4du03bCzkLm@analytics.internal/sales"
            << "ada@build:~$ psql_postgres: //report:" + R + "@analytics.internal/sales" << 1;
        QTest::newRow("read: url password starting with a digit and a blank")
            << "redis://default:7 wVHA9VztWFbDdp7PAy@cache.internal:6379/0"
            << "redis://default:" + R + "@cache.internal:6379/0" << 1;
        QTest::newRow("read: url letter read as a slash")
            << "mongodb://appuser: bicjGiS/9KQAs8@mongo.internal:27017/app"
            << "mongodb://appuser: " + R + "@mongo.internal:27017/app" << 1;
        // Without its "@" the password runs into the host; both go, the port stays.
        QTest::newRow("read: url at sign read as a letter")
            << "MONGO URL=nongodb: //appuser: jBmfL6pMyQagmongo. internal: 27617/app"
            << "MONGO URL=nongodb: //appuser: " + R + " internal: 27617/app" << 1;
        QTest::newRow("read: url at sign read as e, port after")
            << "redis://default :nQSTWLSkUhmaVyah3bWecache.internal:6379/0"
            << "redis://default :" + R + ":6379/0" << 1;
        // A zero of the password read as "@", and the URL's own "@" as a letter: the host's
        // first name, random with capitals, is the rest of the password.
        QTest::newRow("read: url zero read as @, its @ as a letter")
            << "ada@build:~/.ssh$ psql postgres: //billing: rdCZ@9SSivujOPDadb. "
               "internal:5432/biLLing"
            << "ada@build:~/.ssh$ psql postgres: //billing: " + R + ". internal:5432/biLLing" << 1;
        QTest::newRow("read: url zero read as @, its @ as an accented letter")
            << "psql postgres: //bilLing: x mm@YRnEZAMF2gw\u00E9db. internal :5432/biLLing"
            << "psql postgres: //bilLing: " + R + ". internal :5432/biLLing" << 1;
        QTest::newRow("url host with capitals and digits")
            << "postgres://app:Kq8pYg2jWx@DBHost01.example.com/app"
            << "postgres://app:" + R + "@DBHost01.example.com/app" << 1;
        QTest::newRow("url host of small letters and digits")
            << "postgres://app:Kq8pYg2jWx@db-7f3a9c.internal/app"
            << "postgres://app:" + R + "@db-7f3a9c.internal/app" << 1;
        QTest::newRow("url port and path") << "curl -s http://localhost:8080/health"
                                           << "curl -s http://localhost:8080/health" << 0;
        QTest::newRow("read: url port misread")
            << "open https://grafana.example.com:3b6e/d/api"
            << "open https://grafana.example.com:3b6e/d/api" << 0;
        QTest::newRow("scp-like address")
            << "git remote add origin git@git.example.com:team/app.git"
            << "git remote add origin git@git.example.com:team/app.git" << 0;
        QTest::newRow("url user only") << "ssh://git@example.com/repo.git"
                                       << "ssh://git@example.com/repo.git" << 0;
        QTest::newRow("url port") << "https://example.com:8443/a/@ada"
                                  << "https://example.com:8443/a/@ada" << 0;
        QTest::newRow("mail address") << "mailto:ada@example.com"
                                      << "mailto:ada@example.com" << 0;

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
        QTest::newRow("a prefix before words") << "sk-learn-contrib extras and more"
                                               << "sk-learn-contrib extras and more" << 0;
        QTest::newRow("a prefix before a long word") << "bag Unbelievablylongwordhere now"
                                                     << "bag Unbelievablylongwordhere now" << 0;
        QTest::newRow("a prefix before names of code")
            << "sk-proj DataFrame groupBy toString getElementById"
            << "sk-proj DataFrame groupBy toString getElementById" << 0;

        // Connection URLs and labels as recognition read them.
        QTest::newRow("read: url user split, a blank before the colon")
            << "REDIS_URL=redis: //defau Lt :mJED09MAaz3hFdQQxLugcache. internal:6379/0"
            << "REDIS_URL=redis: //defau Lt :" + R + " internal:6379/0" << 1;
        QTest::newRow("read: url colon read as a quote")
            << "REDIS_URL=redis://default \"AZWSV2g9afvsdyecache. internal:6379/0"
            << "REDIS_URL=redis://default \"" + R + " internal:6379/0" << 1;
        QTest::newRow("read: url zero in the password read as @")
            << "REDIS_URL=redis://default : AKVSMG@Dj jeTp@cache. internal :6379/0"
            << "REDIS_URL=redis://default : " + R + "@cache. internal :6379/0" << 1;
        QTest::newRow("quoted urls") << "curl \"http://example.com\" \"another\""
                                     << "curl \"http://example.com\" \"another\"" << 0;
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

    // Everyday lines that hold no secret, of the kinds a screen shows all day, as recognition
    // returns them (runs of blanks read as one): each stays as it is. Several have a label,
    // a URL or a token's prefix in them, which only the forms of the rules that allow for
    // misreading would take for a secret.
    void keepsEverydayLines_data() {
        QTest::addColumn<QString>("line");

        // Code: names, scope operators, calls, expressions and comparisons after a label.
        QTest::newRow("scope operator") << "case TokenSource::keychain:";
        QTest::newRow("scope operator in a return") << "if (!fromEnv.isEmpty()) return {fromEnv, "
                                                       "TokenSource::env, std::nullopt};";
        QTest::newRow("type and variable")
            << "const ResolvedToken resolved = resolver_->resolve();";
        QTest::newRow("qualified type")
            << "const Account::TokenState state = account_->tokenState();";
        QTest::newRow("capture list") << "onMain([weak, dance, token, workspace = *workspace] {";
        QTest::newRow("comparison") << "!hyphen && token.parts == 1 && body.size() < token.usual";
        QTest::newRow("variable after a label") << "const secretKey = examplevalue;";
        QTest::newRow("attribute") << "self.token_number = token_number";
        QTest::newRow("expression") << "token_number = self.tokens_taken+len(self.tokens)";
        QTest::newRow("empty literal and a comment") << "self.token = ''        # past end of file";
        QTest::newRow("call with a quoted name")
            << "github_token_env = os.environ.get(\"GITHUB_TOKEN_ENV\")";
        QTest::newRow("call after a keyword")
            << "if not api_key_path: raise ValueError(\"no key\")";
        QTest::newRow("keyword arguments")
            << "def AutoProxy(token, serializer, manager=None, authkey=None,";
        QTest::newRow("style table") << "Token.Name.Builtin.Clef: \"bold #08547A\",";
        QTest::newRow("pattern") << "_TOKEN_REF = r'[A-Z]\\w*'";
        QTest::newRow("quoted name under a key") << "\"input_token\": \"next_token\",";
        QTest::newRow("resource name under a key")
            << "\"IAMUserChangePassword\": \"arn:aws:iam::aws:policy/IAMUserChangePassword\",";
        QTest::newRow("setting") << "token_type=Bearer";
        QTest::newRow("minified script") << "n.tokenRe.lastIndex=0;var i=this.session.getFoldAt(e,"
                                            "t,1);if(i){this.moveCursorTo(i.end.row,i.end.column)";
        QTest::newRow("comment after a statement") << "x = y; // \"rewind\" state";
        QTest::newRow("comment with a quoted key")
            << "std::optional<CaptureContext> context = std::nullopt; // \"context\": where";
        QTest::newRow("comment with a media type")
            << "QString contentType; // \"multipart/form-data; boundary=...\"";
        QTest::newRow("comment with a bar")
            << "// a pointer on a bar at the top puts the panel kGap";

        // References and templates.
        QTest::newRow("workflow secret") << "GITHUB_TOKEN: ${{ secrets.GITHUB_TOKEN }}";
        QTest::newRow("workflow secret under a label")
            << "password: ${{ secrets.DOCKERHUB_TOKEN }}";
        QTest::newRow("environment reference") << "SECRET_KEY: ${SECRET_KEY}";
        QTest::newRow("format reference") << "SECRET_KEY = %(secret_key)s";
        QTest::newRow("reference under a label") << "password: ${link}";
        QTest::newRow("variable under a label") << "$password = $input;";
        QTest::newRow("command substitution")
            << "export PGPASSWORD=$(dd if=/dev/urandom bs=1k count=1)";
        QTest::newRow("string, then code") << "print(\"shlex: raw token=\" + repr(result))";
        QTest::newRow("strings joined") << "'Unknown TAP token: \"' . $unk->raw . '\"' );";
        QTest::newRow("secret's name") << "secretName: app-decryption-secret";

        // Addresses: a port is not a password, nor is a template, a method or the form itself.
        QTest::newRow("host and port") << "const url = \"http://localhost:8080\";";
        QTest::newRow("host and port templates") << "base = f\"http://{host}:{port}/v1\"";
        QTest::newRow("port, then a mail address")
            << "curl http://localhost:8080 and mail ada@example.com";
        QTest::newRow("method and user") << "cvs://:pserver:anoncvs@sources.redhat.com:/cvs/src";
        QTest::newRow("the form written down")
            << "help=\"a proxy in the form scheme://[user:passwd@]proxy.server:port.\",";
        QTest::newRow("user and password on a command line")
            << "curl --anyauth --user me:pwd https://example.com";

        // Lists, listings and logs.
        QTest::newRow("package list") << "ii libsecret-1-0:amd64 0.20.5-3 amd64 Secret store";
        QTest::newRow("package list, a version with an epoch")
            << "ii passwd 1:4.13+dfsg1-1+deb12u1 amd64 change and administer password and group "
               "data";
        QTest::newRow("package log")
            << "2026-12-15 20:09:20 status half-installed libsecret-1-0:amd64 0.20.5-3";
        QTest::newRow("listing") << "-rw------- 1 ada ada 2602 Mar 3 09:14 id_ed25519";
        QTest::newRow("traceback")
            << "File \"/usr/lib/python3.11/urllib/request.py\", line 1348, in do_open";
        QTest::newRow("git log") << "commit 3f2a9c41d6e0b57a8e9f01c2d3b4a5968778695a";
        QTest::newRow("git diff") << "@@ -42,7 +42,9 @@ Redaction redact(const QString& input) {";

        // Prose with a token's prefix or a label in it.
        QTest::newRow("gateway") << "502 bad gateway on api-2 since 10:42";
        QTest::newRow("street") << "the bar at 5th street opens at 7pm";
        QTest::newRow("delivery") << "bay 3 and bay 4 are reserved for the 2pm delivery";
        QTest::newRow("package") << "sk-learn 1.3.2 installed";
        QTest::newRow("game") << "The secret number is: 59 Please input your guess.";

        // Digests, ids and encodings.
        QTest::newRow("sha256 sum")
            << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 /dev/null";
        QTest::newRow("md5 sum") << "d41d8cd98f00b204e9800998ecf8427e empty.txt";
        QTest::newRow("uuid") << "8f14e45f-ceea-467f-a0e6-7b5b4f0c1a2d";
        QTest::newRow("container digest")
            << "docker.io/library/debian@sha256:"
               "2171c87301e5ea528cee5c2308a4589f8f2ac819d4d434b679b7cb1d";
        QTest::newRow("base64 in JSON")
            << "\"integrity\": \"sha512-3xxtFZTOC6ShdBnWkUZIMm7Lozm3+ItdSobLtYKA==\",";
        QTest::newRow("hex dump") << "00000000: 7f45 4c46 0201 0100 0000 0000 0000 0000 .ELF.....";
        QTest::newRow("base64 output")
            << "f0VMRgIBAQAAAAAAAAAAAAMAPgABAAAA0GEAAAAAAABAAAAAAAAAAHBHAgAAAAAAAAAAAEAAOAAN";
        QTest::newRow("certificate line")
            << "MIIFazCCA1OgAwIBAgIRAIIQz7DSQONZRGPgu2OCiwAwDQYJKoZIhvcNAQELBQAw";
    }

    void keepsEverydayLines() {
        QFETCH(QString, line);
        QCOMPARE(redact(line), (Redaction{line, 0}));
    }

    // Passwords people choose, of the shapes of names: a label's word with digits, a word and
    // a year, "user:password", a password starting with "$". Each is hidden.
    void hidesPasswordsShapedLikeNames_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("secret");
        QTest::newRow("label word and digits, JSON") << "\"password\": \"Secret123\""
                                                     << "Secret123";
        QTest::newRow("the label itself and digits") << "\"password\": \"password123\""
                                                     << "password123";
        QTest::newRow("PHP array") << "'passwd' => 'Token2024',"
                                   << "Token2024";
        QTest::newRow("URL, label word and year") << "postgres://app:secret2024@db:5432/app"
                                                  << "secret2024";
        QTest::newRow("URL, password with a dollar") << "postgres://app:$uperS3cret@db/app"
                                                     << "uperS3cret";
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
    void hidesPasswordsShapedLikeNames() {
        QFETCH(QString, line);
        QFETCH(QString, secret);
        const Redaction result = redact(line);
        QVERIFY2(result.count > 0 && !result.text.contains(secret), qPrintable(result.text));
    }

    // What recognition reads again, larger: what is a secret but for a misread character.
    void nearlySecret_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("nearly");
        QTest::newRow("card failing its check") << "card on file: 4749 8129 1416 3474" << true;
        QTest::newRow("card passing its check") << "card on file: 4749 8129 1410 3474" << false;
        QTest::newRow("card with a group short") << "4767 4245 695 5001" << true;
        QTest::newRow("card with a zero as @") << "4123 0680 553@ 4712" << true;
        QTest::newRow("card in three groups") << "3782 822463 10006" << true;
        QTest::newRow("two groups off") << "4767 424 695 5001" << false;
        QTest::newRow("digits in another grouping") << "Call +1 555 0100 ext. 42" << false;
        QTest::newRow("key id a character long") << "id AKIAK2AMAQDWRUJS5UTRM" << true;
        QTest::newRow("key id with a small letter") << "AKIAQUH5ZX7DFXW3P2MXx" << true;
        QTest::newRow("key id with a sign put in") << "AKIAHEXT4D5E4C)JX03E3" << true;
        QTest::newRow("key id as written") << "AKIAEXAMPLEEXAMPLE00" << false;
        QTest::newRow("a longer word") << "AKIAEXAMPLEEXAMPLEEXAMPLE" << false;
        QTest::newRow("zero words of a hex dump, one short") << "0000 0000 0000 000" << false;
        QTest::newRow("beginning with a zero") << "0123 4567 8901 2346" << false;
        QTest::newRow("words of a hex dump, misread")
            << "00000190: 8000 GO1d 0000 0000 a371 0000 0000 0000 .........q......" << false;
        QTest::newRow("words of a hex dump, the address misread")
            << "80000000: 0000 6029 9000 8000 d100 6100 0700 0000 ...)......a....." << false;
        QTest::newRow("web token split in its header")
            << "Authorization: Bearer eyJhbGci0i JIUZI1NiJ9.eyJikgky_xsikuAyhxEMCib.gH_fJYFpE-PA_"
               "MGLhMnJLEnUJ4o4pZeFZ-cofS2KZXL"
            << true;
        QTest::newRow("web token as written")
            << "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0."
               "dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U"
            << false;
        QTest::newRow("prose") << "Deploy finished in 42 seconds" << false;
    }

    void nearlySecret() {
        QFETCH(QString, text);
        QFETCH(bool, nearly);
        QCOMPARE(RewindScrubber::nearlySecret(text), nearly);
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

QTEST_GUILESS_MAIN(TestRewindScrubber)
#include "TestRewindScrubber.moc"
