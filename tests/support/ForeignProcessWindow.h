#pragma once

#include "support/ForeignX11Window.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace razu::test {

// A window of another process: the helper program razu-foreign-window (or a copy of it
// under a name of the test's choosing, so that the process runs a file of its own) showing
// a ForeignX11Window that announces its process id. processOptions are the helper's own
// (--non-dumpable, --own-pids, --cgroup-app ID, --sandbox-info ID, --stuck-sandbox-info): an
// option the machine does not allow leaves the object invalid. The process ends with the
// object.
class ForeignProcessWindow {
public:
    // The helper program beside the tests.
    static QString helperPath();

    explicit ForeignProcessWindow(
        const ForeignX11Window::Options& options,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& program = helperPath(), const QStringList& processOptions = {});
    ~ForeignProcessWindow();
    ForeignProcessWindow(const ForeignProcessWindow&) = delete;
    ForeignProcessWindow& operator=(const ForeignProcessWindow&) = delete;

    // Whether the helper runs and has shown its window.
    bool valid() const { return id_ != 0; }
    quint32 id() const { return id_; }
    qint64 pid() const { return process_.processId(); }
    // Whether the window is on screen: the window manager has taken it in and mapped it.
    bool shown() const;
    // Opens another window of the same process, of the same kind, with the title; its id, 0
    // when none came.
    quint32 openWindow(const QRect& geometry, const QByteArray& title);
    // Sends the helper a line of its input (see its usage) and returns the line it answers,
    // empty when none came in time.
    QByteArray ask(const QByteArray& line, int timeoutMs = 20000);

private:
    QProcess process_;
    quint32 id_ = 0;
};

// A client connection to the test display that the X server counts as another process's:
// the helper program razu-foreign-window connects and hands the socket over before the
// connection is set up. Windows the test makes on it belong, as far as the server can tell
// (X-Resource), to that process, which lives as long as the object.
class LentX11Connection {
public:
    LentX11Connection();
    ~LentX11Connection();
    LentX11Connection(const LentX11Connection&) = delete;
    LentX11Connection& operator=(const LentX11Connection&) = delete;

    bool ok() const { return connection_ != nullptr; }
    xcb_connection_t* connection() const { return connection_; }
    // The process the server counts the connection's windows as.
    qint32 pid() const { return pid_; }

private:
    xcb_connection_t* connection_ = nullptr;
    int control_ = -1;
    qint32 pid_ = 0;
};

} // namespace razu::test
