#include "core/rewind/scrubber/LabelledValues.h"

#include "core/rewind/RewindScrubber.h"
#include "core/rewind/scrubber/EverydayText.h"
#include "core/rewind/scrubber/RulePatterns.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace razu::RewindScrubber::rules {
namespace {

// A value after a password-like label. The label may end a longer name ("mytoken=...",
// "AWS_SECRET_ACCESS_KEY=...", "clientSecret: ...") or run on into one ("SECRET_KEY=...",
// "secretKey: ..."), and may be a quoted JSON key. A quoted value runs to its closing quote.
// A bare value is a run of at least 8 non-blank characters right after the separator; or such
// a run that is not a plain word (letters only) after up to three short pieces; or a few short
// pieces to the end of the line, 8 or more characters in all, one of them mixing letters and
// digits or cases. So prose after a label ("Password: at least 12 characters") stays. The
// pieces after a value go with it up to the last one that is not a plain word, past at most
// two plain words in a row, so prose after a value stays too. A value that is already the
// placeholder (a token replaced before) is not counted again. What this wider form finds
// beyond the plain form (`plainAssignment`) must also have the shape of a value, not of code
// or of text that names one (`looksLikeValue`).
//
// Labels and values are matched as text recognition reads them: underscores as blanks or with
// a blank beside them, a letter of the label misread ("APL_KEY", "SEGRET", "T0KEN", the I of
// "API" as ". T", an l put into "API_KEY" or an I into "PASSWORD"), straight quotes as curly ones
// or as two quotes, the closing quote of a key as "*" or "™" and the colon after it as ";" or ".",
// "=" after a label in capitals as "#", "~", "*", "«", "@" or "@=", or as "-" (after a blank, or
// before a value holding a digit), an underscore in a long name as a comma, a long value split at a
// blank or two (or a double blank).
const QRegularExpression& assignment() {
    static const QRegularExpression re = [] {
        const QString mark = placeholder.toString();
        const QString quote = QStringLiteral("[\"'\u201C\u201D\u2018\u2019\u201E]");
        const QString notQuote = QStringLiteral("[^\"'\u201C\u201D\u2018\u2019\u201E]");
        const QString closing = QStringLiteral("[\"'\u201C\u201D\u2018\u2019\u201E*\u2122]");
        // "=" read as "-" right after a label in capitals, before a value holding a digit.
        const QString misreadEquals =
            QStringLiteral("(?<=(?-i:[A-Z]))-(?=(?-i:[a-z0-9])[^\\s:=]*[0-9])");
        const QString label =
            QStringLiteral(
                "(?:[a7]p(?:\\. ?)?[il1|!t][ _.|-]{0,2}l?key|se[cg]ret|t[o0]ken"
                "|pa[s5]{2}w[il1]?(?:[o0]r)?d|pwd|private[ _-]?key)"
                // the rest of a longer name: "_ACCESS_KEY", "Key", ".key"; after a blank a word,
                // after a dot a small letter or a digit ("Token.Comment" is no such name); a
                // hyphen after a capital before a value holding a digit is the "=" misread
                "(?:(?! -)(?!%1)(?:[ "
                "_,-]{1,2}(?=[A-Za-z])|[_,-]{1,2}(?=[0-9])|\\.(?=(?-i:[a-z0-9])))"
                "[A-Za-z0-9]+|(?-i:[A-Z])[A-Za-z0-9]*){0,3}+")
                .arg(misreadEquals);
        const QString separator =
            QStringLiteral(
                ":{1,3}=|[?+.]=|=>|-?[:=]|(?<=%1);|(?<=%1\\s);|(?<=[*\u2122])\\.|"
                "(?<=(?-i:[A-Z]))(?:#|@=?|[~*\u00AB])(?=\\S)|(?<=(?-i:[A-Z]) )-(?=\\S)|%2")
                .arg(closing, misreadEquals);
        // Letters only (an apostrophe between them too), perhaps in brackets or quotes or
        // before a punctuation mark. A letter alone is no word but "a", "A" or "I": recognition
        // splits a long value into pieces, and a lone letter is often one of them.
        const QString plain = QStringLiteral("[(\\[{\"'\u201C\u2018]?"
                                             "(?-i:[a-z]{2,}|a|[A-Z][a-z]+|[AI])"
                                             "(?-i:['\u2019][a-z]+)?"
                                             "[)\\]}\"'\u201D\u2019,.;:!?]*(?!\\S)");
        // Letters and digits, or a capital after a small letter.
        const QString mixed =
            QStringLiteral("(?-i:[^\\s:=]*(?:[A-Za-z][^\\s:=]*[0-9]|[0-9][^\\s:=]*[A-Za-z]|"
                           "[a-z][A-Z])[^\\s:=]*)");
        const QString quoted = QStringLiteral("(%1{1,2})(?!%2)%3{8,}").arg(quote, mark, notQuote);
        const QString run =
            QStringLiteral("(?:\\S{8,}|(?:\\S{1,7} ){1,3}(?!%1)\\S{8,})").arg(plain);
        const QString after =
            QStringLiteral("(?: {1,2}(?:%1 ){0,2}(?!%1)[^\\s:=]+=*[:;,.]?(?!\\S))*").arg(plain);
        const QString pieces = QStringLiteral("(?=(?: ?\\S){8})(?=(?:[^\\s:=]+ ){0,3}%1(?!\\S))"
                                              "[^\\s:=]+(?: [^\\s:=]+){1,3}$")
                                   .arg(mixed);
        // Groups: 1 the label with the blanks after it, 2 the separator, 3 the blanks after
        // that, 4 the opening quote of a quoted value.
        return compiled(
            QStringLiteral("(%1%2?\\s*)(%3)(\\s*)(?:%4|(?!%5|%6)(?:%7%8|%9))")
                .arg(label, closing, separator, quoted, quote, mark, run, after, pieces),
            QRegularExpression::CaseInsensitiveOption);
    }();
    return re;
}

// A label with nothing of a longer name after it ("password", "db_password", "OPENAI_API_KEY",
// not "SECRET_KEY" or "tokenState"), with its closing quote and the blanks after it, as the
// wider form's first group holds it.
const QRegularExpression& wholeLabel() {
    static const QRegularExpression re =
        compiled(QStringLiteral("(?:[a7]p(?:\\. ?)?[il1|!t][ _.|-]{0,2}l?key|se[cg]ret|t[o0]ken|"
                                "pa[s5]{2}w[il1]?(?:[o0]r)?d|pwd|private[ _-]?key)"
                                "[\"'\u201C\u201D\u2018\u2019\u201E*\u2122]?\\s*$"),
                 QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The plain form of a labelled value: the label, the blanks after it, ":" or "=", the blanks
// after that and a run of at least 8 non-blank characters. What it finds is always redacted;
// what only the wider form above finds must also have the shape of a value (`looksLikeValue`).
const QRegularExpression& plainAssignment() {
    static const QRegularExpression re = compiled(
        QStringLiteral("((?:api[_-]?key|secret|token|passw(?:or)?d|pwd)\\s*)([:=]\\s*)(\\S{8,})"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Whether what follows a label and its separator, found only by the wider form of the label
// rule, has the shape of a secret rather than of code or text that merely names one: not a
// scope operator ("TokenSource::keychain"), a comparison ("token.parts == 1"), a variable or
// template reference ("${{ secrets.GITHUB_TOKEN }}", "%(token)s", "{port}", "$(cat file)"), a
// URL, a path of names or the name of a secret ("GITHUB_TOKEN_ENV"). `wholeLabel` says the
// label ends the name it is in: under such a key a quoted literal is the secret whatever else
// it reads as (a password of lower-case words joined by hyphens), and so is a word that ends
// in a quote, its opening one misread. Otherwise it is also not a function call
// or an expression ("resolver_->resolve();", "raise ValueError(...)",
// "self.tokens_taken+len(self.tokens)"), an identifier or a path of them ("resolved",
// "os.environ", "*workspace]", "amd64") and, unquoted, not mostly signs ("r'[A-Z]\w*'",
// "...\",") or a run of ordinary words and code ("amd64 <none> 0.20.5-3",
// "Number.Float # includes ...").
bool looksLikeValue(QStringView value, bool quoted, bool wholeLabel, bool tight) {
    static const QRegularExpression call =
        compiled(QStringLiteral("^(?:[A-Za-z]+ ){0,2}([A-Za-z_][\\w.:>-]*) ?\\("));
    // The signs code puts around a name: "*workspace]", "resolved;".
    static const QString before = QStringLiteral("([{\"'\u201C\u2018*&");
    static const QString after = QStringLiteral(")]}\"'\u201D\u2019,;");
    static const QString quotes = QStringLiteral("\"'\u201C\u201D\u2018\u2019\u201E");
    QStringView trimmed = value.trimmed();
    if (trimmed.isEmpty()) return false;
    // A literal in backquotes ("`...`"); none begins with a blank: in `"token: " + repr(raw)`
    // the quote ends a string.
    if (!quoted && trimmed.startsWith(u'`')) {
        trimmed = trimmed.mid(1);
        quoted = true;
    }
    quoted = quoted && !value.front().isSpace();
    // The rest of an operator ("==", ":=" read apart), or a secret replaced before.
    if (trimmed.startsWith(u'=') || trimmed.contains(placeholder)) return false;
    if (trimmed.startsWith(u':') || trimmed.startsWith(u"//") || trimmed.contains(u"://"))
        return false;
    if (isReference(trimmed)) return false;
    const QList<QStringView> words = wordsOf(trimmed);
    QStringView word = words.size() == 1 ? words.front() : QStringView();
    while (!word.isEmpty() && before.contains(word.front()))
        word = word.mid(1);
    while (!word.isEmpty() && after.contains(word.back()))
        word.chop(1);
    // Under a whole label a quoted "user:password" is no path; "/run/secrets/db" is one.
    const bool path = isPath(word) && !(wholeLabel && quoted && !word.contains(u'/'));
    if (!word.isEmpty() && (path || namesSecret(word))) return false;
    if (wholeLabel && quoted) return true;
    if (wholeLabel && words.size() == 1 && quotes.contains(trimmed.back())) return true;
    if (!quoted) {
        if (const auto m = call.match(trimmed); m.hasMatch() && isName(m.capturedView(1)))
            return false;
        qsizetype alphanumeric = 0, other = 0;
        for (const QChar c : trimmed) {
            if (c.isLetterOrNumber())
                ++alphanumeric;
            else if (!c.isSpace())
                ++other;
        }
        if (alphanumeric < 2 * other) return false;
    }
    if (words.size() > 1 ? isCode(trimmed) : isCode(word)) return false;
    // Variables have no hyphens: "correct-horse-battery-staple" is a passphrase. A quoted
    // literal is no variable, and neither is a bare word right after "NAME=" as .env files
    // and shells write it ("SECRET_KEY=Summer2024"); a path of names there still is one.
    if (words.size() == 1)
        return !isName(word) || word.contains(u'-') || quoted ||
               (tight && !word.contains(u'.') && !word.contains(u':'));
    if (quoted) return true;
    // A run of words: ordinary text or code, up to a comment's mark. Right after "NAME=" a
    // long word with capitals all through it is a value split at blanks, not a name
    // ("SECRET_KEY=dj TUISAXDOY LbRnmopkuufilfIRShmKcpDOS", its digits read as letters).
    for (const QStringView w : words) {
        if (w == u"#" || w == u"//") break;
        if (!isOrdinary(w) && !isCode(w)) return true;
        if (tight && w.size() >= 12 &&
            std::count_if(w.cbegin() + 1, w.cend(), [](QChar c) { return c.isUpper(); }) >= 5)
            return true;
    }
    return false;
}

// Whether a match of the wider label rule is a Debian package named with its architecture, as
// the package tools write it in lists and logs: "passwd:amd64 1:4.13+dfsg1-1+deb12u2",
// "passwd:amd64 <none> 1:4.13+dfsg1-1+deb12u2", "passwd:amd64 (1:4.13+dfsg1-1+deb12u2,
// automatic)". The label ends the package's name, the colon follows it with no blank on
// either side, an architecture's name follows that, and after it come only versions, "<none>",
// "automatic" and more packages named so.
bool packageWithArchitecture(QStringView value, const QRegularExpressionMatch& m) {
    static const QString architecture =
        QStringLiteral("(?:amd64|arm64|armel|armhf|i386|loong64|mips64el|mipsel|ppc64el|riscv64|"
                       "s390x|all)");
    static const QRegularExpression first = compiled(QStringLiteral("^%1$").arg(architecture));
    static const QRegularExpression rest =
        compiled(QStringLiteral("^(?:(?:\\d{1,9}:)?\\d[A-Za-z0-9.+~-]*|<none>|automatic|"
                                "[a-z0-9][a-z0-9+.-]*:%1)$")
                     .arg(architecture));
    if (m.capturedView(2) != u":" || !m.capturedView(3).isEmpty() || !m.capturedView(4).isEmpty())
        return false;
    const QStringView label = m.capturedView(1);
    if (label.isEmpty() || label.back().isSpace()) return false;
    const QList<QStringView> words = wordsOf(value);
    if (words.isEmpty() || !first.match(words.front()).hasMatch()) return false;
    for (qsizetype i = 1; i < words.size(); ++i) {
        QStringView word = words[i];
        if (word.startsWith(u'(')) word = word.mid(1);
        while (!word.isEmpty() && (word.back() == u',' || word.back() == u')'))
            word.chop(1);
        if (!rest.match(word).hasMatch()) return false;
    }
    return true;
}

// Whether a match of the wider label rule holds a value.
bool labelledValue(QStringView text, const QRegularExpressionMatch& m) {
    const QStringView quote = m.capturedView(4);
    // An empty literal ('' or "") and what follows it.
    if (quote.size() == 2 && quote[0] == quote[1] && text.mid(m.capturedEnd(4)).startsWith(u' '))
        return false;
    const qsizetype start = quote.isEmpty() ? m.capturedEnd(3) : m.capturedEnd(4);
    if (packageWithArchitecture(text.mid(start, m.capturedEnd(0) - start), m)) return false;
    // No blank between the name and its separator: "NAME=value", "name: value".
    const QStringView label = m.capturedView(1);
    const bool tight = !label.isEmpty() && !label.back().isSpace();
    return looksLikeValue(text.mid(start, m.capturedEnd(0) - start), !quote.isEmpty(),
                          wholeLabel().match(label).hasMatch(), tight);
}

} // namespace

int redactLabelledValues(QString& text) {
    const QString mark = placeholder.toString();
    // Where the plain form of the label rule finds a value, the wider form takes it whatever
    // its shape.
    std::vector<qsizetype> plainValues;
    for (auto it = plainAssignment().globalMatch(text); it.hasNext();)
        plainValues.push_back(it.next().capturedStart(3));
    int count = replaceAll(
        text, assignment(), [&](const QRegularExpressionMatch& m) -> std::optional<QString> {
            const bool plain = std::find(plainValues.cbegin(), plainValues.cend(),
                                         m.capturedEnd(3)) != plainValues.cend();
            if (!plain && !labelledValue(text, m)) return std::nullopt;
            return m.captured(1) + m.captured(2) + m.captured(3) + m.captured(4) + mark;
        });
    // And whatever the plain form finds that the wider form left.
    count += replaceAll(text, plainAssignment(),
                        [&](const QRegularExpressionMatch& m) -> std::optional<QString> {
                            if (m.capturedView(3).contains(mark)) return std::nullopt;
                            return m.captured(1) + m.captured(2) + mark;
                        });
    return count;
}

} // namespace razu::RewindScrubber::rules
