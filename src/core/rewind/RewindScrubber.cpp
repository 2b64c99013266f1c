#include "core/rewind/RewindScrubber.h"

#include <QChar>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace razu::RewindScrubber {
namespace {

// \b, \d, \s and \S follow Unicode, so digits and blanks of any script count and a word
// boundary sees letters beyond ASCII as word characters.
QRegularExpression
compiled(const QString& pattern,
         QRegularExpression::PatternOptions extra = QRegularExpression::NoPatternOption) {
    QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption | extra);
    // The patterns are constants: one that does not compile is a programming error.
    if (!re.isValid()) qFatal("RewindScrubber: bad pattern: %s", qPrintable(re.errorString()));
    re.optimize();
    return re;
}

// Tried in this order; a later pattern sees the placeholders left by earlier ones.
const std::array<QRegularExpression, 8>& tokenPatterns() {
    static const std::array<QRegularExpression, 8> patterns{
        // The opening line of a PEM private key block; the encoded lines below it are not
        // matched here.
        compiled(QStringLiteral("-----BEGIN [A-Z ]*PRIVATE KEY-----")),
        // AI provider API keys: sk-, sk-proj-, sk-ant-.
        compiled(QStringLiteral("\\bsk-(?:proj-|ant-)?[A-Za-z0-9_-]{16,}")),
        // Code-hosting classic tokens: ghp_, gho_, ghu_, ghs_, ghr_.
        compiled(QStringLiteral("\\bgh[pousr]_[A-Za-z0-9]{30,}")),
        // Code-hosting fine-grained tokens.
        compiled(QStringLiteral("\\bgithub_pat_[A-Za-z0-9_]{40,}")),
        // Our own service's access keys.
        compiled(QStringLiteral("\\bbq[a-z]_[A-Za-z0-9_-]{16,}")),
        // Cloud access-key ids, long-term and temporary.
        compiled(QStringLiteral("\\b(?:AKIA|ASIA)[A-Z0-9]{16}\\b")),
        // Team-chat workspace tokens: xoxb-, xoxa-, xoxp-, xoxr-, xoxs-.
        compiled(QStringLiteral("\\bxox[baprs]-[A-Za-z0-9-]{10,}")),
        // JSON Web Tokens in compact form: a base64url JSON header starts "eyJ".
        compiled(QStringLiteral("\\beyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}")),
    };
    return patterns;
}

// A value after a password-like label. The label may end a longer word ("mytoken=...").
// A value that is already the placeholder (a token replaced before) is not counted again.
const QRegularExpression& assignment() {
    static const QRegularExpression re = compiled(
        QStringLiteral("((?:api[_-]?key|secret|token|passw(?:or)?d|pwd)\\s*)([:=]\\s*)(?!") +
            placeholder.toString() + QStringLiteral(")\\S{8,}"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// 13 to 19 digits, neighbours separated by nothing, one space or one hyphen.
const QRegularExpression& cardCandidate() {
    static const QRegularExpression re = compiled(QStringLiteral("\\b\\d(?:[ -]?\\d){12,18}\\b"));
    return re;
}

// Replaces every match (non-overlapping, left to right) by what `replacement` makes of it
// and returns how many there were.
int replaceAll(QString& text, const QRegularExpression& re,
               const std::function<QString(const QRegularExpressionMatch&)>& replacement) {
    QString out;
    qsizetype last = 0;
    int count = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += QStringView(text).mid(last, match.capturedStart(0) - last);
        out += replacement(match);
        last = match.capturedEnd(0);
        ++count;
    }
    if (count == 0) return 0;
    out += QStringView(text).mid(last);
    text = out;
    return count;
}

bool isDecimalDigit(char32_t c) {
    return QChar::category(c) == QChar::Number_DecimalDigit;
}

int redactCards(QString& text) {
    std::vector<std::pair<qsizetype, qsizetype>> kept; // start, length
    auto it = cardCandidate().globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        // Only digits, blanks and hyphens can be in a match: keep the digits.
        QString digits = match.captured(0);
        digits.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
        const qsizetype n = digits.toUcs4().size();
        if (n >= 13 && n <= 19 && luhnValid(digits))
            kept.emplace_back(match.capturedStart(0), match.capturedLength(0));
    }
    // From the last to the first, so the earlier positions stay valid.
    for (auto k = kept.rbegin(); k != kept.rend(); ++k)
        text.replace(k->first, k->second, placeholder.toString());
    return int(kept.size());
}

} // namespace

Redaction redact(const QString& input) {
    Redaction result{input, 0};
    const QString mark = placeholder.toString();
    for (const auto& pattern : tokenPatterns())
        result.count += replaceAll(result.text, pattern, [&](const auto&) { return mark; });
    result.count += replaceAll(result.text, assignment(), [&](const QRegularExpressionMatch& m) {
        return m.captured(1) + m.captured(2) + mark;
    });
    result.count += redactCards(result.text);
    return result;
}

Result scrub(const QList<Line>& lines) {
    Result result;
    QStringList texts;
    texts.reserve(lines.size());
    for (const Line& line : lines) {
        Redaction redacted = redact(line.text);
        if (redacted.count >= 1) {
            result.boxes.append(line.box);
            result.count += redacted.count;
        }
        texts.append(std::move(redacted.text));
    }
    result.text = texts.join(QLatin1Char('\n'));
    return result;
}

bool luhnValid(QStringView digits) {
    const QList<uint> codePoints = digits.toUcs4();
    if (codePoints.size() < 2) return false;
    int sum = 0;
    qsizetype distance = 0;
    for (auto c = codePoints.crbegin(); c != codePoints.crend(); ++c, ++distance) {
        if (!isDecimalDigit(*c)) return false;
        const int value = QChar::digitValue(char32_t(*c));
        if (distance % 2 == 0) {
            sum += value;
        } else {
            const int doubled = value * 2;
            sum += doubled > 9 ? doubled - 9 : doubled;
        }
    }
    return sum % 10 == 0;
}

} // namespace razu::RewindScrubber
