#pragma once

#include <QString>
#include <QStringList>

namespace razu {

// The lines of a text as a todo list reads them: split at bare line feeds (a CR LF pair is
// one line break that does not split), each cut of blanks and tabs at both ends, empty
// lines dropped. Line breaks other than a bare line feed stay inside the lines.
QStringList todoListLines(const QString& text);

// Whether a text is a todo list: at least two lines, more than half of them starting with
// "- ", "* ", "[ ] " or "[x] " (either case of x). The clipboard, drops and the palette
// all decide by this one rule.
bool looksLikeTodoList(const QString& text);

} // namespace razu
