#include "core/shell/AreaSelection.h"

#include "core/base/Text.h"

#include <QStringList>

namespace razu::AreaSelection {

namespace {

// Longer tool output is cut: the reason goes into a one-line notification.
constexpr int reasonCharacters = 200;

std::optional<QString> firstLine(const QByteArray& output) {
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = text::fullTrim(line);
        if (!trimmed.isEmpty()) return text::prefixCharacters(trimmed, reasonCharacters);
    }
    return std::nullopt;
}

} // namespace

Outcome judge(const Run& run) {
    if (run.launchError)
        return Failed{run.tool + QStringLiteral(" could not be started: ") + *run.launchError};
    if (run.crashed) return Failed{run.tool + QStringLiteral(" crashed")};
    if (!run.file.isEmpty()) return run.file;
    if (run.exitCode == 0) return Cancelled{};
    if (run.exitCode == 1 && run.errorOutput.contains("aborting")) return Cancelled{};
    if (const auto line = firstLine(run.errorOutput)) return Failed{*line};
    return Failed{run.tool + QStringLiteral(" ended with status ") + QString::number(run.exitCode)};
}

} // namespace razu::AreaSelection
