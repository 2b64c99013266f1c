#include "support/DesktopProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <signal.h>

namespace razu::test {

DesktopProgram::DesktopProgram(const QString& program, const QStringList& arguments,
                               const QList<std::pair<QString, QByteArray>>& settings) {
    const QProcessEnvironment environment = folders_.environment();
    const QDir config(environment.value(QStringLiteral("XDG_CONFIG_HOME")));
    for (const auto& [path, content] : settings) {
        QFile file(config.filePath(path));
        if (!config.mkpath(QFileInfo(file).path()) || !file.open(QIODevice::WriteOnly) ||
            file.write(content) != content.size())
            return;
    }
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(program, arguments);
    started_ = process_.waitForStarted(5000);
}

DesktopProgram::~DesktopProgram() {
    if (process_.state() == QProcess::NotRunning) return;
    resume();
    process_.kill();
    process_.waitForFinished(5000);
}

void DesktopProgram::stop() {
    if (process_.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP);
}

void DesktopProgram::resume() {
    if (process_.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
}

std::unique_ptr<DesktopProgram> blinkingTerminal(const QString& geometry, const QString& fifo) {
    // Every row but the last (where the cursor waits) is made of black and white runs, 14
    // columns each, that swap places: a change of the picture's structure everywhere along
    // the rows, which a frame's hash sees wherever the terminal lies.
    const QStringList size = geometry.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('x'));
    const int pairs = std::max(size.value(0).toInt() / 28, 1);
    const QString rows = QString::number(std::max(size.value(1).toInt() - 1, 1));
    const QString show = QStringLiteral("clear; yes \"$%1\" | head -") + rows;
    const QString wait =
        fifo.isEmpty() ? QStringLiteral("sleep 1") : QStringLiteral("read -r _ <&3");
    const QString script =
        QStringLiteral("on=$(printf '\\033[7m%14s\\033[0m%14s' '' ''); "
                       "off=$(printf '%14s\\033[7m%14s\\033[0m' '' ''); a=; b=; i=0; "
                       "while [ $i -lt ") +
        QString::number(pairs) + QStringLiteral(" ]; do a=$a$on; b=$b$off; i=$((i+1)); done; ") +
        (fifo.isEmpty() ? QString() : QStringLiteral("exec 3<>'") + fifo + QStringLiteral("'; ")) +
        QStringLiteral("while :; do ") + wait + QStringLiteral("; ") + show.arg(QLatin1Char('a')) +
        QStringLiteral("; ") + wait + QStringLiteral("; ") + show.arg(QLatin1Char('b')) +
        QStringLiteral("; done");
    return std::make_unique<DesktopProgram>(
        QStringLiteral("xterm"),
        QStringList{"-bg", "white", "-fg", "black", "-fa", "DejaVu Sans Mono", "-fs", "14",
                    "-geometry", geometry, "-e", "sh", "-c", script});
}

} // namespace razu::test
