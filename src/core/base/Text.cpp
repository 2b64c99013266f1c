#include "core/base/Text.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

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

} // namespace razu::text
