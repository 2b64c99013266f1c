#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace razu {

// What the interactive area selection came to: the PNG the selection tool wrote, a cancel
// by the user (nothing is reported), or a failure with its reason.
namespace AreaSelection {

struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};
struct Failed {
    QString reason;
    bool operator==(const Failed&) const = default;
};
using Outcome = std::variant<QByteArray, Cancelled, Failed>;

// One run of the selection tool as it ended.
struct Run {
    QString tool;                       // its name, for the reasons
    std::optional<QString> launchError; // it could not be started, and why
    bool crashed = false;               // it ended on a signal
    int exitCode = 0;
    QByteArray errorOutput; // what it wrote to its standard error
    QByteArray file;        // the file it wrote; empty when it wrote none or it is unreadable
};

// A tool that could not start, or crashed, failed. Otherwise a file it wrote is the
// capture. Without a file, a normal end or the tool's own abort (a key pressed during the
// selection: exit status 1 and "aborting" on its standard error) is the user's cancel; any
// other end is a refusal, reported with the first line the tool wrote to its standard
// error, or else its exit status.
Outcome judge(const Run& run);

} // namespace AreaSelection

} // namespace razu
