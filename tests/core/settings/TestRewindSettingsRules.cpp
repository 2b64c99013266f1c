// The wording and small rules of the Rewind settings: error lines, typed sites, the
// always-excluded applications, forget results, picker options and the close time.

#include "core/settings/RewindSettingsRules.h"

#include <QTest>

#include <limits>

using namespace razu;
namespace Rules = RewindSettingsRules;

Q_DECLARE_METATYPE(RewindAPIError)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QTime>)

class TestRewindSettingsRules : public QObject {
    Q_OBJECT
private slots:
    void describe_data() {
        QTest::addColumn<RewindAPIError>("error");
        QTest::addColumn<QString>("line");
        // 500 user-perceived characters, each two code points.
        QString combining;
        for (int i = 0; i < 500; ++i)
            combining += QStringLiteral("e\u0301");
        QTest::newRow("not signed in") << RewindAPIError::notSignedIn("whatever")
                                       << "sign in (Account tab) to sync Rewind settings";
        QTest::newRow("transport")
            << RewindAPIError::transport("timed out")
            << "brisquel unreachable — kept on this computer, retrying later";
        QTest::newRow("invalid") << RewindAPIError::invalid("bad sample") << "bad sample";
        QTest::newRow("invalid, long") << RewindAPIError::invalid(combining) << combining.left(240);
        QTest::newRow("refused by the organization")
            << RewindAPIError::refused("rewind_forbidden", "detail")
            << "turned off by your organization";
        QTest::newRow("refused otherwise")
            << RewindAPIError::refused("rewind_quota", "detail") << "refused: rewind_quota";
        QTest::newRow("http") << RewindAPIError::http(502, "body")
                              << "the server answered HTTP 502";
        QTest::newRow("decode") << RewindAPIError::decode("x")
                                << "could not read the server's answer";
        QTest::newRow("conflict") << RewindAPIError::conflict()
                                  << "changed elsewhere — reopen Settings to see the latest";
    }
    void describe() {
        QFETCH(RewindAPIError, error);
        QFETCH(QString, line);
        QCOMPARE(Rules::describe(error), line);
    }

    void normalizedSite_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("site");
        using S = std::optional<QString>;
        QTest::newRow("everything around the host")
            << "  HTTPS://WWW.Example.COM:8443/path?q=1#top \n"
            << S("example.com");
        QTest::newRow("http and a trailing slash")
            << "http://news.example.org/" << S("news.example.org");
        QTest::newRow("bare") << "example.com" << S("example.com");
        QTest::newRow("www only") << "www.example.com" << S("example.com");
        QTest::newRow("query right after the host") << "example.com?x" << S("example.com");
        QTest::newRow("one word") << "localhost" << S();
        QTest::newRow("space inside") << "exa mple.com" << S();
        QTest::newRow("empty") << "" << S();
        QTest::newRow("a dot only after the cut") << "intranet/a.b" << S();
    }
    void normalizedSite() {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, site);
        QCOMPARE(Rules::normalizedSite(typed), site);
    }

    void builtInNames() {
        // Identifiers in code-point order, each name once; the desktop's password managers
        // come with their several window classes and desktop files. The original platform's
        // own programs stay excluded (their names below) but are not listed.
        QCOMPARE(Rules::builtInLabels(), QStringList({"1Password", "Bitwarden", "KeePassXC",
                                                      "KWalletManager", "Passwords and Keys"}));
        QCOMPARE(Rules::builtInName(QStringLiteral("org.gnome.seahorse.Application")),
                 std::optional<QString>(QStringLiteral("Passwords and Keys")));
        QCOMPARE(Rules::builtInName(QStringLiteral("COM.APPLE.KEYCHAINACCESS")),
                 std::optional<QString>(QStringLiteral("Keychain Access")));
        QCOMPARE(Rules::builtInName(QStringLiteral("com.apple.Passwords")),
                 std::optional<QString>(QStringLiteral("Passwords")));
        QCOMPARE(Rules::builtInName(QStringLiteral("firefox")), std::nullopt);
    }

    void forgetLine_data() {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<QString>("line");
        QTest::newRow("5 min") << qint64(5) << qint64(12) << "forgot the last 5 min · 12 frames";
        QTest::newRow("one frame") << qint64(15) << qint64(1) << "forgot the last 15 min · 1 frame";
        QTest::newRow("an hour, none")
            << qint64(60) << qint64(0) << "forgot the last hour · 0 frames";
        QTest::newRow("longer is still the hour")
            << qint64(90) << qint64(2) << "forgot the last hour · 2 frames";
    }
    void forgetLine() {
        QFETCH(qint64, minutes);
        QFETCH(qint64, frames);
        QFETCH(QString, line);
        QCOMPARE(Rules::forgetLine(minutes, frames), line);
    }

    void backlog() {
        QCOMPARE(Rules::backlogLine(3, 1258291), QStringLiteral("3 frames · 1.2 MB"));
        QCOMPARE(Rules::backlogLine(1, 10), QStringLiteral("1 frame · 10 B"));
        QCOMPARE(Rules::backlogLine(0, 0), QStringLiteral("0 frames · 0 B"));
    }

    void pickers() {
        // The current value joins the fixed ones in order.
        QCOMPARE(Rules::options({3, 10, 30}, 5), QList<int>({3, 5, 10, 30}));
        QCOMPARE(Rules::options({7, 30, 90}, 14), QList<int>({7, 14, 30, 90}));
        QCOMPARE(Rules::options({7, 30, 90}, 30), QList<int>({7, 30, 90}));
        QCOMPARE(Rules::cadenceLabel(3), QStringLiteral("every 3 s (default)"));
        QCOMPARE(Rules::cadenceLabel(5), QStringLiteral("every 5 s"));
        QCOMPARE(Rules::retentionLabel(14), QStringLiteral("14 days"));
        // Another model is listed last, under its id.
        QCOMPARE(Rules::modelOptions(QStringLiteral("codex/gpt-6-sol")),
                 QStringList({"codex/gpt-6-luna", "codex/gpt-6-sol"}));
        QCOMPARE(Rules::modelOptions(QStringLiteral("acme/m1")),
                 QStringList({"codex/gpt-6-luna", "codex/gpt-6-sol", "acme/m1"}));
        QCOMPARE(Rules::modelLabel(QStringLiteral("acme/m1")), QStringLiteral("acme/m1"));
        QCOMPARE(Rules::modelLabel(QStringLiteral("codex/gpt-6-luna")),
                 QStringLiteral("GPT-6 Luna (cheap, default for passes)"));
    }

    void wholeNumbers() {
        QCOMPARE(Rules::whole(2.5), 3);
        QCOMPARE(Rules::whole(-2.5), -3);
        QCOMPARE(Rules::whole(3.4), 3);
        QCOMPARE(Rules::truncated(3.9), 3);
        // Values no control can hold keep the program running.
        QCOMPARE(Rules::whole(1e300), std::numeric_limits<int>::max());
        QCOMPARE(Rules::whole(-std::numeric_limits<double>::infinity()),
                 std::numeric_limits<int>::min());
        QCOMPARE(Rules::whole(std::numeric_limits<double>::quiet_NaN()), 0);
        QCOMPARE(Rules::cadenceHint(5.9),
                 QStringLiteral("a frame is kept when the screen changes or you switch apps, at "
                                "least one every 5 min while you work"));
    }

    void closeAt_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<std::optional<QTime>>("shown"); // absent: the current time
        using T = std::optional<QTime>;
        QTest::newRow("default") << "18:30" << T(QTime(18, 30));
        QTest::newRow("single digits") << "7:5" << T(QTime(7, 5));
        QTest::newRow("empty pieces dropped") << "::9::15:" << T(QTime(9, 15));
        QTest::newRow("signed") << "+7:05" << T(QTime(7, 5));
        QTest::newRow("a word") << "noon" << T(QTime(18, 30));
        QTest::newRow("lone hour") << "9" << T(QTime(18, 30));
        QTest::newRow("empty") << "" << T(QTime(18, 30));
        QTest::newRow("three parts") << "1:2:3" << T(QTime(18, 30));
        QTest::newRow("a word among numbers") << "9:x:15" << T(QTime(9, 15));
        QTest::newRow("hour out of range") << "25:00" << T();
        QTest::newRow("negative minute") << "10:-1" << T();
        QTest::newRow("too long to be a number") << "99999999999999999999:10" << T(QTime(18, 30));
    }
    void closeAt() {
        QFETCH(QString, stored);
        QFETCH(std::optional<QTime>, shown);
        QCOMPARE(Rules::closeAt(stored), shown);
    }

    void closeAtText() {
        QCOMPARE(Rules::closeAtText(7, 5), QStringLiteral("07:05"));
        QCOMPARE(Rules::closeAtText(18, 30), QStringLiteral("18:30"));
    }

    void hints() {
        QCOMPARE(Rules::taviHint(30, true),
                 QStringLiteral("every 30 active minutes tavi reads the latest frames' text and a "
                                "few keyframes, then updates her column. Separate from capture."));
        QCOMPARE(Rules::taviHint(45, false),
                 QStringLiteral("every 45 active minutes tavi reads the latest frames' text, then "
                                "updates her column. Separate from capture."));
        QCOMPARE(Rules::siteHint(), QStringLiteral("type a domain, e.g. example.com"));
    }
};

QTEST_GUILESS_MAIN(TestRewindSettingsRules)
#include "TestRewindSettingsRules.moc"
