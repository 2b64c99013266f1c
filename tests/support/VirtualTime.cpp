#include "support/VirtualTime.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace razu::test {

VirtualTime::VirtualTime(QDateTime start)
    : nowMs_(start.toMSecsSinceEpoch()) {}

QDateTime VirtualTime::now() const {
    std::lock_guard lock(mutex_);
    return QDateTime::fromMSecsSinceEpoch(nowMs_, Qt::UTC);
}

void VirtualTime::setNow(const QDateTime& when) {
    std::lock_guard lock(mutex_);
    nowMs_ = when.toMSecsSinceEpoch();
}

void VirtualTime::after(double seconds, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    const qint64 delay = seconds <= 0 ? 0 : static_cast<qint64>(std::llround(seconds * 1000.0));
    tasks_.push_back(Task{nowMs_ + delay, seq_++, std::move(work)});
}

void VirtualTime::advance(double seconds) {
    qint64 target;
    {
        std::lock_guard lock(mutex_);
        target = nowMs_ + (seconds <= 0 ? 0 : static_cast<qint64>(std::llround(seconds * 1000.0)));
    }
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            auto it =
                std::min_element(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
                    return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.seq < b.seq;
                });
            if (it == tasks_.end() || it->dueMs > target) {
                nowMs_ = target;
                return;
            }
            task = std::move(*it);
            tasks_.erase(it);
            nowMs_ = std::max(nowMs_, task.dueMs);
        }
        task.work();
    }
}

int VirtualTime::pendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(tasks_.size());
}

std::vector<double> VirtualTime::pendingDelays() const {
    std::lock_guard lock(mutex_);
    std::vector<Task const*> sorted;
    for (const auto& t : tasks_)
        sorted.push_back(&t);
    std::sort(sorted.begin(), sorted.end(), [](const Task* a, const Task* b) {
        return a->dueMs != b->dueMs ? a->dueMs < b->dueMs : a->seq < b->seq;
    });
    std::vector<double> delays;
    for (const Task* t : sorted)
        delays.push_back((t->dueMs - nowMs_) / 1000.0);
    return delays;
}

} // namespace razu::test
