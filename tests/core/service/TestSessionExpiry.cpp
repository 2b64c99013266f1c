#include "core/service/SessionExpiry.h"

#include <QTest>

using namespace razu;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
const std::optional<QString> kNone;
const std::optional<QString> kEmpty = QString();
const std::optional<QString> kA = QStringLiteral("token-a");
const std::optional<QString> kB = QStringLiteral("token-b");
} // namespace

class TestSessionExpiry : public QObject {
    Q_OBJECT
private slots:
    void freshValueExpiresNothing() {
        const SessionExpiry expiry;
        for (const auto& token : {kNone, kEmpty, kA})
            QVERIFY(!expiry.isExpired(token));
        QCOMPARE(expiry.description(), QStringLiteral("SessionExpiry(none)"));
    }

    void expiresExactlyTheRejectedToken() {
        SessionExpiry expiry;
        QVERIFY(expiry.reject(kA));
        QVERIFY(expiry.isExpired(kA));
        QVERIFY(!expiry.isExpired(kB));
        QVERIFY(!expiry.isExpired(kEmpty));
        QVERIFY(!expiry.isExpired(kNone));

        QVERIFY2(!expiry.reject(kA), "the same rejection again is not new");

        QVERIFY(expiry.reject(kB));
        QVERIFY(!expiry.isExpired(kA));
        QVERIFY(expiry.isExpired(kB));
    }

    void blankRejectionsKeepTheEarlierOne() {
        SessionExpiry expiry;
        QVERIFY(expiry.reject(kA));
        const SessionExpiry before = expiry;
        QVERIFY(!expiry.reject(kEmpty));
        QVERIFY(!expiry.reject(kNone));
        QCOMPARE(expiry, before);
        QVERIFY(expiry.isExpired(kA));
    }

    void clearForgets() {
        SessionExpiry expiry;
        expiry.reject(kA);
        expiry.clear();
        QCOMPARE(expiry, SessionExpiry());
        QVERIFY(!expiry.isExpired(kA));
        QVERIFY(expiry.reject(kA));
    }

    void fingerprints_data() {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("absent") << kNone << kNone;
        QTest::newRow("empty") << kEmpty << kNone;
        QTest::newRow("ascii")
            << std::optional<QString>("abc")
            << std::optional<QString>(
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTest::newRow("utf-8 bytes")
            << std::optional<QString>(QStringLiteral("tök"))
            << std::optional<QString>(
                   "2c0edbabf162720a9136d3705445464cb3d57b313c967ee52616084ec8a7e31d");
    }
    void fingerprints() {
        QFETCH(std::optional<QString>, token);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(SessionExpiry::fingerprint(token), expected);
    }

    void describesWithoutTheWholeFingerprint() {
        SessionExpiry expiry;
        expiry.reject(QStringLiteral("abc"));
        QCOMPARE(expiry.rejected->size(), 64);
        QCOMPARE(expiry.description(), QStringLiteral("SessionExpiry(rejected: ba7816bf…)"));
    }
};

QTEST_GUILESS_MAIN(TestSessionExpiry)
#include "TestSessionExpiry.moc"
