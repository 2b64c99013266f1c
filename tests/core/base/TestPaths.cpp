#include "core/base/Paths.h"

#include "support/EnvOverride.h"

#include <QTest>

using namespace razu;
using razu::test::EnvOverride;

namespace {

// A home that need not exist: the paths are only computed.
constexpr const char* kHome = "/home/razu-test";

} // namespace

class TestPaths : public QObject {
    Q_OBJECT
private slots:
    // The XDG base-directory rules: an unset or empty variable means the default under
    // home, and a value that is not an absolute path is invalid and ignored.
    void xdgValues_data() {
        QTest::addColumn<QByteArray>("value"); // null: unset
        QTest::addColumn<QString>("base");     // the base folder the value stands for

        const QString dataDefault = QStringLiteral("/home/razu-test/.local/share");
        QTest::newRow("unset") << QByteArray() << dataDefault;
        QTest::newRow("empty") << QByteArray("") << dataDefault;
        QTest::newRow("absolute") << QByteArray("/srv/data") << QStringLiteral("/srv/data");
        QTest::newRow("absolute, untidy")
            << QByteArray("/srv//data/./x/../") << QStringLiteral("/srv/data");
        QTest::newRow("relative") << QByteArray("data") << dataDefault;
        QTest::newRow("dot relative") << QByteArray("./data") << dataDefault;
        QTest::newRow("parent relative") << QByteArray("../data") << dataDefault;
        QTest::newRow("tilde is not expanded") << QByteArray("~/data") << dataDefault;
        QTest::newRow("leading space") << QByteArray(" /srv/data") << dataDefault;
        // Qt reads a leading colon as a resource path, which it calls absolute.
        QTest::newRow("colon prefix") << QByteArray(":data") << dataDefault;
        QTest::newRow("colon slash prefix") << QByteArray(":/data") << dataDefault;
    }
    void xdgValues() {
        QFETCH(QByteArray, value);
        QFETCH(QString, base);
        EnvOverride home("HOME", kHome);
        const char* raw = value.isNull() ? nullptr : value.constData();

        {
            EnvOverride data("XDG_DATA_HOME", raw);
            QCOMPARE(paths::applicationSupport(), base + QStringLiteral("/BrisquelRazu"));
            QCOMPARE(paths::outboxRoot(), base + QStringLiteral("/BrisquelRazu/outbox"));
        }
        {
            // The same value under the config variable, whose default is ~/.config.
            EnvOverride config("XDG_CONFIG_HOME", raw);
            QString configBase = base;
            configBase.replace(QStringLiteral("/.local/share"), QStringLiteral("/.config"));
            QCOMPARE(paths::defaultsFile(),
                     configBase + QStringLiteral("/BrisquelRazu/defaults.conf"));
        }
    }

    // The command-line tool's folder is fixed under home: it is shared with a tool that
    // does not read XDG_CONFIG_HOME.
    void cliFolderIgnoresXdg() {
        EnvOverride home("HOME", kHome);
        EnvOverride config("XDG_CONFIG_HOME", "/srv/config");
        QCOMPARE(paths::cliConfigDirectory(), QStringLiteral("/home/razu-test/.config/brisquel"));
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "TestPaths.moc"
