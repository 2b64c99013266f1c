#include "core/rewind/scrubber/RulePatterns.h"

#include <QStringView>

namespace razu::RewindScrubber::rules {

QRegularExpression compiled(const QString& pattern, QRegularExpression::PatternOptions extra) {
    QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption | extra);
    // The patterns are constants: one that does not compile is a programming error.
    if (!re.isValid()) qFatal("RewindScrubber: bad pattern: %s", qPrintable(re.errorString()));
    re.optimize();
    return re;
}

int replaceAll(
    QString& text, const QRegularExpression& re,
    const std::function<std::optional<QString>(const QRegularExpressionMatch&)>& replacement) {
    QString out;
    qsizetype last = 0;
    int count = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const std::optional<QString> replaced = replacement(match);
        if (!replaced) continue;
        out += QStringView(text).mid(last, match.capturedStart(0) - last);
        out += *replaced;
        last = match.capturedEnd(0);
        ++count;
    }
    if (count == 0) return 0;
    out += QStringView(text).mid(last);
    text = out;
    return count;
}

} // namespace razu::RewindScrubber::rules
