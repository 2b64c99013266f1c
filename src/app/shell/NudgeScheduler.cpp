#include "app/shell/NudgeScheduler.h"

#include "core/base/Defaults.h"
#include "core/base/MainQueue.h"

#include <algorithm>
#include <cmath>

namespace razu {
namespace {

const QString kEnabled = QStringLiteral("nudgeEnabled");
const QString kHour = QStringLiteral("nudgeHour");
const QString kMinute = QStringLiteral("nudgeMinute");

// A stored integer: a number is cut toward zero, anything unreadable counts as 0. Bounded
// first so that the conversion stays defined for absurd values.
int storedInteger(const Defaults& defaults, const QString& key, int fallback) {
    if (!defaults.contains(key)) return fallback;
    const std::optional<double> value = defaults.number(key);
    if (!value || std::isnan(*value)) return 0;
    return static_cast<int>(std::trunc(std::clamp(*value, -1e6, 1e6)));
}

} // namespace

NudgeScheduler::NudgeScheduler(std::function<qint64()> entries, Defaults& defaults, Daily daily,
                               QObject* parent)
    : QObject(parent)
    , entries_(std::move(entries))
    , defaults_(defaults)
    , daily_(std::move(daily)) {}

bool NudgeScheduler::isEnabled(const Defaults& defaults) {
    if (!defaults.contains(kEnabled)) return true;
    return defaults.boolean(kEnabled).value_or(false);
}

NudgeSchedule NudgeScheduler::schedule(const Defaults& defaults) {
    const NudgeSchedule fallback = NudgeSchedule::defaultSchedule();
    return {std::clamp(storedInteger(defaults, kHour, fallback.hour), 0, 23),
            std::clamp(storedInteger(defaults, kMinute, fallback.minute), 0, 59)};
}

void NudgeScheduler::start() {
    RAZU_ASSERT_MAIN_THREAD();
    disconnect(observer_);
    // Queued: a write elsewhere never runs the refresh inside its own call.
    observer_ = connect(
        &defaults_, &Defaults::changed, this, [this] { refresh(); }, Qt::QueuedConnection);
    refresh();
}

void NudgeScheduler::refresh() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!isEnabled(defaults_)) {
        if (daily_.cancel) daily_.cancel(identifier);
        applied_.reset();
        return;
    }
    const Applied now{schedule(defaults_), NudgeSchedule::line(entries_ ? entries_() : 0)};
    if (applied_ == now) return;
    applied_ = now;
    if (daily_.schedule)
        daily_.schedule(identifier, title, now.body, now.schedule.hour, now.schedule.minute,
                        {{QStringLiteral("action"), QStringLiteral("hud")}});
}

} // namespace razu
