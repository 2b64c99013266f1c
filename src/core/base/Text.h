#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace razu::text {

// The first n user-perceived characters (grapheme clusters) of a text.
QString prefixCharacters(const QString& text, int n);

// Bytes as UTF-8 text; nothing when they are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray& bytes);

} // namespace razu::text
