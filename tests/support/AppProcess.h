#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>

namespace razu::test {

// The real program started as a user would, inside the headless desktop, with a home of
// its own and pointed at a service: its folders, its process, and the desktop tools
// (xdotool, screenshots) to drive and watch it. Its widgets are on the accessibility bus,
// where AccessibleTree.h reads what they show.
class AppProcess {
public:
    AppProcess();
    ~AppProcess(); // kills the program when it still runs

    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    // The program beside the tests in the build folder.
    static QString programPath();
    // Starts another copy of the program instead (an installed one); before start().
    void setProgram(const QString& program) { program_ = program; }

    // Starts the program against the service origin with the token; extra variables are
    // added to (or replace) the environment. False when it did not start.
    bool start(const QString& origin, const QString& token = QStringLiteral("tok-e2e"),
               const QProcessEnvironment& extra = {});
    QProcess& process() { return *process_; }
    // Another start of the program as the same user would make it: the same home, folders
    // and environment as start() gave the first. Started, or not running when it could not.
    std::unique_ptr<QProcess> startAgain(const QStringList& arguments = {}) const;
    bool running() const { return process_ && process_->state() != QProcess::NotRunning; }

    QString home() const;
    QString configDir() const;  // ~/.config/brisquel: the presence marker
    QString outboxDir() const;  // the outbox under Application Support
    QString runtimeDir() const; // its XDG_RUNTIME_DIR
    // The outbox's item folders ("failed" left out).
    QStringList outboxItems() const;

    // Desktop tools.
    static QString run(const QString& program, const QStringList& arguments, int timeoutMs = 5000);
    static void xdotool(const QStringList& arguments);
    // The visible windows whose title (how "--name") or class ("--classname") matches.
    static QStringList visibleWindows(const QString& how, const QString& pattern);
    // The titles of the visible windows that have one, for a message.
    static QStringList visibleTitles();
    // The first visible window of a class, once one is shown (waited for up to 20 s, events
    // handled meanwhile); empty when none came.
    static QString shownWindow(const QString& windowClass);
    // The first visible window matched as visibleWindows() matches, once one is shown
    // (waited for up to `timeoutMs`, events handled meanwhile); empty when none came.
    static QString shownWindow(const QString& how, const QString& pattern, int timeoutMs);
    static QRect windowGeometry(const QString& window);
    // The window's own area on the screen as the X server has it (xwininfo), without the
    // frame the window manager puts around it; on another display when one is named.
    static QRect clientArea(const QString& window, const QString& display = {});
    // The words that can be read in an area of the screen, lower-cased and without
    // punctuation, which recognition of small text gets wrong more often than letters.
    static QStringList wordsOnScreen(const QRect& area);
    // Where on the screen a line holding the word (compared as wordsOnScreen() gives them)
    // can be read in the area: the middle of that line; absent when none.
    static std::optional<QPoint> findWord(const QRect& area, const QString& word);
    // The lines that can be read in the area, top to bottom: each one's words (as
    // wordsOnScreen() gives them) and its box on the screen.
    static QList<std::pair<QStringList, QRect>> linesOnScreen(const QRect& area);
    // The tray icon of the program, once embedded; an invalid rectangle when none.
    static QRect trayIcon();
    // Saves a screenshot of the whole screen under the artefacts folder
    // ($RAZU_TEST_ARTIFACTS, else "artifacts" beside the tests); false on failure.
    static bool screenshot(const QString& name);

private:
    QTemporaryDir dir_;
    QString program_ = programPath();
    QProcessEnvironment environment_;
    std::unique_ptr<QProcess> process_;
};

} // namespace razu::test
