#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace razu {

// Strict RFC 3339 date-time: "2026-03-01T17:05:09Z", "2026-03-01T17:05:09.250+01:00".
// A date alone, a missing offset or an out-of-range field gives nothing. Fractions are
// kept to the millisecond. The result is in UTC.
std::optional<QDateTime> parseRfc3339(QStringView text);

// UTC in whole seconds with "Z": 2026-03-01T17:05:09Z.
QString isoString(const QDateTime& when);
// UTC with milliseconds and "Z": 2026-03-01T17:05:09.250Z.
QString isoStringWithFraction(const QDateTime& when);
// Local time in whole seconds with the local offset from UTC at that moment:
// 2026-03-01T18:05:09+01:00, or "Z" where local time is UTC.
QString isoStringLocal(const QDateTime& when);

} // namespace razu
