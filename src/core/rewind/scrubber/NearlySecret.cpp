// The choice to read a line again, larger: what is a secret but for a character or two that
// text recognition misread in small text.

#include "core/rewind/RewindScrubber.h"

#include "core/rewind/scrubber/CardNumbers.h"
#include "core/rewind/scrubber/RulePatterns.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace razu::RewindScrubber {

using rules::compiled;
using rules::oneDigit;

bool nearlySecret(const QString& text) {
    // The groups a card number is written in, joined by one blank or hyphen each: four of four
    // digits (one of them read a digit short or long), or four, six and five; a zero may be
    // read as "@". No card number begins with a zero, or is one digit repeated, or stands
    // among the other words of four hex digits of a hex dump (some misread): such lines are
    // not read again.
    static const QRegularExpression card = compiled(
        QStringLiteral("(?<![0-9A-Za-z@])(?<![\\d@][ -])(?<![0-9A-Fa-fOolIG@]{4} )"
                       "(?:[\\d@]{3,5}(?:[ -][\\d@]{3,5}){3}|[\\d@]{4}[ -][\\d@]{6}[ -][\\d@]{5})"
                       "(?![0-9A-Za-z@])(?![ -][\\d@])(?! [0-9A-Fa-fOolIG@]{4}(?![0-9A-Za-z]))"));
    static const QRegularExpression separator = compiled(QStringLiteral("[ -]"));
    // An id of 14 to 18 letters and digits that is not one as written.
    static const QRegularExpression keyID = compiled(
        QStringLiteral("\\bA[KS][I1lT]A(?![A-Z0-9]{16}(?![A-Za-z0-9]))[A-Za-z0-9(){}|!@]{14,18}"
                       "(?![A-Za-z0-9])"));
    auto it = card.globalMatch(text);
    while (it.hasNext()) {
        const QString written = it.next().captured(0);
        if (written.startsWith(u'0') || written.startsWith(u'@')) continue;
        if (QString digits = written; oneDigit(digits.remove(separator).toUcs4())) continue;
        const QStringList groups = written.split(separator);
        const auto offGroups = std::count_if(groups.cbegin(), groups.cend(),
                                             [](const QString& g) { return g.size() != 4; });
        if (groups.size() == 4 && offGroups > 1) continue;
        if (offGroups == 1 && groups.size() == 4) return true;
        if (written.contains(u'@') || !luhnValid(groups.join(QString()))) return true;
    }
    if (keyID.match(text).hasMatch()) return true;
    // A web token's header followed by a dot and more, which the token rules do not find as
    // read: a blank or a misread character keeps it from being one.
    static const QRegularExpression webToken =
        compiled(QStringLiteral("\\beyJ[A-Za-z0-9_ -]{4,}\\. ?[A-Za-z0-9_-]{8,}"));
    return webToken.match(text).hasMatch() && webToken.match(redact(text).text).hasMatch();
}

} // namespace razu::RewindScrubber
