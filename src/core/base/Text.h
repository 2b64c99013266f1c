#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace razu::text {

// The first n user-perceived characters (grapheme clusters) of a text.
QString prefixCharacters(const QString& text, int n);

// Space separators, the tab and the line breaks: what the full trim cuts.
bool isWhiteSpace(QChar c);

// The full trim: space separators, the tab and every line break (LF, VT, FF, CR, NEL, LS,
// PS) cut from both ends. Written out rather than QString::trimmed(), whose set is Qt's.
QString fullTrim(const QString& text);

// The blank trim: space separators and the tab only; line breaks stay.
QString blankTrim(const QString& text);

// Bytes as UTF-8 text; nothing when they are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray& bytes);

// The edit distance between two texts: the fewest single-character insertions, deletions and
// substitutions that turn `a` into `b`, compared code unit by code unit. Quadratic in time;
// meant for short texts.
int editDistance(QStringView a, QStringView b);

} // namespace razu::text
