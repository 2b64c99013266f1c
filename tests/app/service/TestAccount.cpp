#include "app/service/Account.h"
#include "support/ClientFixture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace razu;
using namespace razu::test;

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QVERIFY(writeTestFile(path, bytes));
}

} // namespace

class TestAccount : public QObject {
    Q_OBJECT
private slots:
    void tokenSourcesAndLabels_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("label");
        QTest::newRow("environment") << "env"
                                     << "env-tok"
                                     << "$BRISQUEL_TOKEN";
        QTest::newRow("keychain") << "keychain"
                                  << "tok-1"
                                  << "keyring";
        QTest::newRow("config file") << "config"
                                     << "cfg-tok"
                                     << "config file";
        QTest::newRow("legacy default")
            << "legacy-default"
            << "old-1" << QStringLiteral("legacy token \u2014 run `brisquel login`");
        QTest::newRow("legacy map")
            << "legacy-map"
            << "map-a" << QStringLiteral("legacy token \u2014 run `brisquel login`");
        QTest::newRow("legacy file")
            << "legacy-file"
            << "file-tok" << QStringLiteral("legacy token \u2014 run `brisquel login`");
        QTest::newRow("nothing") << "none"
                                 << ""
                                 << "none";
    }
    void tokenSourcesAndLabels() {
        QFETCH(QString, setup);
        QFETCH(QString, token);
        QFETCH(QString, label);
        ClientFixture f;
        if (setup != "keychain")
            f.keychain->set("brisquel", f.service.origin(), KeychainLookup::absent());
        if (setup == "env") f.environment.insert("BRISQUEL_TOKEN", "env-tok");
        if (setup == "config")
            write(f.configDir() + "/config.json",
                  QStringLiteral(R"({"servers":{"%1":{"token":"cfg-tok"}}})")
                      .arg(f.service.origin())
                      .toUtf8());
        if (setup == "legacy-default") f.defaults->set("token", "old-1");
        // Only the member whose name sorts first counts.
        if (setup == "legacy-map")
            write(f.configDir() + "/tokens.json", R"({"b":"map-b","a":"map-a"})");
        if (setup == "legacy-file") write(f.configDir() + "/token", "  file-tok\n");
        f.start(false);

        const Account::TokenState state = f.account->tokenState();
        QCOMPARE(state.token.value_or(QString()), token);
        QCOMPARE(state.sourceLabel, label);
        QVERIFY(!state.failure);
        QCOMPARE(f.account->statusLine(),
                 token.isEmpty()
                     ? QStringLiteral("Not signed in \u2014 run `brisquel login` or Sign In\u2026")
                     : QStringLiteral("Signed in (") + label + ")");
    }

    void unreadableKeychainHidesWeakerTokens() {
        ClientFixture f;
        f.keychain->setUnreadable("the keyring is locked");
        f.defaults->set("token", "old-1");
        f.start(false);
        const auto state = f.account->tokenState();
        QVERIFY(!state.token);
        QCOMPARE(state.sourceLabel, QStringLiteral("keyring unreadable"));
        QVERIFY(state.failure.has_value());
        QCOMPARE(f.account->statusLine(), *state.failure);

        f.keychain->setUnreadable(QString()); // unlocked: nothing changes until invalidated
        QCOMPARE(f.account->tokenState().sourceLabel, QStringLiteral("keyring unreadable"));
        f.account->invalidateToken();
        QCOMPARE(f.account->tokenState().sourceLabel, QStringLiteral("keyring"));
    }

    void whoamiFillsTheWorkspaceOnce() {
        ClientFixture f;
        f.service.reply("GET", "/api/v1/whoami",
                        FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        f.start(false);
        int changes = 0;
        QObject::connect(f.account.get(), &Account::changed, [&] { ++changes; });
        f.account->refresh();
        QTRY_COMPARE(changes, 1);
        QCOMPARE(f.service.lastRequest().header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(f.defaults->string("workspace"), std::optional<QString>("acme"));
        QCOMPARE(f.account->statusLine(),
                 QStringLiteral("Signed in (keyring) \u2014 workspace acme"));

        f.service.reset();
        f.service.reply("GET", "/api/v1/whoami",
                        FakeReply::json(200, QJsonObject{{"workspace", "other"}}));
        f.account->refresh();
        QTRY_COMPARE(changes, 2);
        QCOMPARE(f.defaults->string("workspace"), std::optional<QString>("acme"));
    }

    void whoamiRefusalDropsTheCachedToken() {
        ClientFixture f;
        f.service.reply("GET", "/api/v1/whoami", FakeReply::status(401));
        f.start(false);
        QCOMPARE(f.account->tokenState().token, std::optional<QString>("tok-1"));
        f.keychain->setToken(f.service.origin(), "tok-2");
        int changes = 0;
        QObject::connect(f.account.get(), &Account::changed, [&] { ++changes; });
        f.account->refresh();
        QTRY_COMPARE(changes, 1);
        QCOMPARE(f.account->tokenState().token, std::optional<QString>("tok-2"));
        QVERIFY(!f.defaults->contains("workspace"));
    }

    void signOutClearsEveryStoredToken() {
        ClientFixture f;
        f.defaults->set("token", "old-1");
        write(f.configDir() + "/tokens.json", R"({"a":"x"})");
        write(f.configDir() + "/token", "y");
        f.start(false);
        int changes = 0;
        QObject::connect(f.account.get(), &Account::changed, [&] { ++changes; });
        f.account->signOut();
        QTRY_COMPARE(changes, 1);
        QCOMPARE(f.keychain->removed(), QList<QString>{f.service.origin()});
        QCOMPARE(f.account->tokenState().sourceLabel, QStringLiteral("none"));
        QVERIFY(!f.defaults->contains("token"));
        QVERIFY(!QFile::exists(f.configDir() + "/tokens.json"));
        QVERIFY(!QFile::exists(f.configDir() + "/token"));
        QVERIFY(f.notes->posted.isEmpty());
    }

    void signOutOnTheDefaultOriginClearsTheFormerOrigins() {
        ClientFixture f;
        f.environment.clear();
        f.keychain->setToken(Auth::legacyBase(), "former");
        f.start(false);
        QCOMPARE(f.account->origin(), Auth::defaultBase());
        QCOMPARE(f.account->tokenState().token, std::optional<QString>("former"));
        f.account->signOut();
        QCOMPARE(f.keychain->removed(), Auth::lookupOrigins(Auth::defaultBase()));
        QVERIFY(!f.account->tokenState().token);
    }

    void signOutWarnsAboutWhatRemains() {
        ClientFixture f;
        write(f.configDir() + "/config.json",
              QStringLiteral(R"({"servers":{"%1":{"token":"cfg"}}})")
                  .arg(f.service.origin())
                  .toUtf8());
        f.keychain->set("brisquel", f.service.origin(), KeychainLookup::absent());
        f.keychain->setWriteFailure("the keyring is locked");
        f.start(false);
        f.account->signOut();
        QTRY_COMPARE(f.notes->posted.size(), 2);
        QCOMPARE(
            f.notes->lines(),
            (QStringList{
                QStringLiteral("Brisquel \u2014 problem: Sign out: the keyring is locked"),
                QStringLiteral(
                    "Brisquel \u2014 problem: A plaintext token in ~/.config/brisquel/config.json "
                    "remains \u2014 run `brisquel logout`")}));

        ClientFixture g;
        g.environment.insert("BRISQUEL_TOKEN", "env-tok");
        g.start(false);
        int changes = 0;
        QObject::connect(g.account.get(), &Account::changed, [&] { ++changes; });
        g.account->signOut();
        QCOMPARE(g.account->tokenState().sourceLabel, QStringLiteral("$BRISQUEL_TOKEN"));
        // Nothing posted by the time the sign-out has ended with its session check.
        QTRY_COMPARE(changes, 1);
        QCOMPARE(g.service.requests("GET", "/api/v1/whoami").size(), 1);
        QVERIFY(g.notes->posted.isEmpty());
    }

    // Every lookup origin refuses the removal for the same reason: the user is told once.
    void signOutReportsAKeychainFailureOnce() {
        ClientFixture f;
        f.environment.clear();
        f.keychain->setWriteFailure("the keyring is locked");
        f.start(false);
        QCOMPARE(Auth::lookupOrigins(f.account->origin()).size(), 3);
        int changes = 0;
        QObject::connect(f.account.get(), &Account::changed, [&] { ++changes; });
        f.account->signOut();
        QTRY_COMPARE(changes, 1);
        QCOMPARE(f.notes->lines(),
                 QStringList{
                     QStringLiteral("Brisquel \u2014 problem: Sign out: the keyring is locked")});
    }

    void anOriginThatIsNoURLFallsBackForRequests() {
        ClientFixture f;
        f.environment.insert("BRISQUEL_URL", "not a url");
        f.start(false);
        QCOMPARE(f.account->origin(), QStringLiteral("not a url"));
        QCOMPARE(f.account->baseURL(), QUrl(Auth::defaultBase()));
    }
};

QTEST_MAIN(TestAccount)
#include "TestAccount.moc"
