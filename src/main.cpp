#include "app/shell/AppDelegate.h"
#include "app/shell/SigtermWatcher.h"
#include "app/shell/SingleInstance.h"
#include "core/base/Log.h"
#include "platform/linux/XsmpSessionClient.h"

#include <QApplication>
#include <QDBusConnection>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <thread>

int main(int argc, char* argv[]) {
    // Before anything else, so that a SIGTERM during start-up is an orderly quit.
    razu::SigtermWatcher::install();

    // Global hot keys, screen grabs and window look-ups speak X11. Under Wayland the X
    // server of the session (when there is one) still carries the tray and the panels.
    const bool wayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                         qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    if (wayland && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // The X session manager is spoken to by the program's own client (see LogindSessionEnd),
    // not by Qt's, which would take a plain save of the session for its end.
    const QByteArray sessionManager = razu::platform::XsmpSessionClient::hideSessionManagerFromQt();
    QApplication app(argc, argv);
    razu::platform::XsmpSessionClient::restoreSessionManager(sessionManager);
    QApplication::setApplicationName(QStringLiteral("BrisquelRazu"));
    QApplication::setDesktopFileName(QStringLiteral("brisquel-razu"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (wayland)
        razu::logLine(QStringLiteral("this is a Wayland session: global hot keys, screen snaps "
                                     "and window look-ups need X11 and stay off"));

    // One copy per user session: a second start opens the running copy's hub and ends
    // before it builds anything (tray icon, hot keys, outbox, presence marker).
    razu::SingleInstance instance(QDBusConnection::sessionBus());
    const razu::SingleInstance::Claim claim = instance.claim();
    switch (claim.outcome) {
    case razu::SingleInstance::Outcome::handedOver:
        razu::logLine(QStringLiteral("already running: its hub opens"));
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
