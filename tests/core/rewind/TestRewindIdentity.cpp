#include "core/rewind/RewindIdentity.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

using namespace razu;

class TestRewindIdentity : public QObject {
    Q_OBJECT
private slots:
    void resolves() {
        const QString origin = QStringLiteral("https://brisquel.example");
        QCOMPARE(RewindIdentity::resolve(origin, QStringLiteral("tok"), true),
                 RewindIdentity::unknown());
        QCOMPARE(RewindIdentity::resolve(origin, std::nullopt, false), RewindIdentity::signedOut());
        QCOMPARE(RewindIdentity::resolve(origin, QString(), false), RewindIdentity::signedOut());

        const auto owner = RewindIdentity::resolve(origin, QStringLiteral("tok"), false);
        const QString expected =
            origin + "#" +
            QCryptographicHash::hash("tok", QCryptographicHash::Sha256).left(12).toHex();
        QCOMPARE(owner.ownerKey(), std::optional<QString>(expected));
        QCOMPARE(owner.ownerKey()->size(), origin.size() + 25);
        QVERIFY(QRegularExpression("#[0-9a-f]{24}$").match(*owner.ownerKey()).hasMatch());

        // Blanks are a token; origins are taken as given.
        QVERIFY(RewindIdentity::resolve(origin, QStringLiteral(" "), false).isOwner());
        QVERIFY(RewindIdentity::resolve(origin + "/", QStringLiteral("tok"), false) != owner);
        QVERIFY(RewindIdentity::resolve(origin.toUpper(), QStringLiteral("tok"), false) != owner);
        QCOMPARE(RewindIdentity::resolve(origin, QStringLiteral("tok"), false), owner);
        QVERIFY(!RewindIdentity::signedOut().ownerKey());
    }
};

QTEST_GUILESS_MAIN(TestRewindIdentity)
#include "TestRewindIdentity.moc"
