#include "core/base/Defaults.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>

using namespace razu;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestDefaults : public QObject {
    Q_OBJECT
private slots:
    // What each reader makes of a written value, read back from the file by a later run.
    void readers_data() {
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<std::optional<QString>>("string");
        QTest::addColumn<std::optional<bool>>("boolean");
        QTest::addColumn<std::optional<double>>("number");

        using S = std::optional<QString>;
        using B = std::optional<bool>;
        using N = std::optional<double>;
        const auto str = [](const char* s) { return S(QString::fromUtf8(s)); };

        QTest::newRow("plain text")
            << QVariant(QStringLiteral("bottomLeft")) << str("bottomLeft") << B() << N();
        QTest::newRow("empty text") << QVariant(QString()) << str("") << B() << N();
        // The settings file gives these characters meanings of its own.
        QTest::newRow("commas") << QVariant(QStringLiteral("a, b,c")) << str("a, b,c") << B()
                                << N();
        QTest::newRow("file syntax") << QVariant(QStringLiteral("k=v; [g] # x \\ \"q\""))
                                     << str("k=v; [g] # x \\ \"q\"") << B() << N();
        QTest::newRow("outer spaces")
            << QVariant(QStringLiteral("  padded  ")) << str("  padded  ") << B() << N();
        QTest::newRow("leading @")
            << QVariant(QStringLiteral("@Invalid()")) << str("@Invalid()") << B() << N();
        QTest::newRow("line breaks")
            << QVariant(QStringLiteral("one\ntwo\r\n")) << str("one\ntwo\r\n") << B() << N();
        QTest::newRow("non-ASCII")
            << QVariant(QStringLiteral("⌘⇧K — café")) << str("⌘⇧K — café") << B() << N();

        QTest::newRow("true") << QVariant(true) << str("true") << B(true) << N();
        QTest::newRow("false") << QVariant(false) << str("false") << B(false) << N();
        QTest::newRow("text true")
            << QVariant(QStringLiteral("TRUE")) << str("TRUE") << B(true) << N();
        QTest::newRow("text yes") << QVariant(QStringLiteral("yes")) << str("yes") << B() << N();

        QTest::newRow("integer") << QVariant(10) << str("10") << B() << N(10);
        QTest::newRow("one") << QVariant(1) << str("1") << B(true) << N(1);
        QTest::newRow("zero") << QVariant(0) << str("0") << B(false) << N(0);
        QTest::newRow("negative") << QVariant(-3) << str("-3") << B() << N(-3);
        QTest::newRow("fraction") << QVariant(2.5) << str("2.5") << B() << N(2.5);
        QTest::newRow("large") << QVariant(qint64(1) << 40) << str("1099511627776") << B()
                               << N(1099511627776.0);
        QTest::newRow("number as text")
            << QVariant(QStringLiteral(" 7 ")) << str(" 7 ") << B() << N(7);
        QTest::newRow("not a number") << QVariant(QStringLiteral("7s")) << str("7s") << B() << N();
    }
    void readers() {
        QFETCH(QVariant, written);
        QFETCH(std::optional<QString>, string);
        QFETCH(std::optional<bool>, boolean);
        QFETCH(std::optional<double>, number);
        QTemporaryDir temp;
        const QString file = temp.filePath(QStringLiteral("defaults.conf"));
        const QString key = QStringLiteral("toastCorner");

        Defaults(file).set(key, written);
        // A new instance reads the file, as the next launch does.
        const Defaults later(file);
        QVERIFY(later.contains(key));
        QCOMPARE(later.string(key), string);
        QCOMPARE(later.boolean(key), boolean);
        QCOMPARE(later.number(key), number);
    }

    void bytesSurvive() {
        QTemporaryDir temp;
        const QString file = temp.filePath(QStringLiteral("defaults.conf"));
        const QByteArray bytes("\x00\xff{\"a\":1}\n=;,\x01", 14);
        Defaults(file).set(QStringLiteral("rewindSettingsByOwner"), bytes);
        const Defaults later(file);
        QCOMPARE(later.data(QStringLiteral("rewindSettingsByOwner")),
                 std::optional<QByteArray>(bytes));
        // Text comes back as its UTF-8 bytes.
        Defaults(file).set(QStringLiteral("summonHotkey"), QStringLiteral("⌘K"));
        QCOMPARE(Defaults(file).data(QStringLiteral("summonHotkey")),
                 std::optional<QByteArray>(QStringLiteral("⌘K").toUtf8()));
    }

    // A key is absent only when nothing is stored under it; every reader says so.
    void absentKeys() {
        QTemporaryDir temp;
        const QString file = temp.filePath(QStringLiteral("sub/defaults.conf"));
        Defaults defaults(file);
        const QString key = QStringLiteral("nudgeHour");
        const auto absent = [&] {
            return !defaults.contains(key) && !defaults.string(key) && !defaults.boolean(key) &&
                   !defaults.number(key) && !defaults.data(key) && !defaults.value(key).isValid();
        };
        QVERIFY(absent());

        defaults.set(key, 0);
        QVERIFY(defaults.contains(key));
        QCOMPARE(defaults.number(key), std::optional<double>(0));
        // The folder is made for the file on the first write.
        QVERIFY(QFile::exists(file));

        defaults.remove(key);
        QVERIFY(absent());
        QVERIFY(!Defaults(file).contains(key));
        // Removing what is not there is no error.
        defaults.remove(key);
        QVERIFY(absent());
    }

    // Keys are case-sensitive names of their own: neither groups nor each other.
    void keysAreDistinct() {
        QTemporaryDir temp;
        const QString file = temp.filePath(QStringLiteral("defaults.conf"));
        Defaults defaults(file);
        defaults.set(QStringLiteral("token"), QStringLiteral("lower"));
        defaults.set(QStringLiteral("Token"), QStringLiteral("upper"));
        const Defaults later(file);
        QCOMPARE(later.string(QStringLiteral("token")), std::optional<QString>("lower"));
        QCOMPARE(later.string(QStringLiteral("Token")), std::optional<QString>("upper"));
    }

    // `changed` names the key after the value is in place, for every set and remove.
    void changeSignal() {
        QTemporaryDir temp;
        Defaults defaults(temp.filePath(QStringLiteral("defaults.conf")));
        QSignalSpy spy(&defaults, &Defaults::changed);
        std::optional<double> seen;
        connect(&defaults, &Defaults::changed, this,
                [&](const QString& key) { seen = defaults.number(key); });

        defaults.set(QStringLiteral("toastSeconds"), 4);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("toastSeconds"));
        QCOMPARE(seen, std::optional<double>(4));

        defaults.set(QStringLiteral("toastSeconds"), 4); // the same value again
        QCOMPARE(spy.size(), 2);

        defaults.remove(QStringLiteral("toastSeconds"));
        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy.at(2).at(0).toString(), QStringLiteral("toastSeconds"));
        QCOMPARE(seen, std::optional<double>());
    }

    // Writers on several threads lose nothing, and each write is announced on its thread.
    void writesFromManyThreads() {
        QTemporaryDir temp;
        const QString file = temp.filePath(QStringLiteral("defaults.conf"));
        Defaults defaults(file);
        std::atomic<int> announced{0};
        connect(
            &defaults, &Defaults::changed, this, [&](const QString&) { ++announced; },
            Qt::DirectConnection);

        constexpr int kThreads = 4;
        constexpr int kKeys = 50;
        QThreadPool pool;
        pool.setMaxThreadCount(kThreads);
        for (int t = 0; t < kThreads; ++t) {
            pool.start([&defaults, t] {
                for (int i = 0; i < kKeys; ++i)
                    defaults.set(QStringLiteral("k%1_%2").arg(t).arg(i), t * 1000 + i);
            });
        }
        for (int i = 0; i < kKeys; ++i)
            QVERIFY(!defaults.string(QStringLiteral("absent")));
        pool.waitForDone();

        QCOMPARE(announced.load(), kThreads * kKeys);
        const Defaults later(file);
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kKeys; ++i)
                QCOMPARE(later.number(QStringLiteral("k%1_%2").arg(t).arg(i)),
                         std::optional<double>(t * 1000 + i));
    }
};

QTEST_GUILESS_MAIN(TestDefaults)
#include "TestDefaults.moc"
