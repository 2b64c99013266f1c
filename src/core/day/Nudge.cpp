#include "core/day/Nudge.h"

namespace razu {

QString NudgeSchedule::line(qint64 entries) {
    if (entries <= 0) return QStringLiteral("nothing captured today \u00b7 write a line?");
    if (entries == 1) return QStringLiteral("1 entry today \u00b7 write a closing note?");
    return QString::number(entries) + QStringLiteral(" entries today \u00b7 write a closing note?");
}

} // namespace razu
