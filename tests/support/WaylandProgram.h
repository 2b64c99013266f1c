#pragma once

#include "support/ProgramFolders.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

namespace razu::test {

// A program of the Wayland desktop's the test runs in, in folders of its own (home,
// configuration, data, cache, state, temporary and runtime), so that a copy the user runs
// elsewhere (KeePassXC keeps its lock in the runtime folder) is none of its business; the
// compositor's socket is given by its path, the runtime folder being the program's own.
// Ended with the object.
class WaylandProgram {
public:
    WaylandProgram(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& extra = {}) {
        QProcessEnvironment env = folders_.environment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), qEnvironmentVariable("XDG_RUNTIME_DIR") +
                                                          QLatin1Char('/') +
                                                          qEnvironmentVariable("WAYLAND_DISPLAY"));
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(program, arguments);
        started_ = process_.waitForStarted(5000);
    }
    ~WaylandProgram() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }
    WaylandProgram(const WaylandProgram&) = delete;
    WaylandProgram& operator=(const WaylandProgram&) = delete;

    bool started() const { return started_; }

    // Whether it still runs, or how it ended: for a test's message when it waited in vain.
    QString state() const {
        if (!started_) return QStringLiteral("did not start");
        if (process_.state() != QProcess::NotRunning) return QStringLiteral("running");
        return process_.exitStatus() == QProcess::CrashExit
                   ? QStringLiteral("crashed")
                   : QStringLiteral("ended with %1").arg(process_.exitCode());
    }

private:
    ProgramFolders folders_;
    QTemporaryDir home_;
    QProcess process_;
    bool started_ = false;
};

// The mean grey of an area of a picture (0 black, 255 white), -1 when it lies outside.
inline double meanGrey(const QImage& image, const QRect& area) {
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty()) return -1;
    qint64 sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            sum += qGray(image.pixel(x, y));
    return double(sum) / (qint64(r.width()) * r.height());
}

} // namespace razu::test
