#include "core/rewind/scrubber/MisreadTokens.h"

#include "core/rewind/RewindScrubber.h"
#include "core/rewind/scrubber/EverydayText.h"
#include "core/rewind/scrubber/RulePatterns.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace razu::RewindScrubber::rules {
namespace {

// The token formats as text recognition reads them: a blank put into a long token here and
// there, blanks around its hyphens and dots, a dot or a hyphen read twice, a prefix's hyphen
// read as a dash or with a tilde or a dash beside it, an underscore read as a blank, a letter
// read as a dot, a character read as a sign or an accented letter (a zero with a dot or a
// slash inside as "@" or "®", a j as "}", ")" or "]", an l as "|", "!" or a backslash, a w as
// "/", a 1 as ":", a 6 as "é", a 7 as "?", a quote, "&", ";" or "™" put in). A piece after a
// blank goes with the token while the token is shorter than such tokens are, and after that
// unless it is a plain word, so that prose after a token stays. Since a misread form is no
// longer held to the format, its body must still look like one: long enough, not mostly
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
    // Pieces at least this long are no ordinary words whatever they read as (0: none).
    int noWord = 0;
    // A piece of the body: its characters and the misread ones, from where the match starts.
    QRegularExpression piece =
        compiled(QStringLiteral("\\G[%1@\u00AE\u00A9\u2122{}()\\[\\]\\\\/|!?:;~&'"
                                "\u2018\u2019\u00A5\u00A3\u20AC\u00A7$\u00C0-\u00FF]+")
                     .arg(letters));
};

const std::vector<MisreadToken>& misreadTokens() {
    // A hyphen of a prefix: read as a dash or with a tilde or a dash beside it.
    static const QString hyphen =
        QStringLiteral("(?:[~\u2013\u2014]?-[\u2013\u2014]?|[\u2013\u2014])");
    static const std::vector<MisreadToken> tokens{
        // AI provider API keys.
        {compiled(QStringLiteral("\\bsk ?%1 ?(?:(?:proj|ant) ?%1 ?)?").arg(hyphen)),
         QStringLiteral("A-Za-z0-9_"), true, 1, 16, 0, 40, true},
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
        // where the two look alike, the I of the prefix as 1, l or T, or with a T after it. A
        // body of capitals alone ("AKTAKKXHBMMDMLCSXRNA") is no word for all that.
        {compiled(QStringLiteral("\\bA[KS][I1lT]{1,2}A ?")), QStringLiteral("A-Z0-9cosuvwxz"),
         false, 1, 16, 16, 16, false, 8},
        // Team-chat workspace tokens; the o read as "o0".
        {compiled(QStringLiteral("\\bxo0?x[baprs] ?%1 ?").arg(hyphen)), QStringLiteral("A-Za-z0-9"),
         true, 1, 10, 0, 40, false},
        // JSON Web Tokens: a header, a payload and a signature (43 characters for the usual
        // algorithm), the first two running to their dots.
        {compiled(QStringLiteral("\\beyJ")), QStringLiteral("A-Za-z0-9_"), true, 3, 8, 0, 43,
         false},
    };
    return tokens;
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
            if (!isOrdinary(piece) || (token.noWord && piece.size() >= token.noWord)) {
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

} // namespace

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

} // namespace razu::RewindScrubber::rules
