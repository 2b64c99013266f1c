#include "core/service/Auth.h"
#include "core/service/TokenResolver.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "support/FakeSecretService.h"
#include "support/PrivateBus.h"
#include "support/SecretServiceProbe.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QUuid>

namespace razu::platform {
// Readable failures for QCOMPARE.
char* toString(const KeychainLookup& lookup) {
    static const char* const kinds[] = {"found", "unknown", "absent"};
    return QTest::toString(
        QStringLiteral("%1(%2)").arg(QLatin1String(kinds[int(lookup.kind)]), lookup.text));
}
} // namespace razu::platform

using namespace razu;
using platform::SystemKeychain;

namespace {

const QString kService = QStringLiteral("brisquel");
const QString kLockedFailure =
    QStringLiteral("The OS credential store could not be read (the keyring is locked) — it may be "
                   "locked; this is NOT the same as having no credential. Unlock the keyring or "
                   "export BRISQUEL_TOKEN.");

// Tests share the session's keyring, so every test works under an origin of its own.
QString freshOrigin() {
    return QStringLiteral("https://keychain-%1.example")
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
}

QMap<QString, QString> attributesOf(const QString& origin) {
    return {{QStringLiteral("service"), kService}, {QStringLiteral("account"), origin}};
}

} // namespace

QString childOrigin() {
    return qEnvironmentVariable("RAZU_KEYCHAIN_ORIGIN");
}

// Runs in a child process whose session bus is a private one (see runInPrivateSession), so
// that it can lock the keyring or do without a Secret Service at all.
class InPrivateSession : public QObject {
    Q_OBJECT
private slots:
    void lockedKeyring() {
        const QString origin = freshOrigin();
        const QString missing = freshOrigin();
        QCOMPARE(SystemKeychain().write(kService, origin, QStringLiteral("tok-1")), std::nullopt);
        test::SecretServiceProbe probe;
        QVERIFY2(probe.lockDefault(), qPrintable(probe.error()));

        SystemKeychain keychain;
        const KeychainLookup locked =
            KeychainLookup::unknown(QStringLiteral("the keyring is locked"));
        QCOMPARE(keychain.lookup(kService, origin), locked);
        QCOMPARE(keychain.lookup(kService, missing), locked);
        QCOMPARE(SystemKeychain().write(kService, origin, QStringLiteral("tok-2")),
                 QStringLiteral("the keyring is locked"));
        QCOMPARE(SystemKeychain().write(kService, missing, QStringLiteral("tok-2")),
                 QStringLiteral("the keyring is locked"));
        QCOMPARE(SystemKeychain().remove(kService, origin),
                 QStringLiteral("the keyring is locked"));

        bool configRead = false;
        TokenResolver resolver(origin, {}, std::make_shared<SystemKeychain>(), [&](const QString&) {
            configRead = true;
            return std::optional<QString>(QStringLiteral("tok-file"));
        });
        QCOMPARE(resolver.resolve(),
                 (ResolvedToken{std::nullopt, TokenSource::none, kLockedFailure}));
        QVERIFY2(!configRead, "a locked keyring must not fall through to the config file");

        // The environment is looked at first, so it still works with the keyring locked.
        TokenResolver withEnv(origin, {{QStringLiteral("BRISQUEL_TOKEN"), QStringLiteral("t")}},
                              std::make_shared<SystemKeychain>(), {});
        QCOMPARE(withEnv.resolve().source, TokenSource::env);
    }

    // The cases of a keyring without a default collection, against the test's own Secret
    // Service (see TestSystemKeychain::aSignInMakesTheDefaultKeyring), each in a process of
    // its own as a program started again would be. The origin comes from the parent.
    void lookupWithoutADefaultKeyring() {
        QCOMPARE(SystemKeychain().lookup(kService, childOrigin()), KeychainLookup::absent());
    }
    void storeWithoutADefaultKeyring() {
        QCOMPARE(SystemKeychain().write(kService, childOrigin(), QStringLiteral("tok-new")),
                 std::nullopt);
    }
    void readBackAfterARestart() {
        QCOMPARE(SystemKeychain().lookup(kService, childOrigin()),
                 KeychainLookup::found(QStringLiteral("tok-new")));
    }
    void newKeyringDeclined() {
        QCOMPARE(SystemKeychain().write(kService, childOrigin(), QStringLiteral("tok-new")),
                 QStringLiteral("no default keyring to store the item in"));
        QCOMPARE(SystemKeychain().lookup(kService, childOrigin()), KeychainLookup::absent());
    }

    void noSecretService() {
        const QString origin = freshOrigin();
        SystemKeychain keychain;
        const KeychainLookup answer = keychain.lookup(kService, origin);
        QCOMPARE(answer.kind, KeychainLookup::Kind::unknown);
        QVERIFY2(answer.text.startsWith(QLatin1String("no Secret Service: ")),
                 qPrintable(answer.text));

        const ResolvedToken resolved = Auth::resolveToken(origin, {}, keychain, [](const QString&) {
            return std::optional<QString>(QStringLiteral("tok-file"));
        });
        QCOMPARE(resolved.token, std::nullopt);
        QCOMPARE(resolved.failure,
                 "The OS credential store could not be read (" + answer.text +
                     ") — it may be locked; this is NOT the same as having no credential. "
                     "Unlock the keyring or export BRISQUEL_TOKEN.");

        QVERIFY(SystemKeychain().write(kService, origin, QStringLiteral("t")).has_value());
        QVERIFY(SystemKeychain().remove(kService, origin).has_value());
    }
};

class TestSystemKeychain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"),
                 "needs the test session's keyring: run inside scripts/with-session");
    }

    void writesReadsUpdatesAndDeletes() {
        const QString origin = freshOrigin();
        SystemKeychain keychain;
        test::SecretServiceProbe probe;
        QCOMPARE(keychain.lookup(kService, origin), KeychainLookup::absent());

        QCOMPARE(SystemKeychain().write(kService, origin, QStringLiteral("tok-1")), std::nullopt);
        QCOMPARE(keychain.lookup(kService, origin), KeychainLookup::found(QStringLiteral("tok-1")));
        const auto created = probe.search(attributesOf(origin));
        QVERIFY2(created, qPrintable(probe.error()));
        QCOMPARE(created->unlocked.size(), 1);
        const auto attributes = probe.attributes(created->unlocked.first());
        QVERIFY2(attributes, qPrintable(probe.error()));
        QCOMPARE(attributes->value(QStringLiteral("service")), kService);
        QCOMPARE(attributes->value(QStringLiteral("account")), origin);

        // In place: the same item, new data, no second item.
        const QString spaced = QStringLiteral(" tök 2 ");
        QCOMPARE(SystemKeychain().write(kService, origin, spaced), std::nullopt);
        QCOMPARE(keychain.lookup(kService, origin), KeychainLookup::found(spaced));
        const auto updated = probe.search(attributesOf(origin));
        QVERIFY(updated);
        QCOMPARE(updated->unlocked, created->unlocked);

        // Another account under the same service is a different item.
        const QString other = freshOrigin();
        QCOMPARE(keychain.lookup(kService, other), KeychainLookup::absent());

        QCOMPARE(SystemKeychain().remove(kService, origin), std::nullopt);
        QCOMPARE(keychain.lookup(kService, origin), KeychainLookup::absent());
        QCOMPARE(SystemKeychain().remove(kService, origin), std::nullopt);
    }

    void findsItemsOfOtherPrograms_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<KeychainLookup>("expected");
        QTest::newRow("text") << QByteArray("tok-cli") << "text/plain"
                              << KeychainLookup::found(QStringLiteral("tok-cli"));
        QTest::newRow("bytes that are text") << QByteArray("tök") << "application/octet-stream"
                                             << KeychainLookup::found(QStringLiteral("tök"));
        QTest::newRow("empty") << QByteArray() << "text/plain" << KeychainLookup::found(QString());
        QTest::newRow("not utf-8")
            << QByteArray("\xff\xfe\x41", 3) << "application/octet-stream"
            << KeychainLookup::unknown(QStringLiteral("keyring item is not utf-8 text"));
    }
    void findsItemsOfOtherPrograms() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, contentType);
        QFETCH(KeychainLookup, expected);
        const QString origin = freshOrigin();
        test::SecretServiceProbe probe;
        // Stored by another program: its own schema name and an extra attribute.
        QMap<QString, QString> attributes = attributesOf(origin);
        attributes.insert(QStringLiteral("xdg:schema"), QStringLiteral("org.example.Other"));
        attributes.insert(QStringLiteral("application"), QStringLiteral("brisquel-cli"));
        QVERIFY2(probe.createItem(attributes, bytes, contentType), qPrintable(probe.error()));

        SystemKeychain keychain;
        QCOMPARE(keychain.lookup(kService, origin), expected);
        if (expected.kind == KeychainLookup::Kind::unknown) {
            QCOMPARE(Auth::resolveToken(origin, {}, keychain, {}).failure,
                     QStringLiteral("The OS credential store could not be read (keyring item "
                                    "is not utf-8 text) — it may be locked; this is NOT the same "
                                    "as having no credential. Unlock the keyring or export "
                                    "BRISQUEL_TOKEN."));
        }
        QCOMPARE(SystemKeychain().remove(kService, origin), std::nullopt);
        QCOMPARE(probe.search(attributesOf(origin))->unlocked.size(), 0);
    }

    void resolverReadsTheKeychain() {
        const QString origin = freshOrigin();
        QCOMPARE(SystemKeychain().write(kService, origin, QStringLiteral("tok-kc")), std::nullopt);
        TokenResolver resolver(origin, {}, std::make_shared<SystemKeychain>(), {});
        QCOMPARE(resolver.resolve(),
                 (ResolvedToken{QStringLiteral("tok-kc"), TokenSource::keychain, std::nullopt}));
        QCOMPARE(SystemKeychain().remove(kService, origin), std::nullopt);
        QCOMPARE(resolver.resolve().token, QStringLiteral("tok-kc")); // cached
        resolver.invalidate();
        QCOMPARE(resolver.resolve(), ResolvedToken());
    }

    void lockedKeyringIsUnknown() {
        test::PrivateBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        QVERIFY2(bus.startKeyring(QStringLiteral("private-keyring")), qPrintable(bus.error()));
        runInPrivateSession(bus, QStringLiteral("lockedKeyring"));
    }

    // A keyring started on demand by a desktop that never made one has no default
    // collection: a lookup stays without a prompt, a sign-in's write asks the keyring for a
    // default collection (its password prompt, answered here), stores the token there, and
    // a program started again reads it back. Declined, the write fails with the words the
    // sign-in reports and nothing is stored.
    void aSignInMakesTheDefaultKeyring_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("prompt accepted") << true;
        QTest::newRow("prompt declined") << false;
    }
    void aSignInMakesTheDefaultKeyring() {
        QFETCH(bool, accept);
        test::PrivateBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        test::FakeSecretService secrets(bus.connect(QStringLiteral("secrets")));
        QVERIFY(secrets.start());
        secrets.answerPrompts(accept);
        const QString origin = freshOrigin();

        runInPrivateSession(bus, QStringLiteral("lookupWithoutADefaultKeyring"), origin);
        QCOMPARE(secrets.promptsShown(), 0);
        if (!accept) {
            runInPrivateSession(bus, QStringLiteral("newKeyringDeclined"), origin);
            QCOMPARE(secrets.promptsShown(), 1);
            QCOMPARE(secrets.secretFor(attributesOf(origin)), QByteArray());
            return;
        }
        runInPrivateSession(bus, QStringLiteral("storeWithoutADefaultKeyring"), origin);
        QCOMPARE(secrets.promptsShown(), 1);
        QCOMPARE(secrets.collectionsAskedFor(), QStringList{QStringLiteral("default")});
        QCOMPARE(secrets.secretFor(attributesOf(origin)), QByteArray("tok-new"));
        runInPrivateSession(bus, QStringLiteral("readBackAfterARestart"), origin);
        QCOMPARE(secrets.promptsShown(), 1);
    }

    void missingSecretServiceIsUnknown() {
        test::PrivateBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        runInPrivateSession(bus, QStringLiteral("noSecretService"));
    }

private:
    // The keychain layer talks to the process's session bus, chosen once per process, so a
    // case on another bus runs in a child of this executable.
    // The event loop runs meanwhile, for a Secret Service of this process's own.
    void runInPrivateSession(test::PrivateBus& bus, const QString& function,
                             const QString& origin = {}) {
        QProcess child;
        QProcessEnvironment env = bus.sessionEnvironment();
        env.insert(QStringLiteral("RAZU_KEYCHAIN_PRIVATE_SESSION"), QStringLiteral("1"));
        if (!origin.isEmpty()) env.insert(QStringLiteral("RAZU_KEYCHAIN_ORIGIN"), origin);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {function});
        QVERIFY(child.waitForStarted(10000));
        if (!QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 60000)) {
            child.kill();
            child.waitForFinished(3000);
            QFAIL(child.readAll().constData());
        }
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("RAZU_KEYCHAIN_PRIVATE_SESSION")) {
        InPrivateSession checks;
        return QTest::qExec(&checks, argc, argv);
    }
    TestSystemKeychain test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSystemKeychain.moc"
