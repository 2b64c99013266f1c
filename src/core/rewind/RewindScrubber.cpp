#include "core/rewind/RewindScrubber.h"

#include <QChar>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace razu::RewindScrubber {
namespace {

// \b, \d, \s and \S follow Unicode, so digits and blanks of any script count and a word
// boundary sees letters beyond ASCII as word characters.
QRegularExpression
compiled(const QString& pattern,
         QRegularExpression::PatternOptions extra = QRegularExpression::NoPatternOption) {
    QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption | extra);
    // The patterns are constants: one that does not compile is a programming error.
    if (!re.isValid()) qFatal("RewindScrubber: bad pattern: %s", qPrintable(re.errorString()));
    re.optimize();
    return re;
}

// Random letters and digits: a digit among letters, or a capital after a small letter (not
// just a word's capital first letter).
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

// A name as code and configuration write them: words joined by "_" or "-" or by a change of
// case ("api_key_path", "GITHUB_TOKEN_ENV", "TokenSource", "amd64", "client-vpn"), or a path of
// such names joined by ".", "::" or "->" ("os.environ", "TokenSource::keychain"). A word is
// letters, perhaps followed by a short number. What random text looks like is not a name: a
// digit followed by a letter ("hunter2hunter2", "S3cret"), a long number, a word longer than
// words are, more than one single-letter word, or many changes of case for the letters
// ("TxevBUcvE", "yAcC8").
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

// Whether the text is code made of names and numbers: a function call or an expression
// ("self.tokens_taken+len(self.tokens)", "resolver_->resolve();", "*workspace]").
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

// A word of ordinary text or code: a name, a number as dates, times, versions and amounts write
// it ("10:42", "1.3.2", "0.20.5-3", "2024-11-03", "5th", "7pm"), or signs alone.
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

// A variable or template reference standing where a value would: "${{ secrets.NAME }}",
// "${NAME:-default}", "$(command)", "$NAME", "%(name)s", "%NAME%", "{port}", "<%= name %>".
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

// A name that names a secret rather than holding one: one of its words is a label's
// ("next_token", "DB_PASSWORD", "IAMUserChangePassword", "passwd"), not followed by digits
// ("Password1", "secret2024" are what people choose as passwords).
bool namesSecret(QStringView name) {
    static const QRegularExpression words = compiled(
        QStringLiteral(
            "(?:^|[^A-Za-z]|(?-i:(?<=[a-z])(?=[A-Z])))(?:passw(?:or)?d|pass|pwd|secrets?|tokens?|"
            "keys?|credentials?)(?!(?-i:[a-z])|[0-9])"),
        QRegularExpression::CaseInsensitiveOption);
    return isName(name) && words.match(name).hasMatch();
}

// Names between "/" and ":", as file paths and resource names are written ("~/.ssh/id_rsa",
// "arn:aws:iam::aws:policy/IAMUserChangePassword").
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

// Tried in this order; a later pattern sees the placeholders left by earlier ones.
const std::array<QRegularExpression, 8>& tokenPatterns() {
    static const std::array<QRegularExpression, 8> patterns{
        // The opening line of a PEM or PGP private key block; the encoded lines below it are
        // found by scrub(), which sees the neighbouring lines.
        compiled(QStringLiteral("-----BEGIN [A-Z ]*PRIVATE KEY(?: BLOCK)?-----")),
        // AI provider API keys: sk-, sk-proj-, sk-ant-.
        compiled(QStringLiteral("\\bsk-(?:proj-|ant-)?[A-Za-z0-9_-]{16,}")),
        // Code-hosting classic tokens: ghp_, gho_, ghu_, ghs_, ghr_.
        compiled(QStringLiteral("\\bgh[pousr]_[A-Za-z0-9]{30,}")),
        // Code-hosting fine-grained tokens.
        compiled(QStringLiteral("\\bgithub_pat_[A-Za-z0-9_]{40,}")),
        // Our own service's access keys.
        compiled(QStringLiteral("\\bbq[a-z]_[A-Za-z0-9_-]{16,}")),
        // Cloud access-key ids, long-term and temporary.
        compiled(QStringLiteral("\\b(?:AKIA|ASIA)[A-Z0-9]{16}\\b")),
        // Team-chat workspace tokens: xoxb-, xoxa-, xoxp-, xoxr-, xoxs-.
        compiled(QStringLiteral("\\bxox[baprs]-[A-Za-z0-9-]{10,}")),
        // JSON Web Tokens in compact form: a base64url JSON header starts "eyJ".
        compiled(QStringLiteral("\\beyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}")),
    };
    return patterns;
}

// The token formats as text recognition reads them: a blank put into a long token here and
// there, blanks around its hyphens and dots, a dot or a hyphen read twice, an underscore read
// as a blank, a letter read as a dot, a character read as a sign or an accented letter (a zero
// with a dot or a slash inside as "@" or "®", a j as "}", ")" or "]", an l as "|", "!" or a
// backslash, a w as "/", a 1 as ":", a 6 as "é", a 7 as "?", a quote, "&", ";" or "™" put in). A
// piece after a blank goes with the token while the token is shorter than such tokens are, and
// after that unless it is a plain word, so that prose after a token stays. Since a misread form is
// no longer held to the format, its body must still look like one: long enough, not mostly
// ordinary words and numbers ("bad gateway on api-2 since 10:42", "sk-learn 1.3.2"), and, for
// the keys made of random letters and digits, as random as they are in what is left: a digit
// or a capital after a small letter in every eight characters or so.
struct MisreadToken {
    // Where a token begins; the match ends where its body begins.
    QRegularExpression prefix;
    // The characters of its body besides the misread ones.
    QString letters;
    // Whether hyphens join the pieces of its body.
    bool hyphens = false;
    // Parts of the body between dots (a web token has three).
    int parts = 1;
    // Characters of each part, blanks and hyphens not counted: at least, at most (0 for no
    // limit), and how many such tokens have (pieces go on until the last part has that many).
    int least = 0;
    int most = 0;
    int usual = 0;
    bool random = true;
    // A piece of the body: its characters and the misread ones, from where the match starts.
    QRegularExpression piece =
        compiled(QStringLiteral("\\G[%1@\u00AE\u00A9\u2122{}()\\[\\]\\\\/|!?:;~&'"
                                "\u2018\u2019\u00A5\u00A3\u20AC\u00A7$\u00C0-\u00FF]+")
                     .arg(letters));
};

const std::vector<MisreadToken>& misreadTokens() {
    static const std::vector<MisreadToken> tokens{
        // AI provider API keys.
        {compiled(QStringLiteral("\\bsk ?- ?(?:(?:proj|ant) ?- ?)?")), QStringLiteral("A-Za-z0-9_"),
         true, 1, 16, 0, 40, true},
        // Code-hosting classic tokens: 36 characters after the prefix.
        {compiled(QStringLiteral("\\bgh[pousr] ?[_ ] ?")), QStringLiteral("A-Za-z0-9"), false, 1,
         30, 0, 36, true},
        // Code-hosting fine-grained tokens: 82 characters after the prefix.
        {compiled(QStringLiteral("\\bg ?i ?t ?h ?u ?b ?[_ ] ?pat ?[_ ] ?")),
         QStringLiteral("A-Za-z0-9_"), false, 1, 40, 0, 82, true},
        // Our own service's access keys; the q of the prefix read as a or g.
        {compiled(QStringLiteral("\\bb[qag][a-z] ?[_ ] ?")), QStringLiteral("A-Za-z0-9_"), true, 1,
         16, 0, 24, true},
        // Cloud access-key ids: 16 capitals and digits, a capital read as its small letter
        // where the two look alike, the I of the prefix as 1, l or T.
        {compiled(QStringLiteral("\\bA[KS][I1lT]A ?")), QStringLiteral("A-Z0-9cosuvwxz"), false, 1,
         16, 16, 16, false},
        // Team-chat workspace tokens.
        {compiled(QStringLiteral("\\bxox[baprs] ?- ?")), QStringLiteral("A-Za-z0-9"), true, 1, 10,
         0, 40, false},
        // JSON Web Tokens: a header, a payload and a signature (43 characters for the usual
        // algorithm), the first two running to their dots.
        {compiled(QStringLiteral("\\beyJ")), QStringLiteral("A-Za-z0-9_"), true, 3, 8, 0, 43,
         false},
    };
    return tokens;
}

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
// a blank beside them, a letter of the label misread ("APL_KEY", "SEGRET", "T0KEN"), straight
// quotes as curly ones or as two quotes, the closing quote of a key as "*" or "™" and the
// colon after it as ";" or ".", "=" after a label in capitals as "#" or, after a blank, "-",
// an underscore in a long name as a comma, a long value split at a blank or two (or a double
// blank).
const QRegularExpression& assignment() {
    static const QRegularExpression re = [] {
        const QString mark = placeholder.toString();
        const QString quote = QStringLiteral("[\"'\u201C\u201D\u2018\u2019\u201E]");
        const QString notQuote = QStringLiteral("[^\"'\u201C\u201D\u2018\u2019\u201E]");
        const QString closing = QStringLiteral("[\"'\u201C\u201D\u2018\u2019\u201E*\u2122]");
        const QString label = QStringLiteral(
            "(?:[a7]p[il1|!t][ _.|-]{0,2}key|se[cg]ret|t[o0]ken|pa[s5]{2}w(?:[o0]r)?d|pwd"
            "|private[ _-]?key)"
            // the rest of a longer name: "_ACCESS_KEY", "Key", ".key"; after a blank a word,
            // after a dot a small letter or a digit ("Token.Comment" is no such name)
            "(?:(?! -)(?:[ _,-]{1,2}(?=[A-Za-z])|[_,-]{1,2}(?=[0-9])|\\.(?=(?-i:[a-z0-9])))"
            "[A-Za-z0-9]+|(?-i:[A-Z])[A-Za-z0-9]*){0,3}+");
        const QString separator =
            QStringLiteral(":{1,3}=|[?+.]=|=>|-?[:=]|(?<=%1);|(?<=%1\\s);|(?<=[*\u2122])\\.|"
                           "(?<=(?-i:[A-Z]))#(?=\\S)|(?<=(?-i:[A-Z]) )-(?=\\S)")
                .arg(closing);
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
        compiled(QStringLiteral("(?:[a7]p[il1|!t][ _.|-]{0,2}key|se[cg]ret|t[o0]ken|"
                                "pa[s5]{2}w(?:[o0]r)?d|pwd|private[ _-]?key)"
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

// The password in a URL's user information ("postgres://user:password@host"). Text
// recognition puts blanks around the colons ("postgres : //admin: S3cret", "postgres:: //"),
// reads "//" as "/l", a colon as "i", ";" (though "; //" begins a comment) or a quote, a letter
// of the password as "/" and a zero as "@", splits the user or the password at a blank or two
// and reads "@" as a letter ("S3cretgdb.internal") or a look-alike sign. Groups: "lead", the
// scheme and the user with the colon after them; "password", one that runs to its "@"; "run",
// a password read without its "@", run on into the host. `urlPassword` judges the match.
const QRegularExpression& urlCredentials() {
    static const QRegularExpression re = [] {
        const QString scheme =
            QStringLiteral("(?<![A-Za-z0-9])[A-Za-z][A-Za-z0-9+.-]*[\\])}|]? ?"
                           "(?:(?:[:;]?: ?|[:;]?;)(?:/ ?/|/[il1|!]|[il1|!]/)|[il1|!;]//)");
        const QString user =
            QStringLiteral("(?<user>[^\\s:/@\"]*(?: [^\\s:/@\"]{1,6})?)(?: ?[:;] ?| \"(?=\\S))");
        // A URL's password cannot hold an "@" (it would be escaped): one read in it is a
        // misread letter or digit, and the password runs to the last "@" before the host.
        // The host's first name after it, which may be the rest of the password: see
        // `passwordRunsOn`.
        const QString beforeAt =
            QStringLiteral("(?<password>\\S+?(?: \\S+?){0,2})(?= "
                           "?[@\u00AE\u00A9](?![^\\s@]*(?: [^\\s@]*){0,2}@))(?<host> "
                           "?[@\u00AE\u00A9][^\\s@.:/]+)?");
        const QString intoHost = QStringLiteral("(?<run>[^\\s:/@]{6,})");
        return compiled(QStringLiteral("(?<lead>%1%2)(?!%3)(?:%4|%5)")
                            .arg(scheme, user, placeholder.toString(), beforeAt, intoHost));
    }();
    return re;
}

// Whether a match of `urlCredentials` holds a password: the user's password before the host,
// not the port of a plain "host:port" ("localhost:8080", "localhost:8080 see ada@example.com")
// or a template reference ("{host}:{port}"). A password with no user holds no colon
// (":pserver:anoncvs@host" is a method and a user). One run on into the host needs a user
// before it and to read as random text up to the host's dot.
bool urlPassword(const QRegularExpressionMatch& m) {
    static const QRegularExpression port = compiled(QStringLiteral("^\\d+(?![^\\s:/@])"));
    const bool run = m.capturedLength(u"run") > 0;
    const QStringView value = run ? m.capturedView(u"run") : m.capturedView(u"password");
    // "scheme://user:password@host" is how the form is written down.
    if (namesSecret(value)) return false;
    if (const auto digits = port.match(value); digits.hasMatch()) {
        // Digits alone right before the "@" are a password, and so are digits split from the
        // rest of a password that is no ordinary words ("7 wVHA9VztWFbDdp7PAy@").
        const QStringView after = value.mid(digits.capturedLength(0));
        bool password = !run && after.isEmpty();
        if (!run && after.startsWith(u' '))
            for (const QStringView word : after.split(u' ', Qt::SkipEmptyParts))
                password = password || !isOrdinary(word);
        if (!password) return false;
    }
    // A template ("{password}", "%s", "$DB_PASSWORD"); "$uperS3cret" is none.
    if (value.startsWith(u'{') || value.startsWith(u'%') ||
        (value.startsWith(u'$') && isReference(value)))
        return false;
    const bool user = m.capturedLength(u"user") > 0;
    if (!run) return user || !value.contains(u':');
    const QStringView beforeDot = value.left(value.indexOf(u'.'));
    return user && beforeDot.size() >= 6 && looksRandom(beforeDot) && !isName(beforeDot);
}

// Whether the host's first name after a password's "@" is the rest of the password: a digit
// or letter of the password read as "@" ("rdCZ09S5" as "rdCZ@9S5"), with the URL's own "@"
// then read as a letter ("9SSivujOPDadb.internal"). Host names are written in small letters;
// this one reads as random text with a capital in it, and is no name ("DBHost01").
bool passwordRunsOn(QStringView host) {
    return host.size() >= 6 && looksRandom(host) && !isName(host) &&
           std::any_of(host.cbegin(), host.cend(), [](QChar c) { return c.isUpper(); });
}

// 13 to 19 digits, neighbours separated by nothing, one space or one hyphen.
const QRegularExpression& cardCandidate() {
    static const QRegularExpression re = compiled(QStringLiteral("\\b\\d(?:[ -]?\\d){12,18}\\b"));
    return re;
}

// Replaces every match (non-overlapping, left to right) by what `replacement` makes of it
// and returns how many there were. A match for which it makes nothing stays as it is and is
// not counted.
int replaceAll(
    QString& text, const QRegularExpression& re,
    const std::function<std::optional<QString>(const QRegularExpressionMatch&)>& replacement) {
    QString out;
    qsizetype last = 0;
    int count = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const std::optional<QString> replaced = replacement(match);
        if (!replaced) continue;
        out += QStringView(text).mid(last, match.capturedStart(0) - last);
        out += *replaced;
        last = match.capturedEnd(0);
        ++count;
    }
    if (count == 0) return 0;
    out += QStringView(text).mid(last);
    text = out;
    return count;
}

// The words of a value: what blanks and the escapes of a line break or a tab ("\n") part.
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
    // A run of words: ordinary text or code, up to a comment's mark.
    for (const QStringView w : words) {
        if (w == u"#" || w == u"//") break;
        if (!isOrdinary(w) && !isCode(w)) return true;
    }
    return false;
}

// Whether a match of the wider label rule holds a value.
bool labelledValue(QStringView text, const QRegularExpressionMatch& m) {
    const QStringView quote = m.capturedView(4);
    // An empty literal ('' or "") and what follows it.
    if (quote.size() == 2 && quote[0] == quote[1] && text.mid(m.capturedEnd(4)).startsWith(u' '))
        return false;
    const qsizetype start = quote.isEmpty() ? m.capturedEnd(3) : m.capturedEnd(4);
    // No blank between the name and its separator: "NAME=value", "name: value".
    const QStringView label = m.capturedView(1);
    const bool tight = !label.isEmpty() && !label.back().isSpace();
    return looksLikeValue(text.mid(start, m.capturedEnd(0) - start), !quote.isEmpty(),
                          wholeLabel().match(label).hasMatch(), tight);
}

// Where the body of a misread token that begins at `from` ends, or -1 when what follows is
// not one.
qsizetype misreadTokenEnd(const QString& text, qsizetype from, const MisreadToken& token) {
    static const QRegularExpression plain = compiled(QStringLiteral("^(?:[a-z]{2,}|[A-Z][a-z]+)$"));
    const auto pieceAt = [&](qsizetype at) -> qsizetype {
        const auto m = token.piece.match(text, at, QRegularExpression::NormalMatch,
                                         QRegularExpression::AnchorAtOffsetMatchOption);
        return m.hasMatch() ? m.capturedLength(0) : 0;
    };
    const auto at = [&](qsizetype i) { return i < text.size() ? text[i] : QChar(); };
    qsizetype pos = from;
    for (int part = 0; part < token.parts; ++part) {
        if (part > 0) {
            // The dot before the part: blanks around it, read twice, with a comma or as one, a
            // hyphen after it; the part before may end in a hyphen.
            qsizetype p = pos;
            if (token.hyphens && at(p) == u'-') ++p;
            if (at(p) == u' ') ++p;
            if (at(p) != u'.' && at(p) != u',') return -1;
            ++p;
            if (at(p) == u'.' || at(p) == u',') ++p;
            if (at(p) == u' ') ++p;
            if (token.hyphens && at(p) == u'-') {
                ++p;
                if (at(p) == u' ') ++p;
            }
            pos = p;
        }
        const bool last = part == token.parts - 1;
        QString body;
        // The pieces that are no ordinary words or numbers: a token is not a run of words.
        QString unusual;
        // The piece before, when it holds letters, is no plain word and still passed for a
        // name: random letters cut in two by a blank may each read as one ("QbEOPKRhn5
        // LvikuzJnoPCSqz"), which written together they are not.
        QString nameLike;
        const auto add = [&](qsizetype p, qsizetype length, bool afterBlank) {
            const QStringView piece = QStringView(text).mid(p, length);
            body += piece;
            const bool mixed =
                std::any_of(piece.cbegin(), piece.cend(), [](QChar c) { return c.isLetter(); }) &&
                !plain.match(piece).hasMatch();
            if (!isOrdinary(piece)) {
                unusual += piece;
                nameLike.clear();
            } else if (const QString joined = nameLike + piece.toString();
                       afterBlank && mixed && !nameLike.isEmpty() && !isOrdinary(joined)) {
                unusual += joined;
                nameLike.clear();
            } else {
                nameLike = mixed ? piece.toString() : QString();
            }
            pos = p + length;
        };
        // Adds the piece of `length` at `p`; false when the token ends in it: past its usual
        // length an "@" is no misread digit but what follows a token in a URL.
        const auto take = [&](qsizetype p, qsizetype length, bool afterBlank) {
            if (last)
                for (qsizetype i = 0; i < length; ++i)
                    if (text[p + i] == u'@' && body.size() + i >= token.usual) {
                        add(p, i, afterBlank);
                        return false;
                    }
            add(p, length, afterBlank);
            return true;
        };
        const qsizetype length = pieceAt(pos);
        if (length == 0) return -1;
        for (bool more = take(pos, length, false); more;) {
            // What joins the next piece: a hyphen with or without blanks, or a blank.
            qsizetype p = pos;
            bool hyphen = false;
            if (token.hyphens) {
                qsizetype q = p;
                if (at(q) == u' ') ++q;
                if (at(q) == u'-') {
                    while (at(q) == u'-')
                        ++q;
                    if (at(q) == u' ') ++q;
                    hyphen = true;
                    p = q;
                }
            }
            // A dot between two pieces of a token's last part, while it is shorter than such
            // tokens are, is a misread letter, or the part's own dot when a letter before it
            // was read as a dot; blanks may stand around it.
            bool dot = false;
            if (!hyphen && last && body.size() < token.usual) {
                qsizetype q = p;
                if (at(q) == u' ') ++q;
                if (at(q) == u'.') {
                    ++q;
                    if (at(q) == u' ' && q - p == 2) ++q;
                    dot = true;
                    p = q;
                }
            }
            if (!hyphen && !dot && at(p) != u' ') break;
            if (!hyphen && !dot) ++p;
            const qsizetype next = pieceAt(p);
            if (next == 0) break;
            // Past its usual length a token ends before a plain word; a part that a dot ends
            // runs to its dot.
            if (!hyphen && !dot && last && body.size() >= token.usual &&
                plain.match(QStringView(text).mid(p, next)).hasMatch())
                break;
            more = take(p, next, !hyphen && !dot);
        }
        if (body.size() < token.least || (token.most && body.size() > token.most)) return -1;
        if (unusual.size() * 2 < body.size()) return -1;
        // Random letters and digits: a digit or a capital after a small letter in every eight
        // characters or so, not one digit in a word ("time2isoz").
        if (token.random) {
            qsizetype marks = 0;
            for (qsizetype i = 0; i < unusual.size(); ++i)
                marks += unusual[i].isDigit() ||
                         (i > 0 && unusual[i].isUpper() && unusual[i - 1].isLower());
            if (!looksRandom(unusual) || marks < std::max<qsizetype>(2, body.size() / 8)) return -1;
        }
    }
    return pos;
}

int redactMisreadTokens(QString& text) {
    int count = 0;
    const QString mark = placeholder.toString();
    for (const MisreadToken& token : misreadTokens()) {
        QString out;
        qsizetype last = 0;
        auto it = token.prefix.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            if (match.capturedStart(0) < last) continue;
            const qsizetype end = misreadTokenEnd(text, match.capturedEnd(0), token);
            if (end < 0) continue;
            out += QStringView(text).mid(last, match.capturedStart(0) - last);
            out += mark;
            last = end;
            ++count;
        }
        if (last == 0) continue;
        out += QStringView(text).mid(last);
        text = out;
    }
    return count;
}

bool isDecimalDigit(char32_t c) {
    return QChar::category(c) == QChar::Number_DecimalDigit;
}

// A run of one digit repeated ("0000 0000 0000 0000" in a hex dump) passes the Luhn check
// but is no card number.
bool oneDigit(const QList<uint>& digits) {
    return std::all_of(digits.cbegin(), digits.cend(), [&](uint d) {
        return QChar::digitValue(char32_t(d)) == QChar::digitValue(char32_t(digits.front()));
    });
}

int redactCards(QString& text) {
    std::vector<std::pair<qsizetype, qsizetype>> kept; // start, length
    auto it = cardCandidate().globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        // Only digits, blanks and hyphens can be in a match: keep the digits.
        QString digits = match.captured(0);
        digits.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
        const QList<uint> codePoints = digits.toUcs4();
        const qsizetype n = codePoints.size();
        if (n >= 13 && n <= 19 && luhnValid(digits) && !oneDigit(codePoints))
            kept.emplace_back(match.capturedStart(0), match.capturedLength(0));
    }
    // From the last to the first, so the earlier positions stay valid.
    for (auto k = kept.rbegin(); k != kept.rend(); ++k)
        text.replace(k->first, k->second, placeholder.toString());
    return int(kept.size());
}

// The boundary lines of a private key block, with or without their hyphens (text
// recognition often drops them, or reads the whole line as a rule and drops it too).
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

// The edit distance (insertions, deletions, substitutions) between two short texts.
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

// How a line reads as a boundary line of a private key block.
enum class Boundary { none, begin, end, either };

// A boundary line as recognition reads it in small text: the hyphens read as other signs or
// lost, a letter of the words read as another or as a digit ("PRTVATE", "BEG1N"), blanks put
// in or lost ("PRIVATEKEY"), a few letters read around it. Only a line that holds little
// besides the words is one, and the words must be near their own: "PRIVATE KEY" two
// characters off at most, "BEGIN" one, "END" as written, with up to 14 letters of a label
// between ("OPENSSH", "RSA", "ENCRYPTED", "SSH2 ENCRYPTED"). Where neither BEGIN nor END can
// be read, a line of "PRIVATE KEY" between signs read for hyphens is a boundary of either
// kind.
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

// A header field inside an encrypted PEM or a PGP armour ("Proc-Type: 4,ENCRYPTED",
// "DEK-Info: ...", "Version: ..."), or a blank line.
const QRegularExpression& keyBlockField() {
    static const QRegularExpression re =
        compiled(QStringLiteral("^\\s*(?:[A-Z][A-Za-z]*(?:-[A-Z][A-Za-z]*)*: .*)?$"));
    return re;
}

bool isBase64(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'+' || c == u'/' || c == u'=';
}

// A full line of an encoded key body (PEM lines hold 64 characters, OpenSSH's 70).
constexpr qsizetype fullBodyLine = 40;

// How a line reads as a piece of base64: the number of base64 characters, or 0 when the
// line holds anything else. Text recognition reads a long encoded line with a blank here and
// there and now and then one character as a sign ("¥", "£", "("); more than one blank in
// eight characters, or more than one such sign in sixteen, is not an encoded line.
qsizetype base64Length(const QString& text) {
    qsizetype letters = 0, blanks = 0, signs = 0, digits = 0, upper = 0, lower = 0;
    const QString trimmed = text.trimmed();
    // "=" only pads the end of a line or starts a PGP checksum; inside a line it makes an
    // assignment ("LOG_LEVEL=debug").
    const QStringView padded(trimmed);
    qsizetype inner = padded.size();
    while (inner > 0 && padded[inner - 1] == u'=')
        --inner;
    if (padded.mid(1, std::max<qsizetype>(inner - 1, 0)).contains(u'=')) return 0;
    for (const QChar c : trimmed) {
        if (c == u' ') {
            ++blanks;
        } else if (isBase64(c)) {
            ++letters;
            digits += c.isDigit();
            upper += c.isUpper();
            lower += c.isLower();
        } else {
            ++signs;
        }
    }
    if (blanks * 8 > letters || signs * 16 > letters) return 0;
    // Random bytes in base64 mix cases and digits; a long word, number or hash does not,
    // even with a letter or two misread in the other case.
    if (letters >= fullBodyLine && !(digits > 0 && upper * 16 >= letters && lower * 16 >= letters))
        return 0;
    return letters;
}

// Where each line begins. Recognition drops some of the hyphens before the BEGIN or END of a
// boundary line now and then (or reads them as other signs), and the line's box then starts
// that many characters to the right of the column it stands in.
std::vector<double> leftEdges(const QList<Line>& lines, const std::vector<bool>& boundary) {
    std::vector<double> left(size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        left[size_t(i)] = line.box.left();
        const QString text = line.text.trimmed();
        if (!boundary[size_t(i)] || text.isEmpty()) continue;
        static const QRegularExpression begin =
            compiled(QStringLiteral("BEGIN|END"), QRegularExpression::CaseInsensitiveOption);
        const qsizetype keyword = text.indexOf(begin);
        if (keyword < 0) continue;
        const qsizetype dropped = 5 - std::min<qsizetype>(keyword, 5);
        left[size_t(i)] -= double(dropped) * line.box.width() / double(text.size());
    }
    return left;
}

// The line right under each line in its column, and the one right above it: left edges
// aligned, not more than two missed lines between. Lines of other columns that reading order
// puts between them are skipped.
struct Columns {
    std::vector<qsizetype> below, above;
};

Columns columnsOf(const QList<Line>& lines, const std::vector<double>& left) {
    const qsizetype n = lines.size();
    Columns columns{std::vector<qsizetype>(size_t(n), -1), std::vector<qsizetype>(size_t(n), -1)};
    for (qsizetype i = 0; i < n; ++i) {
        const QRectF& a = lines[i].box;
        for (qsizetype j = 0; j < n; ++j) {
            const QRectF& b = lines[j].box;
            if (j == i || b.center().y() <= a.bottom() ||
                std::abs(left[size_t(i)] - left[size_t(j)]) > 0.02)
                continue;
            if (b.top() - a.bottom() > 2.5 * std::max(a.height(), b.height())) continue;
            qsizetype& best = columns.below[size_t(i)];
            if (best < 0 || b.top() < lines[best].box.top()) best = j;
        }
    }
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype j = columns.below[size_t(i)];
        if (j < 0) continue;
        qsizetype& best = columns.above[size_t(j)];
        if (best < 0 || lines[i].box.top() > lines[best].box.top()) best = i;
    }
    return columns;
}

// The lines of a frame that stand on one row next to each other, as one: recognition splits a
// line at a wide blank now and then (a boundary line into "-----BEGIN OPENSSH" and "PRIVATE
// KEY-----", a body line in two).
struct Row {
    std::vector<size_t> lines; // left to right
    QRectF box;
    QString text;
    Boundary boundary = Boundary::none;
};

std::vector<Row> rowsOf(const QList<Line>& lines, const std::vector<Boundary>& boundaries) {
    std::vector<Row> rows;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRectF& box = lines[i].box;
        Row* joined = nullptr;
        for (Row& row : rows) {
            const double gap =
                std::max(box.left(), row.box.left()) - std::min(box.right(), row.box.right());
            const double height = std::max(box.height(), row.box.height());
            if (box.center().y() > row.box.top() && box.center().y() < row.box.bottom() &&
                row.box.center().y() > box.top() && row.box.center().y() < box.bottom() &&
                gap <= 2 * height) {
                joined = &row;
                break;
            }
        }
        if (!joined) {
            rows.push_back({{size_t(i)}, box, {}, boundaries[size_t(i)]});
            continue;
        }
        joined->lines.push_back(size_t(i));
        joined->box |= box;
    }
    for (Row& row : rows) {
        std::sort(row.lines.begin(), row.lines.end(), [&](size_t a, size_t b) {
            return lines[qsizetype(a)].box.left() < lines[qsizetype(b)].box.left();
        });
        QStringList texts;
        for (const size_t i : row.lines) {
            texts.append(lines[qsizetype(i)].text.trimmed());
            if (row.boundary == Boundary::none) row.boundary = boundaries[i];
        }
        row.text = texts.join(u' ');
        if (row.boundary == Boundary::none && row.lines.size() > 1)
            row.boundary = looseBoundary(row.text);
    }
    return rows;
}

// Whether a line can be a line of an encoded key body as recognition reads it in small text,
// whatever its letters: base64 characters with a blank put in here and there and now and then
// a character read as a sign, "=" only where a line of the body or a PGP checksum has it, and
// random: capitals and small letters mixed (words of code or prose are mostly small letters),
// and in a full line (`full`) a digit too.
bool looseBase64(const QString& text, bool full) {
    const QString trimmed = text.trimmed();
    qsizetype characters = 0, blanks = 0, signs = 0, upper = 0, lower = 0, digits = 0;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c == u' ') {
            ++blanks;
            continue;
        }
        ++characters;
        // "=" pads the end of a line or starts a PGP checksum; elsewhere it makes an assignment.
        if (c == u'=' && i > 0 &&
            std::any_of(trimmed.cbegin() + i, trimmed.cend(), [](QChar d) { return d != u'='; }))
            return false;
        if (!isBase64(c)) ++signs;
        upper += c.isUpper();
        lower += c.isLower();
        digits += c.isDigit();
    }
    const qsizetype letters = upper + lower;
    return characters >= 4 && blanks * 8 <= characters && signs * 8 <= characters &&
           upper * 16 >= letters && lower * 16 >= letters && (!full || digits > 0);
}

// The rows next to a boundary row (`from`) that make a key's body by their shape, whatever
// recognition read in them: going away from the boundary (down from a BEGIN, up from an END),
// rows of base64 as wide as each other and one under the other in a column (a row read
// without its first characters still ends with the others), the shorter last row of the body
// and a PGP checksum at the body's end, and the boundary row that closes it; down from a
// BEGIN the header fields of an encrypted PEM come first. Empty when the rows there are no
// such body: at least one full row, as wide as 20 line heights (some 36 characters).
std::vector<size_t> bodyByShape(const std::vector<Row>& rows, size_t from, bool down) {
    const auto gapTo = [&](const QRectF& a, const QRectF& b) {
        return down ? b.top() - a.bottom() : a.top() - b.bottom();
    };
    // The rows in the column, going away from the boundary, while they can be key material.
    std::vector<size_t> walked;
    size_t closing = rows.size();
    QRectF extent = rows[from].box;
    bool fields = down;
    std::vector<bool> seen(rows.size(), false);
    seen[from] = true;
    for (size_t at = from;;) {
        const QRectF& here = rows[at].box;
        size_t next = rows.size();
        for (size_t k = 0; k < rows.size(); ++k) {
            const QRectF& there = rows[k].box;
            const double gap = gapTo(here, there);
            if (seen[k] ||
                (down ? there.center().y() <= here.bottom() : there.center().y() >= here.top()))
                continue;
            if (gap > 2 * std::max(here.height(), there.height()) ||
                there.right() <= extent.left() || there.left() >= extent.right())
                continue;
            if (next == rows.size() || gap < gapTo(here, rows[next].box)) next = k;
        }
        if (next == rows.size()) break;
        if (rows[next].boundary != Boundary::none) {
            closing = next;
            break;
        }
        const bool header = fields && keyBlockField().match(rows[next].text).hasMatch() &&
                            !rows[next].text.trimmed().isEmpty();
        if (!header && !looseBase64(rows[next].text, false)) break;
        fields = header;
        seen[next] = true;
        walked.push_back(next);
        if (!header) extent = walked.size() == 1 ? rows[next].box : extent.united(rows[next].box);
        at = next;
    }
    const auto field = [&](size_t k) { return keyBlockField().match(rows[k].text).hasMatch(); };
    const auto checksum = [&](size_t k) {
        const QString t = rows[k].text.trimmed();
        return t.startsWith(u'=') && t.size() <= 8;
    };
    std::vector<size_t> body, before;
    size_t i = 0;
    while (down && i < walked.size() && field(walked[i]))
        body.push_back(walked[i++]);
    // Up from an END, the checksum and the short last row come first.
    if (!down && i < walked.size() && checksum(walked[i])) before.push_back(walked[i++]);
    size_t first = i;
    if (!down && i + 1 < walked.size() &&
        rows[walked[i]].box.width() < rows[walked[i + 1]].box.width())
        first = i + 1;
    if (first >= walked.size()) return {};
    // The full rows: as wide as the first of them, ending where it ends.
    const QRectF full = rows[walked[first]].box;
    const double height = full.height();
    if (full.width() < 20 * height) return {};
    const double tolerance = 0.04 * full.width() + 0.5 * height;
    // A full row holds most of its characters, however misread.
    const auto isFull = [&](size_t k) {
        const QRectF& r = rows[k].box;
        const qsizetype characters = std::count_if(rows[k].text.cbegin(), rows[k].text.cend(),
                                                   [](QChar c) { return c != u' '; });
        return characters >= 30 && looseBase64(rows[k].text, true) &&
               std::abs(r.right() - full.right()) <= tolerance &&
               r.left() >= full.left() - tolerance && r.left() <= full.left() + full.width() / 4;
    };
    const auto isShort = [&](const QRectF& r) {
        return std::abs(r.left() - full.left()) <= tolerance &&
               r.right() < full.right() - tolerance;
    };
    if (first > i) {
        if (!isShort(rows[walked[i]].box)) return {};
        before.push_back(walked[i]);
    }
    std::vector<size_t> fulls;
    if (!isFull(walked[first])) return {};
    for (i = first; i < walked.size() && isFull(walked[i]); ++i)
        fulls.push_back(walked[i]);
    // Down, the short last row and the checksum end the body.
    if (down && i < walked.size() && isShort(rows[walked[i]].box)) {
        fulls.push_back(walked[i++]);
        if (i < walked.size() && checksum(walked[i])) fulls.push_back(walked[i++]);
    }
    const bool ended = i == walked.size();
    body.insert(body.end(), before.begin(), before.end());
    body.insert(body.end(), fulls.begin(), fulls.end());
    if (ended && closing < rows.size()) body.push_back(closing);
    return body;
}

// The lines of the private key blocks of a frame, and the area each block covers.
struct KeyBlocks {
    // For each line, the block it belongs to, or -1.
    std::vector<int> blockOf;
    // Each block's area, to be painted over as one: from its first line to its last, and as
    // wide as a full line of its body.
    std::vector<QRectF> areas;
};

// The longest line a key block's body has: PEM bodies hold 64 characters, OpenSSH's 70, and
// PGP armour allows up to 76.
constexpr qsizetype widestBodyLine = 76;

// The area of a block (`members`, a block's lines) painted over as one. Recognition may have
// returned none of the body lines between the boundary lines, so the area spans from the top
// of the first line to the bottom of the last, and reaches as far right as a full body line
// would: as far as the widest full body line read, else as far as the widest a body line
// can be in characters as wide as the block's lines show them. It stops short of the lines
// of other columns beside the block.
QRectF blockArea(const QList<Line>& lines, const std::vector<size_t>& members,
                 const std::vector<qsizetype>& length, const std::vector<double>& left,
                 const std::vector<bool>& inBlock) {
    QRectF area;
    double characterWidth = 0;
    bool fullLineRead = false;
    for (const size_t i : members) {
        const Line& line = lines[qsizetype(i)];
        QRectF box = line.box;
        box.setLeft(std::min(box.left(), left[i]));
        area = area.isNull() ? box : area.united(box);
        fullLineRead = fullLineRead || length[i] >= fullBodyLine;
        const qsizetype characters = line.text.trimmed().size();
        if (characters > 0)
            characterWidth = std::max(characterWidth, line.box.width() / double(characters));
    }
    double right = fullLineRead
                       ? area.right()
                       : std::max(area.right(), area.left() + widestBodyLine * characterWidth);
    for (qsizetype j = 0; j < lines.size(); ++j) {
        const QRectF& other = lines[j].box;
        if (inBlock[size_t(j)] || other.bottom() <= area.top() || other.top() >= area.bottom())
            continue;
        if (other.left() >= area.right()) right = std::min(right, other.left());
    }
    area.setRight(std::min(right, 1.0));
    return area;
}

// Which lines belong to a private key block. A block runs from its BEGIN line down its column
// through its END line, however many of the lines between recognition returned; without an
// END line in sight, on down through the lines that look like key material, and from an END
// line without its BEGIN up through them. Only a private key's boundary line starts a block:
// encoded lines without one (a certificate, a public key, the output of base64) are left as
// they are.
KeyBlocks keyBlocks(const QList<Line>& lines) {
    const size_t n = size_t(lines.size());
    std::vector<bool> whole(n, false);
    std::vector<qsizetype> length(n, 0);
    for (size_t i = 0; i < n; ++i)
        length[i] = base64Length(lines[qsizetype(i)].text);
    const auto text = [&](size_t i) -> const QString& { return lines[qsizetype(i)].text; };
    std::vector<bool> begins(n), ends(n);
    std::vector<Boundary> kinds(n, Boundary::none);
    for (size_t i = 0; i < n; ++i) {
        begins[i] = keyBlockBegin().match(text(i)).hasMatch();
        ends[i] = keyBlockEnd().match(text(i)).hasMatch();
        kinds[i] = begins[i] ? Boundary::begin : ends[i] ? Boundary::end : looseBoundary(text(i));
        begins[i] = begins[i] || kinds[i] == Boundary::begin;
        ends[i] = ends[i] || kinds[i] == Boundary::end;
    }
    std::vector<bool> boundaries(n);
    for (size_t i = 0; i < n; ++i)
        boundaries[i] = begins[i] || ends[i];
    const std::vector<double> left = leftEdges(lines, boundaries);
    const Columns columns = columnsOf(lines, left);
    const auto next = [&](size_t i, bool down) {
        const qsizetype j = (down ? columns.below : columns.above)[i];
        return j < 0 ? n : size_t(j);
    };
    const auto boundary = [&](size_t i) { return begins[i] || ends[i]; };
    // The short last line of a body or a PGP checksum ("=kQ3R"): no plain word.
    const auto tail = [&](size_t i) {
        return length[i] >= 4 &&
               (length[i] >= fullBodyLine || text(i).contains(u'=') || text(i).contains(u'+') ||
                text(i).contains(u'/') ||
                std::any_of(text(i).cbegin(), text(i).cend(), [](QChar c) { return c.isDigit(); }));
    };

    // Lines that belong to one block, besides neighbours in a column.
    std::vector<std::pair<size_t, size_t>> together;
    const auto aligned = [&](size_t i, size_t j) { return std::abs(left[i] - left[j]) <= 0.02; };
    const auto between = [&](size_t i, size_t k, size_t j) {
        const double y = lines[qsizetype(k)].box.center().y();
        return y > lines[qsizetype(i)].box.bottom() && y < lines[qsizetype(j)].box.top();
    };
    // A BEGIN line and the first END line under it in its column, with no other boundary line
    // of the column between them, enclose a block: all of the column between them is key, and
    // so is key material between them that recognition read from a little further right (a
    // line whose first characters it missed).
    for (size_t i = 0; i < n; ++i) {
        if (!begins[i]) continue;
        size_t end = n;
        for (size_t j = 0; j < n; ++j) {
            if (j == i || !(begins[j] || ends[j]) || !aligned(i, j) ||
                lines[qsizetype(j)].box.center().y() <= lines[qsizetype(i)].box.bottom())
                continue;
            if (end == n || lines[qsizetype(j)].box.top() < lines[qsizetype(end)].box.top())
                end = j;
        }
        if (end == n || !ends[end]) continue;
        whole[i] = whole[end] = true;
        together.emplace_back(i, end);
        const QRectF& begin = lines[qsizetype(i)].box;
        for (size_t k = 0; k < n; ++k)
            if (between(i, k, end) &&
                (aligned(i, k) || (length[k] > 0 && lines[qsizetype(k)].box.left() > left[i] &&
                                   lines[qsizetype(k)].box.left() < begin.right()))) {
                whole[k] = true;
                together.emplace_back(i, k);
            }
    }

    for (size_t i = 0; i < n; ++i) {
        if (!begins[i] || whole[i]) continue;
        std::vector<size_t> walked;
        size_t end = n;
        for (size_t j = next(i, true); j < n && !begins[j]; j = next(j, true)) {
            walked.push_back(j);
            if (ends[j]) {
                end = j;
                break;
            }
        }
        whole[i] = true;
        if (end < n) {
            for (const size_t j : walked)
                whole[j] = true;
            continue;
        }
        // No END line: the header fields of an encrypted PEM or a PGP armour, then the body.
        bool inBody = false;
        for (const size_t j : walked) {
            const bool field = !inBody && keyBlockField().match(text(j)).hasMatch();
            if (!field && !tail(j)) break;
            inBody = inBody || !field;
            whole[j] = true;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (!ends[i] || whole[i]) continue;
        whole[i] = true;
        for (size_t j = next(i, false); j < n && !whole[j] && (tail(j) || begins[j]);
             j = next(j, false))
            whole[j] = true;
    }

    // A boundary line however recognition read it, with the key's body next to it found by
    // its shape: rows of base64 as wide as each other, the last one shorter. A body line
    // read so badly that it no longer looks like key material, or a boundary line whose box
    // recognition put beside its column, is still found this way.
    const std::vector<Row> rows = rowsOf(lines, kinds);
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (row.boundary == Boundary::none) continue;
        std::vector<size_t> body;
        for (const bool down : {true, false})
            if (row.boundary == (down ? Boundary::begin : Boundary::end) ||
                row.boundary == Boundary::either) {
                const std::vector<size_t> found = bodyByShape(rows, r, down);
                body.insert(body.end(), found.begin(), found.end());
            }
        if (body.empty()) continue;
        body.push_back(r);
        const size_t anchor = row.lines.front();
        for (const size_t k : body)
            for (const size_t i : rows[k].lines) {
                whole[i] = true;
                together.emplace_back(anchor, i);
            }
    }

    // Grow every block over its neighbours in its column that belong to it: the short last
    // line, a checksum line, the boundary lines. Only full body lines and boundaries grow, so
    // a block never spreads over the ordinary text around it.
    for (bool grown = true; grown;) {
        grown = false;
        for (size_t i = 0; i < n; ++i) {
            if (!whole[i] || !(length[i] >= fullBodyLine || boundary(i))) continue;
            for (const size_t j : {next(i, false), next(i, true)}) {
                if (j >= n || whole[j] || !(tail(j) || boundary(j))) continue;
                whole[j] = true;
                grown = true;
            }
        }
    }

    // The blocks: the lines of a block are neighbours in a column, or enclosed together.
    std::vector<size_t> parent(n);
    for (size_t i = 0; i < n; ++i)
        parent[i] = i;
    const auto find = [&](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    const auto join = [&](size_t a, size_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    };
    for (size_t i = 0; i < n; ++i) {
        const size_t j = next(i, true);
        if (whole[i] && j < n && whole[j]) join(i, j);
    }
    for (const auto& [a, b] : together)
        join(a, b);

    KeyBlocks blocks{std::vector<int>(n, -1), {}};
    std::vector<std::vector<size_t>> members;
    std::vector<int> blockOfRoot(n, -1);
    for (size_t i = 0; i < n; ++i) {
        if (!whole[i]) continue;
        int& block = blockOfRoot[find(i)];
        if (block < 0) {
            block = int(members.size());
            members.emplace_back();
        }
        blocks.blockOf[i] = block;
        members[size_t(block)].push_back(i);
    }
    for (const std::vector<size_t>& block : members)
        blocks.areas.push_back(blockArea(lines, block, length, left, whole));
    return blocks;
}
} // namespace

Redaction redact(const QString& input) {
    Redaction result{input, 0};
    const QString mark = placeholder.toString();
    result.count += redactMisreadTokens(result.text);
    for (const auto& pattern : tokenPatterns())
        result.count += replaceAll(result.text, pattern, [&](const auto&) { return mark; });
    result.count += replaceAll(result.text, urlCredentials(),
                               [&](const QRegularExpressionMatch& m) -> std::optional<QString> {
                                   if (!urlPassword(m)) return std::nullopt;
                                   const QString host = m.captured(u"host");
                                   const QStringView name =
                                       QStringView(host).mid(host.startsWith(u' ') ? 2 : 1);
                                   if (!host.isEmpty() && passwordRunsOn(name))
                                       return m.captured(u"lead") + mark;
                                   return m.captured(u"lead") + mark + host;
                               });
    // Where the plain form of the label rule finds a value, the wider form takes it whatever
    // its shape.
    std::vector<qsizetype> plainValues;
    for (auto it = plainAssignment().globalMatch(result.text); it.hasNext();)
        plainValues.push_back(it.next().capturedStart(3));
    result.count += replaceAll(
        result.text, assignment(), [&](const QRegularExpressionMatch& m) -> std::optional<QString> {
            const bool plain = std::find(plainValues.cbegin(), plainValues.cend(),
                                         m.capturedEnd(3)) != plainValues.cend();
            if (!plain && !labelledValue(result.text, m)) return std::nullopt;
            return m.captured(1) + m.captured(2) + m.captured(3) + m.captured(4) + mark;
        });
    // And whatever the plain form finds that the wider form left.
    result.count += replaceAll(result.text, plainAssignment(),
                               [&](const QRegularExpressionMatch& m) -> std::optional<QString> {
                                   if (m.capturedView(3).contains(mark)) return std::nullopt;
                                   return m.captured(1) + m.captured(2) + mark;
                               });
    result.count += redactCards(result.text);
    return result;
}

Result scrub(const QList<Line>& lines) {
    std::vector<Redaction> redacted;
    redacted.reserve(size_t(lines.size()));
    for (const Line& line : lines)
        redacted.push_back(redact(line.text));

    // Lines of a private key block are replaced whole: the encoded body is the secret. Each
    // block is painted over as one area, in the place of its first line, so that the lines of
    // its body that recognition did not return are covered too.
    const KeyBlocks blocks = keyBlocks(lines);
    std::vector<bool> painted(blocks.areas.size(), false);

    Result result;
    QStringList texts;
    texts.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        Redaction& line = redacted[size_t(i)];
        const int block = blocks.blockOf[size_t(i)];
        if (block >= 0) {
            line.count = std::max(line.count, 1);
            line.text = placeholder.toString();
            if (!painted[size_t(block)]) result.boxes.append(blocks.areas[size_t(block)]);
            painted[size_t(block)] = true;
        } else if (line.count >= 1) {
            result.boxes.append(lines.at(i).box);
        }
        result.count += line.count;
        texts.append(std::move(line.text));
    }
    result.text = texts.join(QLatin1Char('\n'));
    return result;
}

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

bool luhnValid(QStringView digits) {
    const QList<uint> codePoints = digits.toUcs4();
    if (codePoints.size() < 2) return false;
    int sum = 0;
    qsizetype distance = 0;
    for (auto c = codePoints.crbegin(); c != codePoints.crend(); ++c, ++distance) {
        if (!isDecimalDigit(*c)) return false;
        const int value = QChar::digitValue(char32_t(*c));
        if (distance % 2 == 0) {
            sum += value;
        } else {
            const int doubled = value * 2;
            sum += doubled > 9 ? doubled - 9 : doubled;
        }
    }
    return sum % 10 == 0;
}

} // namespace razu::RewindScrubber
