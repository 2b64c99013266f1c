#include "core/shell/TodoList.h"

#include "core/base/Text.h"

namespace razu {

namespace {

void appendLine(QStringList& lines, const QString& piece) {
    QString line = text::blankTrim(piece);
    if (!line.isEmpty()) lines.append(std::move(line));
}

bool isMarked(const QString& line) {
    return line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* ")) ||
           line.startsWith(QLatin1String("[ ] ")) ||
           line.startsWith(QLatin1String("[x] "), Qt::CaseInsensitive);
}

} // namespace

QStringList todoListLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\n')) continue;
        // A CR LF pair is a single line break that users see as one character; only a bare
        // line feed ends a line.
        if (i > 0 && text.at(i - 1) == QLatin1Char('\r')) continue;
        appendLine(lines, text.mid(start, i - start));
        start = i + 1;
    }
    appendLine(lines, text.mid(start));
    return lines;
}

bool looksLikeTodoList(const QString& text) {
    const QStringList lines = todoListLines(text);
    if (lines.size() < 2) return false;
    qsizetype marked = 0;
    for (const QString& line : lines) {
        if (isMarked(line)) ++marked;
    }
    return 2 * marked > lines.size();
}

} // namespace razu
