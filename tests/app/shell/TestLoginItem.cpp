#include "app/shell/LoginItem.h"
#include "support/StderrCapture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

using namespace razu;
using namespace razu::test;

namespace {

// Reads an Exec value back the way the desktop entry rules define it: first the escapes of
// a string value, then the quoting of the arguments, then the "%%" field code.
std::optional<QStringList> parseExec(const QString& value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\') {
            text += value[i];
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        const QChar c = value[i];
        if (c == u's')
            text += u' ';
        else if (c == u'n')
            text += u'\n';
        else if (c == u't')
            text += u'\t';
        else if (c == u'r')
            text += u'\r';
        else if (c == u'\\')
            text += u'\\';
        else
            return std::nullopt;
    }
    QStringList arguments;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u' ') {
            if (inArgument) arguments << current;
            current.clear();
            inArgument = false;
        } else if (c == u'"') {
            inArgument = true;
            for (++i;; ++i) {
                if (i == text.size()) return std::nullopt; // unterminated
                if (text[i] == u'"') break;
                if (text[i] == u'\\') {
                    if (++i == text.size()) return std::nullopt;
                    if (!QStringLiteral("\"`$\\").contains(text[i])) return std::nullopt;
                }
                current += text[i];
            }
        } else {
            // Outside quotes, none of the reserved characters may appear.
            if (QStringLiteral("\t\n'\\><~|&;$*?#()`").contains(c)) return std::nullopt;
            inArgument = true;
            current += c;
        }
    }
    if (inArgument) arguments << current;
    for (QString& argument : arguments) {
        QString expanded;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] == u'%') {
                if (i + 1 == argument.size() || argument[i + 1] != u'%') return std::nullopt;
                ++i;
            }
            expanded += argument[i];
        }
        argument = expanded;
    }
    return arguments;
}

QString execLineOf(const QString& desktopFile) {
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Exec=")) return QString::fromUtf8(line.mid(5));
    return {};
}

} // namespace

class TestLoginItem : public QObject {
    Q_OBJECT
private slots:
    void execValueReadsBackAsTheSameProgram_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/usr/bin/brisquel-razu";
        QTest::newRow("spaces") << "/home/a b/My Apps/brisquel-razu";
        QTest::newRow("percent") << "/opt/100%/b%f%%";
        QTest::newRow("double quote") << "/opt/say \"hi\"/b";
        QTest::newRow("single quote") << "/opt/it's/b";
        QTest::newRow("backslash") << "/opt/a\\b\\\\c/b";
        QTest::newRow("dollar and backtick") << "/opt/$HOME/`id`/b";
        QTest::newRow("shell characters") << "/opt/~#&;|<>*?()/b";
        QTest::newRow("tab and newline") << "/opt/a\tb\nc/b";
        QTest::newRow("trailing backslash") << "/opt/x\\";
    }
    void execValueReadsBackAsTheSameProgram() {
        QFETCH(QString, program);
        const QString value = LoginItem::execValue({program});
        QVERIFY(!value.contains(u'\n'));
        QCOMPARE(parseExec(value), std::optional<QStringList>(QStringList{program}));
    }

    void registersAndUnregisters() {
        TempHome home;
        QCOMPARE(LoginItem::desktopFile(),
                 home.filePath(".config/autostart/brisquel-razu.desktop"));
        QVERIFY(!LoginItem::isEnabled());
        const QString program = "/opt/Brisquel Vuze/brisquel-razu";
        QCOMPARE(LoginItem::setEnabled(true, program), std::nullopt);
        QVERIFY(LoginItem::isEnabled());
        QCOMPARE(parseExec(execLineOf(LoginItem::desktopFile())),
                 std::optional<QStringList>(QStringList{program}));

        QCOMPARE(LoginItem::setEnabled(false, program), std::nullopt);
        QVERIFY(!QFile::exists(LoginItem::desktopFile()));
        QVERIFY(!LoginItem::isEnabled());
        QCOMPARE(LoginItem::setEnabled(false, program), std::nullopt); // nothing to remove

        // A launcher looks the program up before it expands "%%": such a path is handed to
        // a fixed shell command as data.
        const QString percent = "/opt/100%/brisquel-razu";
        QCOMPARE(LoginItem::setEnabled(true, percent), std::nullopt);
        QCOMPARE(parseExec(execLineOf(LoginItem::desktopFile())),
                 std::optional<QStringList>({"/bin/sh", "-c", "exec \"$0\"", percent}));
    }

    // An installed copy (the one PATH finds under its name) is named by its name; any other
    // copy by its full path.
    void theEntryNamesAnInstalledCopyByName() {
        TempHome home;
        const auto makeProgram = [&](const QString& path) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        };
        const QString installed = home.filePath("prefix/bin/brisquel-razu");
        const QString checkout = home.filePath("checkout/build-run/src/brisquel-razu");
        makeProgram(installed);
        makeProgram(checkout);
        // A link on PATH to the installed program, as /usr/bin may hold.
        QVERIFY(QDir().mkpath(home.filePath("links")));
        QVERIFY(QFile::link(installed, home.filePath("links/brisquel-razu")));

        const QByteArray savedPath = qgetenv("PATH");
        const auto restore = qScopeGuard([&] { qputenv("PATH", savedPath); });
        const auto entryFor = [&](const QString& path, const QString& program) {
            qputenv("PATH", path.toLocal8Bit());
            return LoginItem::programForEntry(program);
        };
        const QString bin = home.filePath("prefix/bin");
        const QString links = home.filePath("links");
        QCOMPARE(entryFor(bin + ":/usr/bin", installed), QStringLiteral("brisquel-razu"));
        QCOMPARE(entryFor(links, installed), QStringLiteral("brisquel-razu"));
        QCOMPARE(entryFor(bin, checkout), checkout);              // PATH finds another copy
        QCOMPARE(entryFor("/nonexistent", installed), installed); // off PATH
        QCOMPARE(entryFor(home.filePath("checkout") + ":" + bin, checkout), checkout);

        // The running program (this test) registers itself: by name once PATH finds it.
        const QString self = QCoreApplication::applicationFilePath();
        qputenv("PATH", QFileInfo(self).absolutePath().toLocal8Bit());
        QCOMPARE(LoginItem::setEnabled(true), std::nullopt);
        QCOMPARE(parseExec(execLineOf(LoginItem::desktopFile())),
                 std::optional<QStringList>(QStringList{QFileInfo(self).fileName()}));
        qputenv("PATH", "/nonexistent");
        QCOMPARE(LoginItem::setEnabled(true), std::nullopt);
        QCOMPARE(parseExec(execLineOf(LoginItem::desktopFile())),
                 std::optional<QStringList>(QStringList{self}));
    }

    void hiddenEntryIsOff() {
        TempHome home;
        QVERIFY(QDir().mkpath(home.filePath(".config/autostart")));
        QFile file(LoginItem::desktopFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nExec=x\nHidden = true\n"
                   "[Desktop Action other]\nHidden=false\n");
        file.close();
        QVERIFY(!LoginItem::isEnabled());
    }

    void failuresAreLoggedAndReturned() {
        TempHome home;
        // A folder where the entry should be: it can be neither written nor removed.
        QVERIFY(QDir().mkpath(LoginItem::desktopFile()));
        StderrCapture capture;
        const auto registered = LoginItem::setEnabled(true, "/usr/bin/x");
        const auto unregistered = LoginItem::setEnabled(false, "/usr/bin/x");
        const QStringList lines = capture.finish().split('\n', Qt::SkipEmptyParts);
        QVERIFY(registered && !registered->isEmpty());
        QVERIFY(unregistered && !unregistered->isEmpty());
        QCOMPARE(lines,
                 (QStringList{"brisquel-snap: login item register failed: " + *registered,
                              "brisquel-snap: login item unregister failed: " + *unregistered}));
    }

    // The desktop's own launcher starts the program the entry names, whatever its path.
    void launcherStartsTheRightProgram() {
        const QString gio = QStandardPaths::findExecutable("gio");
        if (gio.isEmpty()) QSKIP("no gio launcher on this machine");
        TempHome home;
        const QString folder = home.filePath("odd \"dir\" $HOME `x` 100% it's \\ (a)");
        QVERIFY(QDir().mkpath(folder));
        const QString marker = home.filePath("started");
        const QString program = folder + "/run me";
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QCOMPARE(LoginItem::setEnabled(true, program), std::nullopt);
        QProcess launch;
        launch.start(gio, {"launch", LoginItem::desktopFile()});
        QVERIFY(launch.waitForFinished(10000));
        QCOMPARE(launch.exitCode(), 0);
        QTRY_VERIFY(QFile::exists(marker));
    }
};

QTEST_MAIN(TestLoginItem)
#include "TestLoginItem.moc"
