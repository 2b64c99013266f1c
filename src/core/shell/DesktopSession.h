#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace razu {

// What kind of desktop session the program runs in, the Qt platform it runs on there, the
// command-line switches it takes, and the lines that tell the user what this desktop does
// not allow and what to do instead.
namespace DesktopSession {

// A Wayland session: what a Wayland desktop sets for its programs (WAYLAND_DISPLAY, or
// XDG_SESSION_TYPE "wayland" in any case).
bool isWayland(const QByteArray& waylandDisplay, const QByteArray& sessionType);

// The Qt platform to run on, given the session, the platform asked for in QT_QPA_PLATFORM
// (empty: none) and whether the session has an X server (DISPLAY set). The panels place
// themselves under the tray and in the screen's corners, which Wayland lets no program do,
// so where a Wayland session has its X server (XWayland) they run there, whatever was asked
// for; a Wayland session without one runs on Wayland. An X11 session, and any other
// platform asked for (offscreen, xcb), keep what they have.
struct PlatformChoice {
    std::optional<QByteArray> platform; // the value to put into QT_QPA_PLATFORM; absent: none
    QString logLine;                    // why, when the choice overrides what was asked for
};
PlatformChoice qtPlatform(bool wayland, const QByteArray& requested, bool xDisplay);

// Whether the panels and cards go to the session's X server as windows that no window
// manager handles (override-redirect): on a Wayland session whose compositor places every
// window of XWayland itself and gives each new one the keyboard, as sway does (it centres
// floating windows whatever place they ask for). Such windows stay where the program puts
// them and take the keyboard only where the program asks. Told by the desktop's name
// (XDG_CURRENT_DESKTOP, a list joined by ":") or sway's socket (SWAYSOCK).
bool panelsUnmanaged(bool wayland, const QByteArray& currentDesktop, const QByteArray& swaySocket);

// sway's command socket as sway names it in its runtime folder: "sway-ipc.<uid>.<pid>.sock".
QString swaySocketName(uint uid, qint64 pid);
// Which of the names in a runtime folder is the command socket of this session's sway, where
// SWAYSOCK is not set (a program started by a launcher that does not pass it on): the one of
// the compositor's process, when that process is known and is this user's sway (`ownSway`
// tells of a process id). None otherwise: another sway of this user's (nested, or on another
// terminal) shows other windows, on another X server.
std::optional<QString> chooseSwaySocket(const QStringList& names, uint uid,
                                        std::optional<qint64> compositor,
                                        const std::function<bool(qint64)>& ownSway);
// Whether a SWAYSOCK that is set belongs to this session: sway sets it for what it starts,
// but a program can inherit one from another session. Given the processes listening on it
// and on the session's Wayland socket, it is this session's unless both are known and
// differ.
bool swaySocketOfThisSession(std::optional<qint64> socketListener,
                             std::optional<qint64> compositor);

// Why Rewind cannot record on a Wayland desktop whose windows no interface of the program's
// tells (anything but sway and KWin), with what the user can do: on sway (told by the
// desktop's name) that this session's sway socket was not found, so the program is to be
// started from sway; elsewhere which desktops it records on.
QString noRewindReason(const QByteArray& currentDesktop);

// The command line: nothing (the hub opens in a running copy, else the program starts), or
// "--snap KIND" (area, screen or clipboard), asking the running copy, else this start once
// it has launched, for that snap; "--help" (or "-h") and "--version" only print and end.
// Anything else is a usage error.
struct CommandLine {
    std::optional<QString> snap; // "area", "screen" or "clipboard"
    bool help = false;
    bool version = false;
    std::optional<QString> error;
};
CommandLine parseArguments(const QStringList& arguments); // without the program's name
inline const QStringList snapKinds = {QStringLiteral("area"), QStringLiteral("screen"),
                                      QStringLiteral("clipboard")};
QString usage(const QString& program);

// The status a start that needs a desktop ends with when it has no display to show its
// windows on (a shell without DISPLAY or WAYLAND_DISPLAY, a display that does not answer).
inline constexpr int noDisplayStatus = 3;

// Why the program cannot show its windows here: none when it can. `platform` is the Qt
// platform it is to run on (QT_QPA_PLATFORM once qtPlatform() has had its say; empty: Qt's
// own choice, X11), `display` and `waylandDisplay` what DISPLAY and WAYLAND_DISPLAY hold, and
// `xAnswers` and `waylandAnswers` tell whether the display of a name takes a connection. A
// platform that shows on neither (offscreen) is Qt's own matter.
std::optional<QString>
noDisplayReason(const QByteArray& platform, const QByteArray& display,
                const QByteArray& waylandDisplay,
                const std::function<bool(const QByteArray&)>& xAnswers,
                const std::function<bool(const QByteArray&)>& waylandAnswers);

// The command the user binds to a desktop shortcut for a snap, as the lines below show it.
QString snapCommand(const QString& kind);

// What to do where no chord of the program fires: "bind its own shortcuts to
// brisquel-razu --snap area|screen|clipboard and brisquel-razu (the hub)".
QString bindShortcutsAdvice();

// What the tray menu (sentence case) and the hub (lower case) say when this desktop lets
// no chord of the program fire. The menu's line is short, as a panel's menu is as wide as
// its widest row; the hub's says what to do instead: bind the desktop's own shortcuts to
// the program's commands.
QString noHotKeysMenuLine();
QString noHotKeysHubLine();

// What the tray menu and the hub say in place of the area and screen snaps when this
// desktop takes no screenshots for programs (a Wayland desktop without a screenshot portal).
QString noScreenSnapsMenuLine();
QString noScreenSnapsHubLine();

} // namespace DesktopSession

} // namespace razu
