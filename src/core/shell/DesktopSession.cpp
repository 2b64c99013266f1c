#include "core/shell/DesktopSession.h"

namespace razu::DesktopSession {

namespace {

const QString program = QStringLiteral("brisquel-razu");

} // namespace

bool isWayland(const QByteArray& waylandDisplay, const QByteArray& sessionType) {
    return !waylandDisplay.isEmpty() || sessionType.compare("wayland", Qt::CaseInsensitive) == 0;
}

PlatformChoice qtPlatform(bool wayland, const QByteArray& requested, bool xDisplay) {
    if (!wayland) return {};
    if (requested.isEmpty()) return {xDisplay ? QByteArray("xcb") : QByteArray("wayland"), {}};
    // "wayland", "wayland-egl" and lists that try Wayland first ("wayland;xcb").
    if (!requested.trimmed().toLower().startsWith("wayland") || !xDisplay) return {};
    return {QByteArray("xcb"),
            QStringLiteral("QT_QPA_PLATFORM=") + QString::fromLocal8Bit(requested) +
                QStringLiteral(" is set, but the panels place themselves under the tray and in "
                               "the screen's corners, which Wayland lets no program do: they "
                               "run on the session's X server (XWayland)")};
}

namespace {

bool namedSway(const QByteArray& currentDesktop) {
    for (const QByteArray& name : currentDesktop.split(':'))
        if (name.trimmed().compare("sway", Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

bool panelsUnmanaged(bool wayland, const QByteArray& currentDesktop, const QByteArray& swaySocket) {
    if (!wayland) return false;
    return !swaySocket.isEmpty() || namedSway(currentDesktop);
}

QString noRewindReason(const QByteArray& currentDesktop) {
    if (namedSway(currentDesktop))
        return QStringLiteral("Rewind cannot reach sway: start the program from sway's "
                              "configuration (exec) to record — SWAYSOCK is not set, or is "
                              "another session's, and this session's sway socket is not in "
                              "the runtime folder");
    return QStringLiteral("Rewind cannot record here: it needs sway, KDE Plasma or an X11 "
                          "session — this Wayland desktop tells no program where windows are (on "
                          "GNOME, log in to \"GNOME on Xorg\")");
}

QString swaySocketName(uint uid, qint64 pid) {
    return QStringLiteral("sway-ipc.%1.%2.sock").arg(uid).arg(pid);
}

std::optional<QString> chooseSwaySocket(const QStringList& names, uint uid,
                                        std::optional<qint64> compositor,
                                        const std::function<bool(qint64)>& ownSway) {
    if (!compositor || *compositor <= 0) return std::nullopt;
    const QString name = swaySocketName(uid, *compositor);
    if (!names.contains(name) || !ownSway(*compositor)) return std::nullopt;
    return name;
}

bool swaySocketOfThisSession(std::optional<qint64> socketListener,
                             std::optional<qint64> compositor) {
    return !socketListener || !compositor || *socketListener == *compositor;
}

CommandLine parseArguments(const QStringList& arguments) {
    CommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString kind;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.help = true;
            continue;
        }
        if (argument == QLatin1String("--version")) {
            line.version = true;
            continue;
        }
        if (argument == QLatin1String("--snap")) {
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--snap needs a kind: area, screen or clipboard");
                return line;
            }
            kind = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--snap="))) {
            kind = argument.mid(7);
        } else {
            line.error = QStringLiteral("unknown argument: ") + argument;
            return line;
        }
        if (!snapKinds.contains(kind)) {
            line.error = QStringLiteral("--snap takes area, screen or clipboard, not ") + kind;
            return line;
        }
        if (line.snap) {
            line.error = QStringLiteral("one --snap at a time");
            return line;
        }
        line.snap = kind;
    }
    return line;
}

QString usage(const QString& programName) {
    return QStringLiteral("usage: ") + programName +
           QStringLiteral(" [--snap area|screen|clipboard] [-h|--help] [--version]\n"
                          "  Without arguments it starts, or opens the running copy's hub.\n"
                          "  --snap KIND  asks the running copy (else this one, once started)\n"
                          "               for a snap of an area, the screen or the clipboard.\n"
                          "  -h, --help   prints this text.\n"
                          "  --version    prints the version.");
}

std::optional<QString>
noDisplayReason(const QByteArray& platform, const QByteArray& display,
                const QByteArray& waylandDisplay,
                const std::function<bool(const QByteArray&)>& xAnswers,
                const std::function<bool(const QByteArray&)>& waylandAnswers) {
    const QByteArray chosen = platform.trimmed().toLower();
    const bool onWayland = chosen.startsWith("wayland");
    if (!chosen.isEmpty() && !onWayland && !chosen.startsWith("xcb")) return std::nullopt;
    const QString intro = program + QStringLiteral(" needs a desktop to show its windows: ");
    if (display.isEmpty() && waylandDisplay.isEmpty())
        return intro + QStringLiteral("no display is set (neither DISPLAY nor WAYLAND_DISPLAY)");
    if (onWayland) {
        // Without WAYLAND_DISPLAY a Wayland client looks for "wayland-0".
        const QByteArray name = waylandDisplay.isEmpty() ? QByteArray("wayland-0") : waylandDisplay;
        if (waylandAnswers(name)) return std::nullopt;
        return intro + QStringLiteral("the Wayland display ") + QString::fromLocal8Bit(name) +
               QStringLiteral(" does not answer");
    }
    if (display.isEmpty())
        return intro + QStringLiteral("DISPLAY is not set, and the windows go to an X display");
    if (xAnswers(display)) return std::nullopt;
    return intro + QStringLiteral("the X display ") + QString::fromLocal8Bit(display) +
           QStringLiteral(" does not answer");
}

QString snapCommand(const QString& kind) {
    return program + QStringLiteral(" --snap ") + kind;
}

QString bindShortcutsAdvice() {
    return QStringLiteral("bind its own shortcuts to ") +
           snapCommand(QStringLiteral("area|screen|clipboard")) + QStringLiteral(" and ") +
           program + QStringLiteral(" (the hub)");
}

QString noHotKeysMenuLine() {
    return QStringLiteral("No hot keys on this desktop");
}

QString noHotKeysHubLine() {
    return QStringLiteral("no hot keys here — bind desktop shortcuts to ") + program +
           QStringLiteral(" --snap area|screen|clipboard");
}

QString noScreenSnapsMenuLine() {
    return QStringLiteral("No area or screen snaps — this desktop offers no screenshot portal");
}

QString noScreenSnapsHubLine() {
    return QStringLiteral("no area or screen snaps here — the desktop offers no screenshot "
                          "portal");
}

} // namespace razu::DesktopSession
