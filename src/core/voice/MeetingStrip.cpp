#include "core/voice/MeetingStrip.h"

#include <algorithm>
#include <cmath>

namespace razu {

QString MeetingStripState::elapsedLabel() const {
    return ElapsedFormat::mmss(elapsed);
}

QString MeetingStripState::line() const {
    return (paused ? QStringLiteral("\u23F8 paused ") : QStringLiteral("\u25CF recording ")) +
           elapsedLabel();
}

namespace ElapsedFormat {

QString mmss(double seconds) {
    // NaN fails every comparison, so it lands on 0 with the negatives. The upper bound only
    // keeps the conversion defined: no recording runs for 30,000 years.
    constexpr double kLongest = 1e12;
    const qint64 total =
        seconds > 0 ? static_cast<qint64>(std::floor(std::min(seconds, kLongest))) : 0;
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const qint64 secs = total % 60;
    if (hours > 0)
        return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(hours),
                                 static_cast<long long>(minutes), static_cast<long long>(secs));
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(minutes),
                             static_cast<long long>(secs));
}

} // namespace ElapsedFormat

} // namespace razu
