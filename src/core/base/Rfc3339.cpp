#include "core/base/Rfc3339.h"

#include <QDate>
#include <QTime>

#include <cstdlib>

namespace razu {
namespace {

// Reads exactly n digits at pos; -1 when any of them is not a digit.
int digits(QStringView s, qsizetype pos, int n) {
    if (pos + n > s.size()) return -1;
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = s[pos + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

bool is(QStringView s, qsizetype pos, char c) {
    return pos < s.size() && s[pos] == QLatin1Char(c);
}

} // namespace

std::optional<QDateTime> parseRfc3339(QStringView s) {
    // full-date
    const int year = digits(s, 0, 4);
    if (year < 0 || !is(s, 4, '-')) return std::nullopt;
    const int month = digits(s, 5, 2);
    if (month < 1 || month > 12 || !is(s, 7, '-')) return std::nullopt;
    const int day = digits(s, 8, 2);
    if (day < 1) return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;

    if (!(is(s, 10, 'T') || is(s, 10, 't'))) return std::nullopt;

    // partial-time
    const int hour = digits(s, 11, 2);
    if (hour < 0 || hour > 23 || !is(s, 13, ':')) return std::nullopt;
    const int minute = digits(s, 14, 2);
    if (minute < 0 || minute > 59 || !is(s, 16, ':')) return std::nullopt;
    const int second = digits(s, 17, 2);
    if (second < 0 || second > 60) return std::nullopt;

    qsizetype pos = 19;
    int millis = 0;
    if (is(s, pos, '.')) {
        ++pos;
        const qsizetype start = pos;
        int scale = 100;
        while (pos < s.size() && s[pos].isDigit() && s[pos].unicode() < 128) {
            millis += (s[pos].unicode() - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return std::nullopt;
    }

    // time-offset
    int offsetSeconds = 0;
    if (is(s, pos, 'Z') || is(s, pos, 'z')) {
        ++pos;
    } else if (is(s, pos, '+') || is(s, pos, '-')) {
        const int sign = is(s, pos, '-') ? -1 : 1;
        const int oh = digits(s, pos + 1, 2);
        if (oh < 0 || oh > 23 || !is(s, pos + 3, ':')) return std::nullopt;
        const int om = digits(s, pos + 4, 2);
        if (om < 0 || om > 59) return std::nullopt;
        offsetSeconds = sign * (oh * 3600 + om * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;

    // A leap second reads as the first instant of the next minute.
    const int leap = second == 60 ? 1 : 0;
    QDateTime utc(date, QTime(hour, minute, second - leap, millis), Qt::UTC);
    utc = utc.addSecs(leap - offsetSeconds);
    return utc;
}

QString isoString(const QDateTime& when) {
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QString isoStringWithFraction(const QDateTime& when) {
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString isoStringLocal(const QDateTime& when) {
    const QDateTime local = when.toLocalTime();
    const int offset = local.offsetFromUtc();
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (offset == 0) return text + QLatin1Char('Z');
    const int minutes = std::abs(offset) / 60;
    return text + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace razu
