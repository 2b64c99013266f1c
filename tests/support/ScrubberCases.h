#pragma once

#include "core/rewind/RewindScrubber.h"

#include <QString>
#include <QTest>

// What the scrubber's tables of cases share: fake secrets, the placeholder, and the checks
// each row goes through.
namespace razu::test::scrubber {

// Fake secrets: the shape each pattern needs, filled with repeated characters.
inline QString run(int n, char c = 'x') {
    return QString(n, QLatin1Char(c));
}

inline const QString R = RewindScrubber::placeholder.toString();

// A table of texts, each with the text redacting it gives and how many secrets it replaces.
inline void redactionColumns() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");
}

// The current row of such a table: redacting gives its text and count, and redacting that
// again finds nothing new.
inline void checkRedaction() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(int, count);
    const RewindScrubber::Redaction redacted = RewindScrubber::redact(input);
    QCOMPARE(redacted.text, expected);
    QCOMPARE(redacted.count, count);
    // Redacting again finds nothing new.
    QCOMPARE(RewindScrubber::redact(redacted.text), (RewindScrubber::Redaction{expected, 0}));
}

// A table of lines, each with a secret in it that must be hidden, whatever else is replaced.
inline void hiddenColumns() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("secret");
}

inline void checkHidden() {
    QFETCH(QString, line);
    QFETCH(QString, secret);
    const RewindScrubber::Redaction result = RewindScrubber::redact(line);
    QVERIFY2(result.count > 0 && !result.text.contains(secret), qPrintable(result.text));
}

} // namespace razu::test::scrubber
