#pragma once

#include <QList>
#include <QStringView>

// What everyday text and code look like, beside a secret: names, code, ordinary words and
// numbers, references to a variable, file paths. The forms of the rules that allow for
// misreading keep what reads as these.
namespace razu::RewindScrubber::rules {

// Random letters and digits: a digit among letters, or a capital after a small letter (not
// just a word's capital first letter).
bool looksRandom(QStringView body);

// A name as code and configuration write them: words joined by "_" or "-" or by a change of
// case ("api_key_path", "GITHUB_TOKEN_ENV", "TokenSource", "amd64", "client-vpn"), or a path of
// such names joined by ".", "::" or "->" ("os.environ", "TokenSource::keychain"). A word is
// letters, perhaps followed by a short number. What random text looks like is not a name: a
// digit followed by a letter ("hunter2hunter2", "S3cret"), a long number, a word longer than
// words are, more than one single-letter word, or many changes of case for the letters
// ("TxevBUcvE", "yAcC8").
bool isName(QStringView text);

// Whether the text is code made of names and numbers: a function call or an expression
// ("self.tokens_taken+len(self.tokens)", "resolver_->resolve();", "*workspace]").
bool isCode(QStringView text);

// A word of ordinary text or code: a name, a number as dates, times, versions and amounts write
// it ("10:42", "1.3.2", "0.20.5-3", "2024-11-03", "5th", "7pm"), or signs alone.
bool isOrdinary(QStringView word);

// A variable or template reference standing where a value would: "${{ secrets.NAME }}",
// "${NAME:-default}", "$(command)", "$NAME", "%(name)s", "%NAME%", "{port}", "<%= name %>".
bool isReference(QStringView text);

// A name that names a secret rather than holding one: one of its words is a label's
// ("next_token", "DB_PASSWORD", "IAMUserChangePassword", "passwd"), not followed by digits
// ("Password1", "secret2024" are what people choose as passwords).
bool namesSecret(QStringView name);

// Names between "/" and ":", as file paths and resource names are written ("~/.ssh/id_rsa",
// "arn:aws:iam::aws:policy/IAMUserChangePassword").
bool isPath(QStringView text);

// The words of a value: what blanks and the escapes of a line break or a tab ("\n") part.
QList<QStringView> wordsOf(QStringView value);

} // namespace razu::RewindScrubber::rules
