#pragma once

#include "support/ProgramFolders.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace razu::test {

// A program of the desktop's with folders of its own (temporary, runtime, configuration,
// data, cache), so that a single-instance program such as KeePassXC does not hand over to a
// copy the user runs and quit; ended with the object, also when stopped.
class DesktopProgram {
public:
    // `settings` are files laid into its configuration folder before it starts (a path in
    // that folder, and what the file holds).
    DesktopProgram(const QString& program, const QStringList& arguments,
                   const QList<std::pair<QString, QByteArray>>& settings = {});
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    bool started() const { return started_; }
    // As a program that hangs: it draws nothing, answers nothing.
    void stop();
    void resume();

private:
    ProgramFolders folders_;
    QProcess process_;
    bool started_ = false;
};

// A terminal whose rows of black and white blocks swap places each second: a change every
// frame keeps. Its geometry as xterm takes it (COLUMNSxROWS+X+Y). Given a FIFO (made by the
// caller, the terminal's path to it without quotes), the blocks swap at each line written
// there instead, so that the caller decides when the picture changes.
std::unique_ptr<DesktopProgram> blinkingTerminal(const QString& geometry, const QString& fifo = {});

} // namespace razu::test
