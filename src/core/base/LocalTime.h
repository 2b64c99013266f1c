#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <optional>

namespace razu {

// The first instant on the calendar day whose wall clock reads the time: the earlier one
// where the clocks go back through it, the first instant after the jump where they skip it.
// Nothing for an invalid day, time or zone.
std::optional<QDateTime> firstInstantAt(const QDate& day, const QTime& time, const QTimeZone& zone);

} // namespace razu
