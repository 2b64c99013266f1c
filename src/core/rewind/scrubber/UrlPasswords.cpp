#include "core/rewind/scrubber/UrlPasswords.h"

#include "core/rewind/RewindScrubber.h"
#include "core/rewind/scrubber/EverydayText.h"
#include "core/rewind/scrubber/RulePatterns.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>

namespace razu::RewindScrubber::rules {
namespace {

// The password in a URL's user information ("postgres://user:password@host"). Text
// recognition puts blanks around the colons ("postgres : //admin: S3cret", "postgres:: //"),
// reads "//" as "/l", a colon as "i", ";" (though "; //" begins a comment) or a quote, a letter
// of the password as "/" and a zero as "@", splits the user or the password at a blank or two
// and reads "@" as a letter ("S3cretgdb.internal") or a look-alike sign. It also puts a blank
// after the slashes ("mongodb: / / appuser:"), loses the scheme's colon or one of its
// slashes, or reads that colon as a hyphen ("mysql//root:", "mysql:/root:", "mysql-//root:"),
// and reads the user's colon as a hyphen, an apostrophe or "!" ("default-x3bRm...@"). Groups:
// "lead", the scheme and the user with the colon after them; "misread", the user's colon read as
// such a sign; "password", one that runs to its "@"; "run", a password read without its "@", run on
// into the host. `urlPassword` judges the match.
const QRegularExpression& urlCredentials() {
    static const QRegularExpression re = [] {
        const QString scheme =
            QStringLiteral("(?<![A-Za-z0-9])[A-Za-z][A-Za-z0-9+.-]*[\\])}|]? ?"
                           "(?:(?:[:;]?: ?|[:;]?;)(?:/ ?/ ?|/[il1|!]|[il1|!]/)|[il1|!;]//|"
                           "-?//(?=[A-Za-z])|:/(?=[A-Za-z]))");
        const QString user =
            QStringLiteral("(?<user>[^\\s:/@\"]*(?: [^\\s:/@\"]{1,6})?)"
                           "(?: ?[:;] ?| \"(?=\\S)|(?<misread>[-'\u2019!])(?=\\S))");
        // A URL's password cannot hold an "@" (it would be escaped): one read in it is a
        // misread letter or digit, and the password runs to the last "@" before the host. An
        // "@" before a slash has no host after it: a port's zero ("localhost:808@/health",
        // ":6379/@").
        // The host's first name after it, which may be the rest of the password: see
        // `passwordRunsOn`.
        const QString beforeAt =
            QStringLiteral("(?<password>\\S+?(?: \\S+?){0,2})(?= "
                           "?[@\u00AE\u00A9](?!/)(?![^\\s@]*(?: [^\\s@]*){0,2}@[^\\s/]))(?<host> "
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
    // After a user's colon read as a sign ("git-user@host" is a user alone), only random text.
    if (m.capturedLength(u"misread") > 0 &&
        (!user || run || value.contains(u' ') || !looksRandom(value) || isName(value)))
        return false;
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

} // namespace

int redactUrlPasswords(QString& text) {
    const QString mark = placeholder.toString();
    return replaceAll(
        text, urlCredentials(), [&](const QRegularExpressionMatch& m) -> std::optional<QString> {
            if (!urlPassword(m)) return std::nullopt;
            const QString host = m.captured(u"host");
            const QStringView name = QStringView(host).mid(host.startsWith(u' ') ? 2 : 1);
            if (!host.isEmpty() && passwordRunsOn(name)) return m.captured(u"lead") + mark;
            return m.captured(u"lead") + mark + host;
        });
}

} // namespace razu::RewindScrubber::rules
