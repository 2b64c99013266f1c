#include "core/day/Nudge.h"

#include "core/base/Json.h"
#include "core/base/LocalTime.h"

#include <QList>

#include <limits>

namespace razu {

QString NudgeSchedule::line(qint64 entries) {
    if (entries <= 0) return QStringLiteral("nothing captured today \u00b7 write a line?");
    if (entries == 1) return QStringLiteral("1 entry today \u00b7 write a closing note?");
    return QString::number(entries) + QStringLiteral(" entries today \u00b7 write a closing note?");
}

QDateTime NudgeSchedule::nextFire(const QDateTime& after, const QTimeZone& calendar) const {
    const QTime time(hour, minute);
    const QDate day = after.toTimeZone(calendar).date();
    const QDateTime today = firstInstantAt(day, time, calendar).value_or(after);
    if (today > after) return today;
    // The same rule on the next day, rather than today's instant plus 24 hours: a day
    // around a clock change is not 24 hours long, and today's instant may have been moved
    // by a skip that tomorrow does not have.
    return firstInstantAt(day.addDays(1), time, calendar).value_or(today);
}

QJsonObject NudgeSchedule::toJson() const {
    return {{QStringLiteral("hour"), hour}, {QStringLiteral("minute"), minute}};
}

std::optional<NudgeSchedule> NudgeSchedule::fromJson(const QJsonObject& object, QString* error) {
    JsonReader reader(object);
    const qint64 h = reader.requiredInt(QStringLiteral("hour"));
    const qint64 m = reader.requiredInt(QStringLiteral("minute"));
    constexpr qint64 lowest = std::numeric_limits<int>::min();
    constexpr qint64 highest = std::numeric_limits<int>::max();
    if (reader.ok() && (h < lowest || h > highest || m < lowest || m > highest))
        reader.fail(QStringLiteral("hour or minute out of range"));
    if (!reader.ok()) {
        if (error) *error = reader.error();
        return std::nullopt;
    }
    return NudgeSchedule{static_cast<int>(h), static_cast<int>(m)};
}

} // namespace razu
