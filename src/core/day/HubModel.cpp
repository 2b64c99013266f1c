#include "core/day/HubModel.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace razu::HubViewModel {

QString ageLabel(const QDateTime& date, const QDateTime& now) {
    // msecsTo gives 0 when either date is invalid, which reads as "now".
    const double age = static_cast<double>(date.msecsTo(now)) / 1000.0;
    if (!(age >= 5)) return QStringLiteral("now");
    if (age < 60) return QStringLiteral("%1s").arg(static_cast<qint64>(age));
    if (age < 3600) return QStringLiteral("%1m").arg(static_cast<qint64>(age / 60));
    if (age < 86400) return QStringLiteral("%1h").arg(static_cast<qint64>(age / 3600));
    return QStringLiteral("%1d").arg(static_cast<qint64>(age / 86400));
}

QString durationLabel(qint64 seconds) {
    if (seconds < 0) return QStringLiteral("0 m");
    if (seconds < 3600) return QStringLiteral("%1 m").arg(seconds / 60);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    if (minutes == 0) return QStringLiteral("%1 h").arg(hours);
    return QStringLiteral("%1 h %2 m").arg(hours).arg(minutes);
}

QString clockLabel(const QDateTime& date, const QDateTime& now, const QTimeZone& calendar) {
    // A fixed locale keeps the month names English and the clock 24-hour for every user.
    const QLocale locale(QStringLiteral("en_GB"));
    const QDateTime local = date.toTimeZone(calendar);
    const QDate today = now.toTimeZone(calendar).date();
    const QString clock = locale.toString(local, QStringLiteral("HH:mm"));
    if (local.date() == today) return clock;
    const QDate tomorrow = today.addDays(1);
    if (tomorrow.isValid() && local.date() == tomorrow) return QStringLiteral("tomorrow ") + clock;
    return locale.toString(local, QStringLiteral("d MMM HH:mm"));
}

QString byteLabel(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(std::max<qint64>(bytes, 0));
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    // asprintf ignores the user's locale, so the decimal point is always ".".
    QString number = QString::asprintf(value < 10 ? "%.1f" : "%.0f", value);
    if (number.endsWith(QLatin1String(".0"))) number.chop(2);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString glyph(const QString& kind) {
    if (kind == QLatin1String("area")) return QStringLiteral("\u25A2");
    if (kind == QLatin1String("screen")) return QStringLiteral("\u25A3");
    if (kind == QLatin1String("clipboard")) return QStringLiteral("\u29C9");
    if (kind == QLatin1String("voice")) return QStringLiteral("\u223F");
    return QStringLiteral("\u2022");
}

QString retryLabel(qint64 attempts, const std::optional<QDateTime>& nextRetry,
                   const QDateTime& now) {
    if (attempts < 1) return QStringLiteral("sending");
    if (nextRetry && *nextRetry > now) {
        // std::round takes halves away from zero.
        const auto seconds =
            static_cast<qint64>(std::round(static_cast<double>(now.msecsTo(*nextRetry)) / 1000.0));
        return QStringLiteral("\u00D7%1 \u00B7 in %2s").arg(attempts).arg(seconds);
    }
    return QStringLiteral("\u00D7%1 \u00B7 retrying").arg(attempts);
}

} // namespace razu::HubViewModel
