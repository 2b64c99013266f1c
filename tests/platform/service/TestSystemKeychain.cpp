#include "core/service/Auth.h"
#include "core/service/TokenResolver.h"
#include "platform/linux/SecretServiceKeychain.h"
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

    void missingSecretServiceIsUnknown() {
        test::PrivateBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        runInPrivateSession(bus, QStringLiteral("noSecretService"));
    }

private:
    // The keychain layer talks to the process's session bus, chosen once per process, so a
    // case on another bus runs in a child of this executable.
    void runInPrivateSession(test::PrivateBus& bus, const QString& function) {
        QProcess child;
        QProcessEnvironment env = bus.sessionEnvironment();
        env.insert(QStringLiteral("RAZU_KEYCHAIN_PRIVATE_SESSION"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {function});
        QVERIFY(child.waitForFinished(60000));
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
