#include "core/base/Defaults.h"
#include "core/service/Auth.h"
#include "core/service/ConfigFile.h"
#include "support/FakeKeychain.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace razu;
using razu::test::writeTestFile;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString kOther = QStringLiteral("https://other.example");

// Names for the origins a table row refers to, so rows read the same whatever the build's
// built-in origins are.
QString originNamed(const QString& name) {
    if (name == QLatin1String("default")) return Auth::defaultBase();
    if (name == QLatin1String("preSplit")) return Auth::preSplitBase();
    if (name == QLatin1String("legacy")) return Auth::legacyBase();
    if (name == QLatin1String("other")) return kOther;
    return name;
}

// "NAME=value" entries; a missing "=" is a variable set to "".
Auth::Environment environment(const QStringList& entries) {
    Auth::Environment env;
    for (const QString& entry : entries) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        env.insert(eq < 0 ? entry : entry.left(eq), eq < 0 ? QString() : entry.mid(eq + 1));
    }
    return env;
}

} // namespace

class TestAuth : public QObject {
    Q_OBJECT
private slots:
    void normalizesOrigins_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no scheme") << "example.com"
                                   << "https://example.com";
        QTest::newRow("no scheme with port") << "localhost:3000"
                                             << "https://localhost:3000";
        QTest::newRow("upper case") << "HTTPS://Example.COM"
                                    << "https://example.com";
        QTest::newRow("https default port") << "https://example.com:443"
                                            << "https://example.com";
        QTest::newRow("http default port") << "http://example.com:80"
                                           << "http://example.com";
        QTest::newRow("443 on http stays") << "http://example.com:443"
                                           << "http://example.com:443";
        QTest::newRow("80 on https stays") << "https://example.com:80"
                                           << "https://example.com:80";
        QTest::newRow("other port") << "https://example.com:8443/"
                                    << "https://example.com:8443";
        QTest::newRow("path query fragment") << "https://example.com/a/b?q=1#f"
                                             << "https://example.com";
        QTest::newRow("trailing slashes") << "https://example.com///"
                                          << "https://example.com";
        QTest::newRow("user info") << "https://user:secret@example.com"
                                   << "https://example.com";
        QTest::newRow("surrounding blanks") << " \thttps://example.com/ \n"
                                            << "https://example.com";
        QTest::newRow("ipv6 literal") << "http://[::1]:8080/x"
                                      << "http://[::1]:8080";
        QTest::newRow("other scheme") << "FTP://Files.Example.com:21"
                                      << "ftp://files.example.com:21";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << " \t\r\n"
                               << "";
        // Not a URL with a host: handed back as given, only the trailing "/" go.
        QTest::newRow("no host") << "https://"
                                 << "https:";
        QTest::newRow("space in host") << "exa mple.com//"
                                       << "exa mple.com";
        QTest::newRow("bad port keeps blanks") << " https://example.com:http/ "
                                               << " https://example.com:http/ ";
    }
    void normalizesOrigins() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const QString normalized = Auth::normalizeOrigin(input);
        QCOMPARE(normalized, expected);
        if (normalized.contains(QLatin1String("://")))
            QCOMPARE(Auth::normalizeOrigin(normalized), normalized);
    }

    void builtInOriginsAreNormalizedAndDistinct() {
        const QStringList bases{Auth::defaultBase(), Auth::preSplitBase(), Auth::legacyBase()};
        for (const QString& base : bases) {
            QVERIFY2(base.startsWith(QLatin1String("https://")), qPrintable(base));
            QCOMPARE(Auth::normalizeOrigin(base), base);
        }
        QCOMPARE(QSet<QString>(bases.begin(), bases.end()).size(), 3);
    }

    void resolvesBase_data() {
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("expected");

        const std::optional<QString> none;
        QTest::newRow("nothing") << QStringList{} << none << "default";
        QTest::newRow("stored") << QStringList{} << std::optional<QString>("Stored.Example/x")
                                << "https://stored.example";
        QTest::newRow("stored empty") << QStringList{} << std::optional<QString>("") << "default";
        QTest::newRow("base url over stored")
            << QStringList{"BRISQUEL_BASE_URL=http://base.example:8080"}
            << std::optional<QString>("stored.example") << "http://base.example:8080";
        QTest::newRow("url over base url")
            << QStringList{"BRISQUEL_URL=url.example", "BRISQUEL_BASE_URL=base.example"} << none
            << "https://url.example";
        QTest::newRow("empty url yields")
            << QStringList{"BRISQUEL_URL", "BRISQUEL_BASE_URL=base.example"} << none
            << "https://base.example";
        QTest::newRow("blank url wins as empty")
            << QStringList{"BRISQUEL_URL=  ", "BRISQUEL_BASE_URL=base.example"} << none << "";
        QTest::newRow("other variables ignored")
            << QStringList{"BRISQUEL_HOST=x.example"} << none << "default";
    }
    void resolvesBase() {
        QFETCH(QStringList, env);
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, expected);
        QCOMPARE(Auth::resolveBase(environment(env), stored), originNamed(expected));
    }

    void listsLookupOrigins_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QStringList>("expected");

        const QUrl base(Auth::defaultBase());
        const QStringList all{"default", "preSplit", "legacy"};
        QTest::newRow("default") << Auth::defaultBase() << all;
        QTest::newRow("default upper-case host") << "https://" + base.host().toUpper() << all;
        QTest::newRow("default trailing slash") << Auth::defaultBase() + "/" << all;
        QTest::newRow("default explicit 443") << Auth::defaultBase() + ":443" << all;
        QTest::newRow("default over http")
            << "http://" + base.host() << QStringList{"http://" + base.host()};
        QTest::newRow("former origin alone") << Auth::legacyBase() << QStringList{"legacy"};
        QTest::newRow("other, normalized") << "Other.Example/" << QStringList{"other"};
    }
    void listsLookupOrigins() {
        QFETCH(QString, origin);
        QFETCH(QStringList, expected);
        QStringList names;
        for (const QString& name : expected)
            names.append(originNamed(name));
        QCOMPARE(Auth::lookupOrigins(origin), names);
    }

    // A row sets up the environment, the keychain items (under origin names) and the config
    // file's answer, and checks the result and which sources were asked.
    void resolvesTokens_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<QStringList>("keychain"); // "name:found=token", "name:unknown=why"
        QTest::addColumn<std::optional<QString>>("config");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("failureReason"); // empty: no failure
        QTest::addColumn<QStringList>("lookedUp");
        QTest::addColumn<bool>("configRead");

        using S = std::optional<QString>;
        const S none;
        const QStringList all{"default", "preSplit", "legacy"};
        const int env = int(TokenSource::env), keychain = int(TokenSource::keychain),
                  config = int(TokenSource::configFile), nothing = int(TokenSource::none);

        QTest::newRow("env wins over a locked keychain")
            << "default" << QStringList{"BRISQUEL_TOKEN= tok-env "}
            << QStringList{"default:unknown=locked"} << S("tok-file") << S(" tok-env ") << env << ""
            << QStringList{} << false;
        QTest::newRow("empty env is ignored")
            << "default" << QStringList{"BRISQUEL_TOKEN"} << QStringList{"default:found=tok-kc"}
            << none << S("tok-kc") << keychain << "" << QStringList{"default"} << false;
        QTest::newRow("found under the former domain")
            << "default" << QStringList{} << QStringList{"legacy:found=tok-old"} << S("tok-file")
            << S("tok-old") << keychain << "" << all << false;
        QTest::newRow("pre-split origin before the former domain")
            << "default" << QStringList{}
            << QStringList{"preSplit:found=tok-split", "legacy:found=tok-old"} << none
            << S("tok-split") << keychain << "" << QStringList{"default", "preSplit"} << false;
        QTest::newRow("empty item is a token")
            << "default" << QStringList{} << QStringList{"default:found="} << S("tok-file") << S("")
            << keychain << "" << QStringList{"default"} << false;
        QTest::newRow("unreadable first origin stops everything")
            << "default" << QStringList{}
            << QStringList{"default:unknown=the keyring is locked", "legacy:found=tok-old"}
            << S("tok-file") << none << nothing << "the keyring is locked" << QStringList{"default"}
            << false;
        QTest::newRow("unreadable later origin")
            << "default" << QStringList{} << QStringList{"preSplit:unknown=no service"}
            << S("tok-file") << none << nothing << "no service"
            << QStringList{"default", "preSplit"} << false;
        QTest::newRow("config file after the keychain")
            << "default" << QStringList{} << QStringList{} << S("tok-file") << S("tok-file")
            << config << "" << all << true;
        QTest::newRow("empty config answer") << "default" << QStringList{} << QStringList{} << S("")
                                             << none << nothing << "" << all << true;
        QTest::newRow("nothing anywhere") << "default" << QStringList{} << QStringList{} << none
                                          << none << nothing << "" << all << true;
        QTest::newRow("other origin looks only under itself")
            << "HTTPS://Other.Example/" << QStringList{} << QStringList{"legacy:found=tok-old"}
            << S("tok-file") << S("tok-file") << config << "" << QStringList{"other"} << true;
        QTest::newRow("other origin found")
            << "other" << QStringList{} << QStringList{"other:found=tok-other"} << none
            << S("tok-other") << keychain << "" << QStringList{"other"} << false;
    }
    void resolvesTokens() {
        QFETCH(QString, origin);
        QFETCH(QStringList, env);
        QFETCH(QStringList, keychain);
        QFETCH(std::optional<QString>, config);
        QFETCH(std::optional<QString>, token);
        QFETCH(int, source);
        QFETCH(QString, failureReason);
        QFETCH(QStringList, lookedUp);
        QFETCH(bool, configRead);

        test::FakeKeychain fake;
        for (const QString& item : keychain) {
            const QString name = item.section(QLatin1Char(':'), 0, 0);
            const QString answer = item.section(QLatin1Char(':'), 1);
            const QString text = answer.section(QLatin1Char('='), 1);
            fake.set(QStringLiteral("brisquel"), originNamed(name),
                     answer.startsWith(QLatin1String("found")) ? KeychainLookup::found(text)
                                                               : KeychainLookup::unknown(text));
        }
        QStringList configAsked;
        const auto plaintext = [&](const QString& asked) {
            configAsked.append(asked);
            return config;
        };

        const ResolvedToken result =
            Auth::resolveToken(originNamed(origin), environment(env), fake, plaintext);

        QCOMPARE(result.token, token);
        QCOMPARE(int(result.source), source);
        if (failureReason.isEmpty()) {
            QCOMPARE(result.failure, std::nullopt);
        } else {
            QCOMPARE(result.failure,
                     "The OS credential store could not be read (" + failureReason +
                         ") — it may be locked; this is NOT the same as having no credential. "
                         "Unlock the keyring or export BRISQUEL_TOKEN.");
        }
        QStringList expectedLookups;
        for (const QString& name : lookedUp)
            expectedLookups.append(originNamed(name));
        QCOMPARE(fake.lookedUp(), expectedLookups);
        const QString normalized = Auth::normalizeOrigin(originNamed(origin));
        QCOMPARE(configAsked, configRead ? QStringList{normalized} : QStringList{});
    }

    void readsConfigFile_data() {
        QTest::addColumn<QByteArray>("contents"); // empty: no file at all
        QTest::addColumn<QString>("origin");
        QTest::addColumn<std::optional<QString>>("expected");

        using S = std::optional<QString>;
        const QByteArray good = "{\"servers\": {\"https://other.example\": {\"token\": \"tok-1\","
                                "\"user\": \"me\"}, \"https://else.example\": {\"token\": "
                                "\"tok-2\"}}, \"editor\": \"vi\"}";
        QTest::newRow("match") << good << "https://other.example" << S("tok-1");
        QTest::newRow("origin normalized before matching")
            << good << "Other.Example/" << S("tok-1");
        QTest::newRow("no member for origin") << good << "https://third.example" << S();
        QTest::newRow("member with trailing slash")
            << QByteArray("{\"servers\": {\"https://other.example/\": {\"token\": \"t\"}}}")
            << "https://other.example" << S();
        QTest::newRow("member in upper case")
            << QByteArray("{\"servers\": {\"https://OTHER.example\": {\"token\": \"t\"}}}")
            << "https://other.example" << S();
        QTest::newRow("token untrimmed")
            << QByteArray("{\"servers\": {\"https://other.example\": {\"token\": \" t \"}}}")
            << "https://other.example" << S(" t ");
        QTest::newRow("empty token")
            << QByteArray("{\"servers\": {\"https://other.example\": {\"token\": \"\"}}}")
            << "https://other.example" << S();
        QTest::newRow("token not text")
            << QByteArray("{\"servers\": {\"https://other.example\": {\"token\": 42}}}")
            << "https://other.example" << S();
        QTest::newRow("server not an object")
            << QByteArray("{\"servers\": {\"https://other.example\": \"tok\"}}")
            << "https://other.example" << S();
        QTest::newRow("servers an array")
            << QByteArray("{\"servers\": [{\"https://other.example\": {\"token\": \"t\"}}]}")
            << "https://other.example" << S();
        QTest::newRow("top level array") << QByteArray("[1]") << "https://other.example" << S();
        QTest::newRow("malformed")
            << QByteArray("{\"servers\": ") << "https://other.example" << S();
        QTest::newRow("missing file") << QByteArray() << "https://other.example" << S();
    }
    void readsConfigFile() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, origin);
        QFETCH(std::optional<QString>, expected);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.json"));
        if (!contents.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        QCOMPARE(ConfigFile::plaintextToken(path, origin), expected);
    }

    void readsLegacyTokens_data() {
        QTest::addColumn<QString>("defaultToken"); // "-": not set
        QTest::addColumn<QString>("workspace");    // "-": not set
        QTest::addColumn<QByteArray>("map");       // empty: no "tokens.json"
        QTest::addColumn<QByteArray>("file");      // empty: no "token"
        QTest::addColumn<std::optional<QString>>("expected");

        using S = std::optional<QString>;
        const QByteArray twoMembers = R"({"b":"map-b","a":"map-a"})";
        QTest::newRow("user default first")
            << "old-1"
            << "-" << twoMembers << QByteArray("file-tok") << S("old-1");
        QTest::newRow("empty user default skipped")
            << ""
            << "-" << twoMembers << QByteArray("file-tok") << S("map-a");
        QTest::newRow("map: the name that sorts first")
            << "-"
            << "-" << twoMembers << QByteArray("file-tok") << S("map-a");
        QTest::newRow("map: the workspace's member")
            << "-"
            << "b" << twoMembers << QByteArray() << S("map-b");
        QTest::newRow("map: workspace without a member")
            << "-"
            << "c" << twoMembers << QByteArray() << S("map-a");
        // Only the first member is tried.
        QTest::newRow("map: empty first member") << "-"
                                                 << "-" << QByteArray(R"({"a":"","b":"map-b"})")
                                                 << QByteArray("file-tok") << S("file-tok");
        QTest::newRow("map: workspace beats an empty first member")
            << "-"
            << "b" << QByteArray(R"({"a":"","b":"map-b"})") << QByteArray("file-tok") << S("map-b");
        QTest::newRow("map: not all texts") << "-"
                                            << "-" << QByteArray(R"({"a":"map-a","n":1})")
                                            << QByteArray("file-tok") << S("file-tok");
        QTest::newRow("map: not JSON")
            << "-"
            << "-" << QByteArray("a=map-a") << QByteArray("file-tok") << S("file-tok");
        QTest::newRow("token file trimmed")
            << "-"
            << "-" << QByteArray() << QByteArray("  file-tok\n") << S("file-tok");
        QTest::newRow("blank token file") << "-"
                                          << "-" << QByteArray() << QByteArray(" \n") << S();
        QTest::newRow("nothing") << "-"
                                 << "-" << QByteArray() << QByteArray() << S();
    }
    void readsLegacyTokens() {
        QFETCH(QString, defaultToken);
        QFETCH(QString, workspace);
        QFETCH(QByteArray, map);
        QFETCH(QByteArray, file);
        QFETCH(std::optional<QString>, expected);

        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
        if (defaultToken != QLatin1String("-")) defaults.set(QStringLiteral("token"), defaultToken);
        if (workspace != QLatin1String("-")) defaults.set(QStringLiteral("workspace"), workspace);
        const QString mapPath = dir.filePath(QStringLiteral("tokens.json"));
        const QString filePath = dir.filePath(QStringLiteral("token"));
        if (!map.isEmpty()) QVERIFY(writeTestFile(mapPath, map));
        if (!file.isEmpty()) QVERIFY(writeTestFile(filePath, file));
        QCOMPARE(ConfigFile::legacyToken(defaults, mapPath, filePath), expected);
    }
};

QTEST_GUILESS_MAIN(TestAuth)
#include "TestAuth.moc"
