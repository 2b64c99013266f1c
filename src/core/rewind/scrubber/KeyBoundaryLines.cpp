#include "core/rewind/scrubber/KeyBoundaryLines.h"

#include "core/base/Text.h"
#include "core/rewind/scrubber/RulePatterns.h"

#include <QChar>
#include <QString>

#include <algorithm>

namespace razu::RewindScrubber::rules {

using text::editDistance;

const QRegularExpression& keyBlockBegin() {
    static const QRegularExpression re =
        compiled(QStringLiteral("BEGIN[ _]+(?:[A-Z]+[ _]+)*PRIVATE[ _]+KEY"),
                 QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& keyBlockEnd() {
    static const QRegularExpression re =
        compiled(QStringLiteral("END[ _]+(?:[A-Z]+[ _]+)*PRIVATE[ _]+KEY"),
                 QRegularExpression::CaseInsensitiveOption);
    return re;
}

namespace {

// The letters of a line in capitals, as a key block's boundary line is compared with what
// it should read: accents dropped, the digits and signs that recognition reads for letters
// read back as those letters, everything else left out. `dashes` counts the signs that
// recognition reads for the hyphens around the words ("-", "~", "=", "+", ">", dashes).
QString boundaryLetters(QStringView text, int& dashes) {
    static const QString digitsAsLetters = QStringLiteral("OIZEASGTBG");
    static const QString dashSigns =
        QStringLiteral("-~=+<>\u2010\u2011\u2012\u2013\u2014\u2015\u2212\u00AC");
    QString letters;
    dashes = 0;
    for (const QChar c : text) {
        if (c.isDigit()) {
            letters += digitsAsLetters[c.digitValue()];
        } else if (c.isLetter()) {
            const QString base = c.decomposition();
            const QChar letter = (base.isEmpty() ? c : base.front()).toUpper();
            letters += letter.unicode() < 0x80 ? letter : QChar(u'?');
        } else if (c == u'|' || c == u'!') {
            letters += u'I';
        } else if (dashSigns.contains(c)) {
            ++dashes;
        }
    }
    return letters;
}

} // namespace

Boundary looseBoundary(QStringView text) {
    if (text.size() > 80) return Boundary::none;
    int dashes = 0;
    const QString letters = boundaryLetters(text, dashes);
    static const QString privateKey = QStringLiteral("PRIVATEKEY");
    if (letters.size() < 8) return Boundary::none;
    // Most of its letters survive: three of these five pairs are there as written.
    int pairs = 0;
    for (const char* pair : {"PR", "IV", "AT", "EK", "EY"})
        pairs += letters.contains(QLatin1String(pair));
    if (pairs < 3) return Boundary::none;
    qsizetype start = -1, end = -1;
    int best = 3;
    for (qsizetype s = 0; s < letters.size(); ++s)
        for (qsizetype length = 8; length <= 12 && s + length <= letters.size(); ++length) {
            const int d = editDistance(QStringView(letters).mid(s, length), privateKey);
            if (d < best) {
                best = d;
                start = s;
                end = s + length;
            }
        }
    if (start < 0) return Boundary::none;
    QStringView after = QStringView(letters).mid(end);
    // A PGP armour's label ends in "BLOCK".
    if (after.size() >= 4 && editDistance(after.left(5), u"BLOCK") <= 1) after = after.mid(5);
    const QStringView before = QStringView(letters).left(start);
    constexpr qsizetype longestLabel = 14;
    constexpr qsizetype mostOther = 6;
    for (qsizetype b = std::max<qsizetype>(0, start - longestLabel - 6); b < start; ++b)
        for (qsizetype length = 4; length <= 6 && b + length <= start; ++length)
            if (start - b - length <= longestLabel &&
                editDistance(before.mid(b, length), u"BEGIN") <= 1)
                return b + after.size() <= mostOther ? Boundary::begin : Boundary::none;
    for (qsizetype b = std::max<qsizetype>(0, start - longestLabel - 3); b + 3 <= start; ++b)
        if (start - b - 3 <= longestLabel && before.mid(b, 3) == u"END")
            return b + after.size() <= mostOther ? Boundary::end : Boundary::none;
    return dashes >= 3 && before.size() <= longestLabel && after.size() <= mostOther
               ? Boundary::either
               : Boundary::none;
}

} // namespace razu::RewindScrubber::rules
