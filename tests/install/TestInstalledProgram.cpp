// The program as `cmake --install` lays it out, from this build tree into a scratch folder
// (DESTDIR): it answers --help and --version without a desktop, starts from there with its
// tray icon, names itself by its name in the autostart entry, and transcribes a voice note
// with the speech helper of the installed tree, whose engine libraries come from the
// installed tree too; the icon theme's copy of its picture is the one its windows take.

#include "app/shell/SettingsHost.h"
#include "app/shell/StatusItem.h"
#include "app/voice/VoiceEngine.h"
#include "core/base/Defaults.h"
#include "core/shell/StoredHotKeys.h"
#include "support/AccessibleTree.h"
#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/TestAudio.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;
using test::AppProcess;

namespace {

const QString kSentence = QStringLiteral("Hello world. This is a small test.");
const QByteArray kRazuPath = "/api/v1/diary/razu";

struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

Finished run(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished finished;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(3000);
        return finished;
    }
    finished.exitCode = process.exitCode();
    finished.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    finished.err = QString::fromLocal8Bit(process.readAllStandardError());
    return finished;
}

// The running children of a process.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile file(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& child : file.readAll().split(' '))
            if (!child.trimmed().isEmpty()) children << child.trimmed().toLongLong();
    }
    return children;
}

// The files a process has mapped (its libraries among them).
QStringList mappedFiles(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList files;
    if (!maps.open(QIODevice::ReadOnly)) return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf(" /");
        if (slash < 0) continue;
        const QString file = QString::fromLocal8Bit(line.mid(slash + 1).trimmed());
        if (!files.contains(file)) files << file;
    }
    return files;
}

bool recordingPillShown() {
    for (const QString& window :
         AppProcess::visibleWindows(QStringLiteral("--classname"), QStringLiteral("brisquel-razu")))
        if (AppProcess::windowGeometry(window).size() == QSize(130, 30)) return true;
    return false;
}

} // namespace

class TestInstalledProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(scratch_.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), destdir());
        const Finished install = run(QStringLiteral(RAZU_CMAKE_COMMAND),
                                     {QStringLiteral("--install"), QStringLiteral(RAZU_BUILD_DIR),
                                      QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                     environment);
        QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));
        QVERIFY(QFileInfo(program()).isExecutable());
        // Nothing beside the program: the helper must be found where it is installed.
        QCOMPARE(QDir(QFileInfo(program()).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("brisquel-razu")});
    }

    // Answered without a desktop or a session bus; anything unknown is still a usage error.
    void helpAndVersionAnswerWithoutADesktop_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << "^brisquel-razu " RAZU_VERSION "\\n$"
                                 << "^$";
        QTest::newRow("help") << QStringList{"--help"} << 0
                              << "^usage: brisquel-razu .*--snap.*--help.*--version"
                              << "^$";
        QTest::newRow("short help")
            << QStringList{"-h"} << 0 << "^usage: brisquel-razu .*--snap.*--help.*--version"
            << "^$";
        QTest::newRow("unknown") << QStringList{"--hub"} << 2 << "^$"
                                 << "^unknown argument: --hub\\nusage: brisquel-razu ";
    }
    void helpAndVersionAnswerWithoutADesktop() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment bare;
        bare.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        bare.insert(QStringLiteral("HOME"), scratch_.filePath(QStringLiteral("bare-home")));
        const Finished finished = run(program(), arguments, bare);
        QCOMPARE(finished.exitCode, exitCode);
        const QRegularExpression::PatternOption dots =
            QRegularExpression::DotMatchesEverythingOption;
        QVERIFY2(QRegularExpression(out, dots).match(finished.out).hasMatch(),
                 qPrintable(finished.out));
        QVERIFY2(QRegularExpression(err, dots).match(finished.err).hasMatch(),
                 qPrintable(finished.err));
    }

    // Every start that shows windows ends without a display, with a line that says
    // what is missing and its own status; one whose display does not answer the same.
    void aStartWithoutADisplayEndsWithItsStatus_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("missing");
        QTest::newRow("area snap") << QStringList{"--snap", "area"} << QString()
                                   << "no display is set \\(neither DISPLAY nor WAYLAND_DISPLAY\\)";
        QTest::newRow("clipboard snap")
            << QStringList{"--snap=clipboard"} << QString() << "no display is set";
        QTest::newRow("the hub") << QStringList{} << QString() << "no display is set";
        // A display number far above any a test session takes.
        QTest::newRow("silent X display") << QStringList{"--snap", "screen"} << ":977"
                                          << "the X display :977 does not answer";
    }
    void aStartWithoutADisplayEndsWithItsStatus() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, display);
        QFETCH(QString, missing);
        QProcessEnvironment bare;
        bare.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        bare.insert(QStringLiteral("HOME"), scratch_.filePath(QStringLiteral("bare-home")));
        if (!display.isEmpty()) bare.insert(QStringLiteral("DISPLAY"), display);
        const Finished finished = run(program(), arguments, bare);
        QCOMPARE(finished.exitCode, 3);
        QCOMPARE(finished.out, QString());
        QVERIFY2(QRegularExpression(QStringLiteral("^brisquel-razu needs a desktop to show its "
                                                   "windows: ") +
                                    missing + QStringLiteral(".*\\n$"))
                     .match(finished.err)
                     .hasMatch(),
                 qPrintable(finished.err));
    }

    // The icon theme's picture once the theme holds the installed icons; the drawn one
    // (sizes up to 48) where it does not.
    void windowsTakeTheThemesIcon() {
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const auto restore = qScopeGuard([&] { QIcon::setThemeSearchPaths(searchPaths); });
        QIcon::setThemeSearchPaths({scratch_.filePath(QStringLiteral("empty"))});
        const QIcon drawn = StatusItem::applicationIcon(QApplication::palette());
        QVERIFY(!drawn.isNull());
        QVERIFY(!drawn.availableSizes().contains(QSize(256, 256)));

        // The theme's description (index.theme) is the system's, as where it is installed.
        QIcon::setThemeSearchPaths(
            {destdir() + QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/share/icons")});
        const QIcon themed = StatusItem::applicationIcon(QApplication::palette());
        QCOMPARE(themed.name(), QStringLiteral("brisquel-razu"));
        QVERIFY(!themed.pixmap(256).isNull());
        QCOMPARE(themed.pixmap(QSize(256, 256)).size(), QSize(256, 256));
    }

    // Started from the installed tree with that tree on PATH, as a user's shell or menu
    // would: its tray icon shows, "Start at login" writes an entry that runs it by name, and
    // a voice note is transcribed by the installed helper with the installed engine.
    void runsFromTheInstalledTree() {
        const QString audio = test::audioServerProblem();
        test::FakeService service;
        service.reply("GET", "/api/v1/whoami",
                      test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        service.reply("POST", kRazuPath,
                      test::FakeReply::json(200, QJsonObject{{"cards", QJsonArray()}}));

        AppProcess app;
        app.setProgram(program());
        {
            Defaults defaults(app.home() + QStringLiteral("/.config/BrisquelRazu/defaults.conf"));
            defaults.set(StoredHotKeys::movedFlagKey, true);
        }
        QVERIFY(test::installSpeechModel(QStringLiteral(RAZU_SPEECH_FIXTURES "/tiny"),
                                         app.home() +
                                             QStringLiteral("/.local/share/BrisquelRazu/models/") +
                                             VoiceEngine::defaultVariant));
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("PATH"), QFileInfo(program()).absolutePath() +
                                                 QLatin1Char(':') + qEnvironmentVariable("PATH"));
        if (audio.isEmpty())
            extra.insert(QStringLiteral("PULSE_SERVER"),
                         QStringLiteral("unix:") + qEnvironmentVariable("XDG_RUNTIME_DIR") +
                             QStringLiteral("/pulse/native"));
        QVERIFY(app.start(service.origin(), QStringLiteral("tok-e2e"), extra));
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::trayIcon().isValid(), 15000);
        QVERIFY(AppProcess::screenshot(QStringLiteral("installed-tray.png")));
        const qint64 pid = app.process().processId();

        // Settings… from the tray menu, then the "Start at login" switch.
        const QRect icon = AppProcess::trayIcon();
        AppProcess::xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
                             QString::number(icon.center().y()), QStringLiteral("click"),
                             QStringLiteral("3")});
        QTest::qWait(800);
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"),
                             QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
        std::optional<QPoint> loginSwitch;
        QTRY_VERIFY_WITH_TIMEOUT((loginSwitch = test::shownAt(pid, SettingsHost::title,
                                                              QStringLiteral("Start at login"))),
                                 10000);
        AppProcess::xdotool({QStringLiteral("mousemove"), QString::number(loginSwitch->x()),
                             QString::number(loginSwitch->y()), QStringLiteral("click"),
                             QStringLiteral("1")});
        const QString autostart =
            app.home() + QStringLiteral("/.config/autostart/brisquel-razu.desktop");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(autostart), 5000);
        QFile entry(autostart);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        QVERIFY2(text.contains("\nExec=\"brisquel-razu\"\n"), text.constData());
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});

        if (!audio.isEmpty()) QSKIP(qPrintable(audio));

        // A voice note: held chord, speech, release; the fixture model's sentence comes back.
        const auto release = qScopeGuard([] {
            AppProcess::xdotool({QStringLiteral("keyup"), QStringLiteral("alt+shift+m")});
        });
        AppProcess::xdotool({QStringLiteral("keydown"), QStringLiteral("alt+shift+m")});
        // The recording pill (130 × 30) says the microphone is open.
        QTRY_VERIFY_WITH_TIMEOUT(recordingPillShown(), 5000);
        QVERIFY(test::play(QStringLiteral("micfeed"), test::tone(440, 1.5, 0.4f)));
        AppProcess::xdotool({QStringLiteral("keyup"), QStringLiteral("m")});
        AppProcess::xdotool({QStringLiteral("keyup"), QStringLiteral("alt+shift")});
        QTRY_VERIFY2_WITH_TIMEOUT(test::shownStrings(pid).contains(kSentence),
                                  qPrintable(test::shownStrings(pid).join(QLatin1String(" | "))),
                                  30000);

        // The helper that did it is the installed one, with the installed engine.
        const QString helper = destdir() + QStringLiteral("/usr/" RAZU_INSTALL_LIBEXECDIR
                                                          "/brisquel-razu/brisquel-razu-speech");
        QStringList children;
        qint64 helperPid = 0;
        for (const qint64 child : childrenOf(pid)) {
            const QString exe =
                QFileInfo(QStringLiteral("/proc/%1/exe").arg(child)).symLinkTarget();
            children << exe;
            if (exe == QFileInfo(helper).canonicalFilePath()) helperPid = child;
        }
        QVERIFY2(helperPid > 0, qPrintable(children.join(QLatin1Char(' '))));
        const QStringList mapped = mappedFiles(helperPid);
        const QString libraries =
            QFileInfo(destdir() + QStringLiteral("/usr/" RAZU_PRIVATE_LIBDIR)).canonicalFilePath();
        for (const char* library : {"libsherpa-onnx-c-api.so", "libonnxruntime.so"})
            QVERIFY2(mapped.contains(libraries + QLatin1Char('/') + QLatin1String(library)),
                     qPrintable(mapped.join(QLatin1Char(' '))));
        for (const QString& file : mapped)
            QVERIFY2(!file.startsWith(QStringLiteral(RAZU_SOURCE_DIR "/")), qPrintable(file));
    }

private:
    QString destdir() const { return scratch_.filePath(QStringLiteral("dest")); }
    QString program() const {
        return destdir() + QStringLiteral("/usr/" RAZU_INSTALL_BINDIR "/brisquel-razu");
    }

    QTemporaryDir scratch_;
};

QTEST_MAIN(TestInstalledProgram)
#include "TestInstalledProgram.moc"
