#include "core/base/LocalTime.h"

#include <QList>

namespace razu {
namespace {

constexpr qint64 kDayMs = 86'400'000;

QDateTime utcAt(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace

std::optional<QDateTime> firstInstantAt(const QDate& day, const QTime& time,
                                        const QTimeZone& zone) {
    if (!day.isValid() || !time.isValid() || !zone.isValid()) return std::nullopt;
    // The wall-clock reading as milliseconds, so that an instant is wall - offset.
    const qint64 wall = QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch();
    const QTimeZone::OffsetDataList transitions =
        zone.transitions(utcAt(wall - 2 * kDayMs), utcAt(wall + 2 * kDayMs));

    // Every offset in force near that reading; each that maps back onto itself gives one
    // instant showing the time (two of them where the clocks go back).
    QList<int> offsets{zone.offsetFromUtc(utcAt(wall - 2 * kDayMs))};
    for (const QTimeZone::OffsetData& transition : transitions)
        if (!offsets.contains(transition.offsetFromUtc)) offsets.append(transition.offsetFromUtc);
    std::optional<qint64> first;
    for (const int offset : offsets) {
        const qint64 instant = wall - qint64(offset) * 1000;
        if (zone.offsetFromUtc(utcAt(instant)) != offset) continue;
        if (!first || instant < *first) first = instant;
    }
    if (first) return QDateTime::fromMSecsSinceEpoch(*first, zone);

    // No instant shows it: the clocks jumped over it, and the jump is the next time there is.
    for (const QTimeZone::OffsetData& transition : transitions) {
        const qint64 at = transition.atUtc.toMSecsSinceEpoch();
        const qint64 before = at + qint64(zone.offsetFromUtc(utcAt(at - 1))) * 1000;
        const qint64 after = at + qint64(transition.offsetFromUtc) * 1000;
        if (before <= wall && wall < after) return QDateTime::fromMSecsSinceEpoch(at, zone);
    }
    return std::nullopt;
}

} // namespace razu
