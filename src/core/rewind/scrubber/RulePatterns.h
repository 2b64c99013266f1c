#pragma once

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>

// What every family of the scrubber's rules is made of: patterns compiled once, and the pass
// that replaces what a pattern finds.
namespace razu::RewindScrubber::rules {

// \b, \d, \s and \S follow Unicode, so digits and blanks of any script count and a word
// boundary sees letters beyond ASCII as word characters.
QRegularExpression
compiled(const QString& pattern,
         QRegularExpression::PatternOptions extra = QRegularExpression::NoPatternOption);

// Replaces every match (non-overlapping, left to right) by what `replacement` makes of it
// and returns how many there were. A match for which it makes nothing stays as it is and is
// not counted.
int replaceAll(
    QString& text, const QRegularExpression& re,
    const std::function<std::optional<QString>(const QRegularExpressionMatch&)>& replacement);

} // namespace razu::RewindScrubber::rules
