#include "core/rewind/RewindIdentity.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

using namespace razu;

namespace {

// "signedOut", "unknown", or an owner key: short to write in a table.
RewindIdentity identity(const QString& code) {
    if (code == QLatin1String("signedOut")) return RewindIdentity::signedOut();
    if (code == QLatin1String("unknown")) return RewindIdentity::unknown();
    return RewindIdentity::owner(code);
}

// "none", "keep", "all" or "notOwnedBy <key>", followed by " refetch" when it refetches.
QString describe(const std::optional<RewindIdentity::Change>& change) {
    if (!change) return QStringLiteral("none");
    using Kind = RewindIdentity::Change::Frames::Kind;
    QString text;
    switch (change->frames.kind()) {
    case Kind::keep:
        text = QStringLiteral("keep");
        break;
    case Kind::all:
        text = QStringLiteral("all");
        break;
    case Kind::notOwnedBy:
        text = QStringLiteral("notOwnedBy ") + change->frames.ownerKey().value_or("?");
        break;
    }
    if (change->refetchSettings) text += QStringLiteral(" refetch");
    return text;
}

} // namespace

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

    void changes_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("change");

        QTest::newRow("same owner") << "a"
                                    << "a"
                                    << "none";
        QTest::newRow("still signed out") << "signedOut"
                                          << "signedOut"
                                          << "none";
        QTest::newRow("still unknown") << "unknown"
                                       << "unknown"
                                       << "none";

        QTest::newRow("owner signs out") << "a"
                                         << "signedOut"
                                         << "all";
        QTest::newRow("unknown turns out signed out") << "unknown"
                                                      << "signedOut"
                                                      << "all";

        QTest::newRow("owner becomes unknown") << "a"
                                               << "unknown"
                                               << "keep";
        QTest::newRow("signed out becomes unknown") << "signedOut"
                                                    << "unknown"
                                                    << "keep";

        QTest::newRow("unknown turns out owner") << "unknown"
                                                 << "a"
                                                 << "notOwnedBy a refetch";
        QTest::newRow("sign in") << "signedOut"
                                 << "a"
                                 << "notOwnedBy a refetch";
        QTest::newRow("switch owner") << "a"
                                      << "b"
                                      << "notOwnedBy b refetch";
        // Keys compare whole: a key that only extends another is another owner.
        QTest::newRow("longer key") << "https://x#ab"
                                    << "https://x#abc"
                                    << "notOwnedBy https://x#abc refetch";
    }
    void changes() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, change);
        QCOMPARE(describe(identity(to).change(identity(from))), change);
    }
};

QTEST_GUILESS_MAIN(TestRewindIdentity)
#include "TestRewindIdentity.moc"
