#include "core/rewind/scrubber/EverydayText.h"

#include "core/rewind/scrubber/RulePatterns.h"

#include <QChar>
#include <QRegularExpression>
#include <QString>

#include <algorithm>

namespace razu::RewindScrubber::rules {
namespace {

// Drops the brackets, quotes and signs a word may stand between in text and code, and the
// signs after it: "(old)", "<none>", "*workspace]", "resolve();".
QStringView bare(QStringView text) {
    static const QString before = QStringLiteral("([{<\"'\u201C\u2018*&!");
    static const QString after = QStringLiteral(")]}>\"'\u201D\u2019,.;:!?");
    while (!text.isEmpty() && before.contains(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && after.contains(text.back()))
        text.chop(1);
    return text;
}

} // namespace

bool looksRandom(QStringView body) {
    bool digit = false, letter = false, lower = false, capitalAfter = false;
    for (const QChar c : body) {
        digit = digit || c.isDigit();
        letter = letter || c.isLetter();
        capitalAfter = capitalAfter || (lower && c.isUpper());
        lower = lower || c.isLower();
    }
    return (digit && letter) || capitalAfter;
}

bool isName(QStringView text) {
    if (text.isEmpty() || text.front().isDigit()) return false;
    int singles = 0;
    // Of the run of letters and digits between two joints or underscores.
    int words = 0, letters = 0, longestCapitals = 0;
    bool small = false;
    // Of the word.
    qsizetype wordLength = 0, wordLetters = 0, digits = 0;
    bool capitals = true;
    const auto endWord = [&] {
        if (wordLength == 1) ++singles;
        if (capitals) longestCapitals = std::max(longestCapitals, int(wordLetters));
        wordLength = wordLetters = digits = 0;
        capitals = true;
    };
    // Words of both cases run together by changes of case; capitals among small letters are
    // an abbreviation ("HTTPServer"), not a long run.
    const auto endRun = [&] {
        endWord();
        const bool random = words * 4 > letters + 4 || (small && longestCapitals > 4);
        words = letters = longestCapitals = 0;
        small = false;
        return !random;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QStringView two = text.mid(i, 2);
        // Names are joined by ".", "::", "->", "-" and "_".
        if (c == u'_' || c == u'.' || c == u'-' || two == u"::") {
            if (c != u'_' && (i == 0 || i + 1 >= text.size())) return false;
            if (!endRun()) return false;
            if (two == u"::" || two == u"->") ++i;
            continue;
        }
        const QChar before = i > 0 ? text[i - 1] : QChar();
        // A variable of a script: "$row", "this.$options".
        if (c == u'$' && wordLength == 0 && words == 0 && i + 1 < text.size()) continue;
        if (!c.isLetterOrNumber() || c.unicode() > 0x7f) return false;
        if (c.isDigit()) {
            if (++digits > 4) return false;
        } else {
            if (before.isDigit()) return false;
            const bool newWord =
                wordLength == 0 || (before.isLower() && c.isUpper()) ||
                (before.isUpper() && c.isUpper() && i + 1 < text.size() && text[i + 1].isLower());
            if (newWord) {
                endWord();
                ++words;
            }
            ++letters;
            small = small || c.isLower();
            capitals = capitals && c.isUpper();
            if (++wordLetters > 16) return false;
        }
        ++wordLength;
    }
    return endRun() && singles <= 1;
}

bool isCode(QStringView text) {
    static const QString signs = QStringLiteral("()[]{}<>+*/%&|^!~?,;=\"' ");
    bool operators = false;
    qsizetype start = 0;
    // "-=" and "--" are operators; a hyphen alone joins the words of a name.
    const auto sign = [&](qsizetype i) {
        return signs.contains(text[i]) || (text[i] == u'-' && i + 1 < text.size() &&
                                           (text[i + 1] == u'=' || text[i + 1] == u'-'));
    };
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !sign(i)) continue;
        QStringView part = text.mid(start, i - start);
        // A member of what the bracket before gave: "e[t].start".
        if (part.startsWith(u'.') && start > 0) part = part.mid(1);
        if (!part.isEmpty() && !isName(part) &&
            std::any_of(part.cbegin(), part.cend(),
                        [](QChar c) { return !c.isDigit() && c != u'.'; }))
            return false;
        // Signs inside the text, or an opening bracket, are code; a sign at its end may be
        // punctuation ("Summer2024!").
        if (i < text.size() && text[i] != u' ' &&
            (i + 1 < text.size() || text[i] == u'(' || text[i] == u'[' || text[i] == u'{'))
            operators = true;
        start = i + 1;
    }
    return operators;
}

bool isOrdinary(QStringView word) {
    static const QRegularExpression number =
        compiled(QStringLiteral("^\\d{1,4}(?:[.:,/-]\\d{1,4})*[a-z]{0,2}$"));
    // A letter written as an escape is a letter: "r\xe4ksm\xf6rg\xe5s".
    static const QRegularExpression escape =
        compiled(QStringLiteral("\\\\(?:x[0-9A-Fa-f]{2}|u[0-9A-Fa-f]{4})"));
    if (word.contains(u'\\')) {
        QString letters = word.toString();
        if (letters.replace(escape, QStringLiteral("e")).size() < word.size())
            return isOrdinary(letters);
    }
    const QStringView w = bare(word);
    if (std::none_of(w.cbegin(), w.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
        return true;
    return isName(w) || number.match(w).hasMatch();
}

bool isReference(QStringView text) {
    static const QRegularExpression reference = compiled(QStringLiteral(
        "^(?:\\$?\\{\\{\\s*[\\w.-]+\\s*(?:\\|[^}]*)?\\}\\}" // {{ name }}, ${{ secrets.NAME }}
        "|\\$\\{[\\w.]+(?:[:?+=-][^}]*)?\\}"                // ${NAME}, ${NAME:-default}
        "|\\$\\([^)]*(?:\\)|$)"                             // $(command)
        "|\\$(?:[A-Z_][A-Z0-9_]*|[a-z_][a-z0-9_]*)(?![A-Za-z0-9])" // $NAME, $name
        "|%\\([\\w.]+\\)[sdifr]|%[A-Za-z_]\\w*%"                   // %(name)s, %NAME%
        "|[#@]?\\{[\\w.]*\\}|<%=?[^%]*%>)"));                      // {port}, #{name}, <%= name %>
    return reference.match(text).hasMatch();
}

bool namesSecret(QStringView name) {
    static const QRegularExpression words = compiled(
        QStringLiteral(
            "(?:^|[^A-Za-z]|(?-i:(?<=[a-z])(?=[A-Z])))(?:passw(?:or)?d|pass|pwd|secrets?|tokens?|"
            "keys?|credentials?)(?!(?-i:[a-z])|[0-9])"),
        QRegularExpression::CaseInsensitiveOption);
    return isName(name) && words.match(name).hasMatch();
}

bool isPath(QStringView text) {
    if (!text.contains(u'/') && !text.contains(u':')) return false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'/' && text[i] != u':') continue;
        const QStringView part = text.mid(start, i - start);
        if (!part.isEmpty() && part != u"~" && part != u"." && part != u".." && !isName(part))
            return false;
        start = i + 1;
    }
    return true;
}

QList<QStringView> wordsOf(QStringView value) {
    QList<QStringView> words;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= value.size(); ++i) {
        qsizetype gap = 0;
        if (i == value.size() || value[i].isSpace())
            gap = 1;
        else if (value[i] == u'\\') {
            // However many times the backslash is escaped: "\\n".
            qsizetype j = i;
            while (j < value.size() && value[j] == u'\\')
                ++j;
            if (j < value.size() && (value[j] == u'n' || value[j] == u't')) gap = j + 1 - i;
        }
        if (gap == 0) continue;
        if (i > start) words.append(value.mid(start, i - start));
        start = i + gap;
        i += gap - 1;
    }
    return words;
}

} // namespace razu::RewindScrubber::rules
