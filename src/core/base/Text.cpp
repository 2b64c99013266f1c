#include "core/base/Text.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace razu::text {

QString prefixCharacters(const QString& text, int n) {
    if (n <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype position = 0;
    while ((position = finder.toNextBoundary()) != -1) {
        if (++count == n) return position >= text.size() ? text : text.left(position);
    }
    return text;
}

namespace {

bool isLineBreakOrTab(char16_t u) {
    return (u >= 0x09 && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

template <typename Cut> QString trimmedBy(const QString& text, Cut cut) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && cut(text.at(begin)))
        ++begin;
    while (end > begin && cut(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

bool isWhiteSpace(QChar c) {
    return isLineBreakOrTab(c.unicode()) || c.category() == QChar::Separator_Space;
}

QString fullTrim(const QString& text) {
    return trimmedBy(text, isWhiteSpace);
}

QString blankTrim(const QString& text) {
    return trimmedBy(text, [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    });
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return decoded;
}

int editDistance(QStringView a, QStringView b) {
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min(
                {above + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

} // namespace razu::text
