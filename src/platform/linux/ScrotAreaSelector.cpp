#include "platform/linux/ScrotAreaSelector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <sys/prctl.h>

#include <csignal>

namespace razu::platform {

namespace {

// The temporary folder's parent: the user's runtime folder when it is a usable absolute
// path, else the system's temporary folder.
QString temporaryBase() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

// How often a waiting selection looks whether it was abandoned.
constexpr int pollMs = 100;
// How often, and how far apart, the tool is started again when another client held the
// pointer or the keyboard as it started: about 1.5 s in all.
constexpr int grabAttempts = 6;
constexpr int grabRetryMs = 300;

} // namespace

ScrotAreaSelector::ScrotAreaSelector(QString program)
    : program_(std::move(program)) {}

QString ScrotAreaSelector::escapeFileName(const QString& path) {
    QString escaped = path;
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    escaped.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return escaped;
}

AreaSelection::Outcome ScrotAreaSelector::select(const std::atomic<bool>& abandon) {
    const QString tool = QFileInfo(program_).fileName();
    const QString prefix = QStringLiteral("Area snaps need an X11 session — ");
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        qEnvironmentVariable("XDG_SESSION_TYPE")
                .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0)
        return AreaSelection::Failed{prefix + QStringLiteral("this is a Wayland session")};
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return AreaSelection::Failed{prefix + QStringLiteral("no display is set")};

    AreaSelection::Run run;
    run.tool = tool;
    const QString executable =
        QDir::isAbsolutePath(program_) ? program_ : QStandardPaths::findExecutable(program_);
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable()) {
        run.launchError = QStringLiteral("it is not installed");
        return AreaSelection::judge(run);
    }

    // Readable by this user alone; removed with everything in it when it goes out of scope.
    QTemporaryDir folder(temporaryBase() + QStringLiteral("/brisquel-snap-XXXXXX"));
    if (!folder.isValid())
        return AreaSelection::Failed{QStringLiteral("no private temporary folder: ") +
                                     folder.errorString()};
    const QString file = folder.filePath(
        QStringLiteral("brisquel-snap-") +
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png"));

    // scrot gives up at once when another client holds the pointer or the keyboard at the
    // moment it starts (a menu closing, a drag ending, a grab that only tests the pointer):
    // such a passing grab is waited out for a while before it is reported.
    for (int attempt = 1;; ++attempt) {
        QProcess process;
        process.setProgram(executable);
        process.setArguments({QStringLiteral("--select"), QStringLiteral("--silent"),
                              QStringLiteral("--"), escapeFileName(file)});
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        // Should this process die, the tool goes too rather than keep holding the pointer.
        // The signal comes when the thread that started it ends, and this thread waits for it.
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process.start();
        if (!process.waitForStarted(-1)) {
            run.launchError = process.errorString();
            return AreaSelection::judge(run);
        }
        while (process.state() != QProcess::NotRunning) {
            if (abandon.load()) {
                process.kill();
                process.waitForFinished(-1);
                return AreaSelection::Cancelled{};
            }
            process.waitForFinished(pollMs);
        }
        run.crashed = process.exitStatus() == QProcess::CrashExit;
        run.exitCode = process.exitCode();
        run.errorOutput = process.readAllStandardError();
        QFile written(file);
        if (written.open(QIODevice::ReadOnly)) run.file = written.readAll();
        const bool grabRefused = !run.crashed && run.file.isEmpty() && run.exitCode != 0 &&
                                 run.errorOutput.contains("couldn't grab");
        if (!grabRefused || attempt == grabAttempts) break;
        for (int waited = 0; waited < grabRetryMs; waited += pollMs) {
            if (abandon.load()) return AreaSelection::Cancelled{};
            QThread::msleep(pollMs);
        }
    }
    return AreaSelection::judge(run);
}

} // namespace razu::platform
