#include "support/FakeUploader.h"

#include <algorithm>

namespace razu::test {

void FakeUploader::upload(const OutboxItemHandle& item,
                          std::function<void(UploadOutcome)> completion) {
    std::lock_guard lock(mutex_);
    open_.push_back(Call{item, std::move(completion)});
    started_.append(item.id);
    maxConcurrent_ = std::max(maxConcurrent_, static_cast<int>(open_.size()));
}

int FakeUploader::pendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(open_.size());
}

int FakeUploader::maxConcurrent() const {
    std::lock_guard lock(mutex_);
    return maxConcurrent_;
}

QStringList FakeUploader::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

OutboxItemHandle FakeUploader::pending() const {
    std::lock_guard lock(mutex_);
    return open_.empty() ? OutboxItemHandle{} : open_.front().item;
}

bool FakeUploader::answer(const UploadOutcome& outcome) {
    Call call;
    {
        std::lock_guard lock(mutex_);
        if (open_.empty()) return false;
        call = std::move(open_.front());
        open_.erase(open_.begin());
    }
    call.completion(outcome);
    return true;
}

} // namespace razu::test
