#pragma once

#include "core/service/OutboxStore.h"

#include <QStringList>

#include <mutex>
#include <vector>

namespace razu::test {

// An uploader that keeps every upload open until the test answers it.
class FakeUploader final : public OutboxUploading {
public:
    void upload(const OutboxItemHandle& item,
                std::function<void(UploadOutcome)> completion) override;

    // Uploads started and not yet answered.
    int pendingCount() const;
    // The most uploads that were open at the same time.
    int maxConcurrent() const;
    // Ids in the order their uploads started.
    QStringList started() const;
    // The handle of the oldest open upload; empty id when none.
    OutboxItemHandle pending() const;

    // Answers the oldest open upload. Returns false when none is open.
    bool answer(const UploadOutcome& outcome);

private:
    struct Call {
        OutboxItemHandle item;
        std::function<void(UploadOutcome)> completion;
    };
    mutable std::mutex mutex_;
    std::vector<Call> open_;
    QStringList started_;
    int maxConcurrent_ = 0;
};

// A network monitor that reports what the test tells it.
class FakeNetworkPathMonitor final : public NetworkPathMonitor {
public:
    bool start(std::function<void(bool usable)> onUpdate) override {
        onUpdate_ = std::move(onUpdate);
        return true;
    }
    void report(bool usable) {
        if (onUpdate_) onUpdate_(usable);
    }
    bool started() const { return static_cast<bool>(onUpdate_); }

private:
    std::function<void(bool)> onUpdate_;
};

} // namespace razu::test
