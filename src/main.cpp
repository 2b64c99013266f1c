#include "app/base/ReadableStyle.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/SigtermWatcher.h"
#include "app/shell/SingleInstance.h"
#include "core/base/Log.h"
#include "core/shell/DesktopSession.h"
#include "platform/linux/DisplayProbe.h"
#include "platform/linux/SwayCommands.h"
#include "platform/linux/XsmpSessionClient.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

int main(int argc, char* argv[]) {
    // Before anything else, so that a SIGTERM during start-up is an orderly quit.
    razu::SigtermWatcher::install();

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const razu::DesktopSession::CommandLine commandLine =
        razu::DesktopSession::parseArguments(arguments);
    const QString usage = razu::DesktopSession::usage(QStringLiteral("brisquel-razu"));
    if (commandLine.error) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(*commandLine.error), qPrintable(usage));
        return 2;
    }
    // Answered before anything needs a display or the session's bus.
    if (commandLine.help) {
        std::printf("%s\n", qPrintable(usage));
        return 0;
    }
    if (commandLine.version) {
        std::printf("brisquel-razu %s\n", RAZU_VERSION);
        return 0;
    }

    // On a Wayland session the panels run on its X server when it has one (they place
    // themselves, which Wayland does not allow), else on Wayland itself; the desktop's own
    // interfaces stand in for the X11 facilities (see AppDelegate::Platform::linux()).
    const bool wayland =
        razu::DesktopSession::isWayland(qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE"));
    const razu::DesktopSession::PlatformChoice platform = razu::DesktopSession::qtPlatform(
        wayland, qgetenv("QT_QPA_PLATFORM"), !qEnvironmentVariableIsEmpty("DISPLAY"));
    if (platform.platform) qputenv("QT_QPA_PLATFORM", *platform.platform);
    // Every other start shows windows: without a display to show them on it ends here with
    // a line that says so, rather than in Qt's abort.
    if (const std::optional<QString> noDisplay = razu::DesktopSession::noDisplayReason(
            qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
            razu::platform::xDisplayAnswers, razu::platform::waylandDisplayAnswers)) {
        std::fprintf(stderr, "%s\n", qPrintable(*noDisplay));
        return razu::DesktopSession::noDisplayStatus;
    }
    // sway's command socket places the panels and tells Rewind where the windows are, when
    // this session's compositor is sway. A launcher that does not pass SWAYSOCK on leaves it
    // to be found where sway keeps it, and one inherited from another session's sway is
    // dropped; from then on every part of the program (and what it starts) reads it as usual.
    QString swaySocketLine;
    if (wayland) {
        const QString set = qEnvironmentVariable("SWAYSOCK");
        const QString found = razu::platform::SwayCommands::findSocket();
        if (found != set) {
            if (found.isEmpty())
                qunsetenv("SWAYSOCK");
            else
                qputenv("SWAYSOCK", QFile::encodeName(found));
            swaySocketLine =
                set.isEmpty()
                    ? QStringLiteral("SWAYSOCK is not set; sway's socket is ") + found
                    : QStringLiteral("SWAYSOCK is the socket of another session's sway, not "
                                     "this session's compositor: ") +
                          (found.isEmpty() ? QStringLiteral("it is not used")
                                           : QStringLiteral("this session's is ") + found);
        }
    }

    // The X session manager is spoken to by the program's own client (see LogindSessionEnd),
    // not by Qt's, which would take a plain save of the session for its end.
    const QByteArray sessionManager = razu::platform::XsmpSessionClient::hideSessionManagerFromQt();
    QApplication app(argc, argv);
    razu::platform::XsmpSessionClient::restoreSessionManager(sessionManager);
    QApplication::setApplicationName(QStringLiteral("BrisquelRazu"));
    QApplication::setDesktopFileName(QStringLiteral("brisquel-razu"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop's style with its faint parts made readable.
    razu::ReadableStyle::install();
    if (!platform.logLine.isEmpty()) razu::logLine(platform.logLine);
    if (!swaySocketLine.isEmpty()) razu::logLine(swaySocketLine);

    // One copy per user session: a second start opens the running copy's hub and ends
    // before it builds anything (tray icon, hot keys, outbox, presence marker).
    razu::SingleInstance instance(QDBusConnection::sessionBus());
    const razu::SingleInstance::Claim claim =
        instance.claim(razu::SingleInstance::defaultDeadline, commandLine.snap);
    switch (claim.outcome) {
    case razu::SingleInstance::Outcome::handedOver:
        razu::logLine(commandLine.snap ? QStringLiteral("already running: it takes the snap")
                                       : QStringLiteral("already running: its hub opens"));
        return 0;
    case razu::SingleInstance::Outcome::unanswered:
        razu::logLine(QStringLiteral("already running, but ") + claim.reason);
        return 1;
    case razu::SingleInstance::Outcome::first:
        if (!claim.reason.isEmpty()) razu::logLine(claim.reason);
        break;
    }

    razu::AppDelegate delegate(razu::AppDelegate::Platform::linux());
    instance.onOpenHub = [weak = QPointer<razu::AppDelegate>(&delegate)] {
        if (weak) weak->openHub();
    };
    instance.onSnap = [weak = QPointer<razu::AppDelegate>(&delegate)](const QString& kind) {
        if (weak) weak->snap(kind);
    };
    // A first start asked for a snap takes it once it has launched.
    if (commandLine.snap) delegate.snap(*commandLine.snap);
    QTimer::singleShot(0, &delegate, [&delegate] {
        delegate.applicationDidFinishLaunching();
        // For the quit tests: a main thread that never returns to its event loop.
        if (qEnvironmentVariableIsSet("RAZU_TEST_STALL_MAIN_THREAD"))
            QTimer::singleShot(500, [] {
                for (;;)
                    std::this_thread::sleep_for(std::chrono::hours(1));
            });
    });
    return QApplication::exec();
}
