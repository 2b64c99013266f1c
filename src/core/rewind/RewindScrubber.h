#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringView>

// Finds secrets in the text read from a Rewind frame (tokens, keys, passwords written after
// a label, card numbers), replaces each by a placeholder in the stored text and names the
// screen lines that held one, so they can be painted over before the frame leaves the
// machine. Stateless apart from the compiled patterns; safe on any thread. Nothing here is
// ever logged. The engine and the families of rules, a file each, are under scrubber/.
namespace razu::RewindScrubber {

// Every secret becomes exactly this text: U+2039, "redacted", U+203A.
inline constexpr QStringView placeholder = u"\u2039redacted\u203A";

// One recognised line of text.
struct Line {
    QString text;
    // Normalised image coordinates (0 to 1 of width and height), origin at the top left.
    QRectF box;

    bool operator==(const Line&) const = default;
};

struct Result {
    // The redacted lines joined with a line feed.
    QString text;
    // The boxes of the lines that held at least one secret, in line order; each is painted
    // over whole. A private key block has one box for all its lines, in the place of its
    // first: from its first line to its last and as wide as its body.
    QList<QRectF> boxes;
    // How many secrets were replaced.
    int count = 0;

    bool operator==(const Result&) const = default;
};

struct Redaction {
    QString text;
    int count = 0;

    bool operator==(const Redaction&) const = default;
};

// Redacts each line on its own: a secret split across two lines is not found.
Result scrub(const QList<Line>& lines);

// Passes each over the output of the one before: known token formats (also as recognition
// misreads them), passwords in a URL's user information, values written after a
// password-like label, and Luhn-valid card numbers (not one digit repeated).
Redaction redact(const QString& text);

// Whether the text holds what reads as a secret but for a character or two, as text
// recognition misreads them in small text: a number written as a card number (four groups of
// four digits, or of four, six and five) that fails the Luhn check, has a group a digit short
// or long or a zero read as "@", or a cloud access-key id of 14 to 18 characters that is not
// one as written, or a web token's header with a dot and more after it that no rule finds as
// read. A number that begins with a zero, is one digit repeated or stands among the words of a
// hex dump is none. Recognition reads such a line again, larger.
bool nearlySecret(const QString& text);

// The Luhn check over a string of decimal digits (any script). False when any character is
// not a decimal digit or there are fewer than two.
bool luhnValid(QStringView digits);

} // namespace razu::RewindScrubber
