#pragma once

#include "core/base/Time.h"

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace razu::test {

// A clock and a scheduler that only move when the test says so. Work scheduled with
// after() runs inside advance(), on the test's thread, in order of its due time (equal
// times in the order they were scheduled), with now() set to that due time.
class VirtualTime final : public Clock, public Scheduler {
public:
    explicit VirtualTime(QDateTime start = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC));

    QDateTime now() const override;
    void after(double seconds, std::function<void()> work) override;

    // Moves time forward by seconds, running every piece of work that falls due.
    void advance(double seconds);
    // Runs the work due now (a delay of 0) without moving the time.
    void runDue() { advance(0); }
    void setNow(const QDateTime& when);

    int pendingCount() const;
    // Delays, in seconds from now, of the pending work in due order.
    std::vector<double> pendingDelays() const;

private:
    struct Task {
        qint64 dueMs;
        quint64 seq;
        std::function<void()> work;
    };

    mutable std::mutex mutex_;
    qint64 nowMs_;
    quint64 seq_ = 0;
    std::vector<Task> tasks_;
};

// A random source that gives the same fraction of the range every time.
class FixedRandom final : public RandomSource {
public:
    explicit FixedRandom(double fraction = 0)
        : fraction_(fraction) {}
    void setFraction(double fraction) { fraction_ = fraction; }
    double uniform(double lo, double hi) override { return lo + (hi - lo) * fraction_; }

private:
    double fraction_;
};

} // namespace razu::test
