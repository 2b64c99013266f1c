#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstring>

namespace razu::test {

// Some behaviour shows only in a whole process: the application object going away, main
// returning, the process ending. A test with such cases runs them in a child process of
// its own executable: its main() first checks isChildScenario and, when true, runs the
// scenario named by argv[2] (its arguments follow) instead of the tests; the test cases
// call runChildScenario. A child makes its own application object.

inline constexpr const char* childScenarioFlag = "--child-scenario";

inline bool isChildScenario(int argc, char** argv) {
    return argc >= 3 && std::strcmp(argv[1], childScenarioFlag) == 0;
}

struct ChildOutcome {
    bool ended = false; // false: still running at the deadline (then killed)
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

// Runs a scenario of this executable with its arguments and waits for it to end, at most
// the given time (a bound for a hang, not a timing goal).
inline ChildOutcome runChildScenario(const QString& scenario, const QStringList& arguments = {},
                                     int deadlineMs = 30000) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(QStringList{QString::fromLatin1(childScenarioFlag), scenario} + arguments);
    child.start();
    ChildOutcome outcome;
    if (!child.waitForStarted()) return outcome;
    outcome.ended = child.waitForFinished(deadlineMs);
    if (!outcome.ended) {
        child.kill();
        child.waitForFinished();
    } else {
        outcome.crashed = child.exitStatus() != QProcess::NormalExit;
        outcome.exitCode = child.exitCode();
    }
    outcome.out = child.readAllStandardOutput();
    outcome.err = child.readAllStandardError();
    return outcome;
}

} // namespace razu::test
