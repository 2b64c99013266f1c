#include "core/base/Time.h"

#include "core/base/SerialQueue.h"

#include <QRandomGenerator>

namespace razu {
namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

class GlobalScheduler final : public Scheduler {
public:
    void after(double seconds, std::function<void()> work) override {
        runOnGlobalQueueAfter(seconds, std::move(work));
    }
};

class SystemRandom final : public RandomSource {
public:
    double uniform(double lo, double hi) override {
        if (hi <= lo) return lo;
        // generateDouble() is in [0, 1); the closed upper end only matters in theory.
        return lo + (hi - lo) * QRandomGenerator::global()->generateDouble();
    }
};

} // namespace

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

Scheduler& globalScheduler() {
    static GlobalScheduler scheduler;
    return scheduler;
}

RandomSource& systemRandom() {
    static SystemRandom random;
    return random;
}

} // namespace razu
