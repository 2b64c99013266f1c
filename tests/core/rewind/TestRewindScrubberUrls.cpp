#include "support/ScrubberCases.h"

#include <QTest>

using namespace razu::test::scrubber;

// Passwords in a URL's user information, as written and as text recognition reads them;
// ports, users alone and mail addresses stay.
class TestRewindScrubberUrls : public QObject {
    Q_OBJECT
private slots:
    void redactsUrlPasswords_data() {
        redactionColumns();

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

        // Connection URLs as recognition read them.
        QTest::newRow("read: url user split, a blank before the colon")
            << "REDIS_URL=redis: //defau Lt :mJED09MAaz3hFdQQxLugcache. internal:6379/0"
            << "REDIS_URL=redis: //defau Lt :" + R + " internal:6379/0" << 1;
        QTest::newRow("read: url colon read as a quote")
            << "REDIS_URL=redis://default \"AZWSV2g9afvsdyecache. internal:6379/0"
            << "REDIS_URL=redis://default \"" + R + " internal:6379/0" << 1;
        QTest::newRow("read: url zero in the password read as @")
            << "REDIS_URL=redis://default : AKVSMG@Dj jeTp@cache. internal :6379/0"
            << "REDIS_URL=redis://default : " + R + "@cache. internal :6379/0" << 1;
        // Read in Liberation, Noto and URW's fonts: the scheme's colon or a slash lost, the
        // colon read as a hyphen, the user's colon read as a sign.
        QTest::newRow("read: url blanks between and after the slashes")
            << "NONGO_URL=nongodb: / / appuser:DYFcTnJhuY9FL@mongo. internal :27017/app"
            << "NONGO_URL=nongodb: / / appuser:" + R + "@mongo. internal :27017/app" << 1;
        QTest::newRow("read: url port's zero read as @ after the password")
            << "REDIS_URL=redis://default: AKVSMGODj jeTp@cache. internal :6379/@"
            << "REDIS_URL=redis://default: " + R + "@cache. internal :6379/@" << 1;
        QTest::newRow("read: url scheme's colon lost")
            << "MONGO_URL=mongodb//appuser:77nPDZi5qWmM34E@mongo.internal:2701 7/app"
            << "MONGO_URL=mongodb//appuser:" + R + "@mongo.internal:2701 7/app" << 1;
        QTest::newRow("read: url scheme's colon lost, a blank before the slashes")
            << "REDIS_URL=redis //detault:kvja6bppNdgd@cache internal:6379/0_"
            << "REDIS_URL=redis //detault:" + R + "@cache internal:6379/0_" << 1;
        QTest::newRow("read: url one slash lost")
            << "engine = create_engine(\"mysql:/root:dG9mb6TpX2K@localhost:3306/shop\")"
            << "engine = create_engine(\"mysql:/root:" + R + "@localhost:3306/shop\")" << 1;
        QTest::newRow("read: url scheme's colon as a hyphen")
            << "engine = create_engine(\"mysql-//root:e4NEJryLnvYDM@localhost:3306/shop\")"
            << "engine = create_engine(\"mysql-//root:" + R + "@localhost:3306/shop\")" << 1;
        QTest::newRow("read: url user's colon as a hyphen")
            << "REDIS_URL=redis://default-x3bRmMUUu78JB7Wip@cache.internal:6379/0"
            << "REDIS_URL=redis://default-" + R + "@cache.internal:6379/0" << 1;
        QTest::newRow("read: url user's colon as an apostrophe")
            << "MONGO_URL=mongodb://appuser'NQkUueQ3nUrW@mongo..internal:27017/app"
            << "MONGO_URL=mongodb://appuser'" + R + "@mongo..internal:27017/app" << 1;
        QTest::newRow("read: url user's colon as an exclamation mark")
            << "engine = create_engine(\"mysql://root!NcBLXsrg2vE@localhost:3306/shop\")"
            << "engine = create_engine(\"mysql://root!" + R + "@localhost:3306/shop\")" << 1;
        QTest::newRow("url user with a hyphen")
            << "git clone ssh://git-user@example.com/app.git"
            << "git clone ssh://git-user@example.com/app.git" << 0;
        QTest::newRow("read: url port's zero read as @")
            << "curl -s http://localhost:808@/health"
            << "curl -s http://localhost:808@/health" << 0;
        QTest::newRow("url with one slash, no password") << "see file:/home/ada/notes.txt"
                                                         << "see file:/home/ada/notes.txt" << 0;
        QTest::newRow("quoted urls") << "curl \"http://example.com\" \"another\""
                                     << "curl \"http://example.com\" \"another\"" << 0;
    }

    void redactsUrlPasswords() { checkRedaction(); }

    // Passwords people choose, of the shapes of names, in a URL: a label's word and a year, a
    // password starting with "$". Each is hidden.
    void hidesPasswordsShapedLikeNames_data() {
        hiddenColumns();
        QTest::newRow("URL, label word and year") << "postgres://app:secret2024@db:5432/app"
                                                  << "secret2024";
        QTest::newRow("URL, password with a dollar") << "postgres://app:$uperS3cret@db/app"
                                                     << "uperS3cret";
    }

    void hidesPasswordsShapedLikeNames() { checkHidden(); }
};

QTEST_GUILESS_MAIN(TestRewindScrubberUrls)
#include "TestRewindScrubberUrls.moc"
