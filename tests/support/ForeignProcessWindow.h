#pragma once

#include "support/ForeignX11Window.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QtGlobal>

namespace razu::test {

// A window of another process: the helper program razu-foreign-window (or a copy of it
// under a name of the test's choosing, so that the process runs a file of its own) showing
// a ForeignX11Window that announces its process id. The process ends with the object.
class ForeignProcessWindow {
public:
    // The helper program beside the tests.
    static QString helperPath();

    explicit ForeignProcessWindow(
        const ForeignX11Window::Options& options,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& program = helperPath());
    ~ForeignProcessWindow();
    ForeignProcessWindow(const ForeignProcessWindow&) = delete;
    ForeignProcessWindow& operator=(const ForeignProcessWindow&) = delete;

    // Whether the helper runs and has shown its window.
    bool valid() const { return id_ != 0; }
    quint32 id() const { return id_; }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    quint32 id_ = 0;
};

} // namespace razu::test
