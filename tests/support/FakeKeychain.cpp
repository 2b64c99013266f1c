#include "support/FakeKeychain.h"

namespace razu::test {

KeychainLookup FakeKeychain::lookup(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    lookedUp_.append(account);
    if (!unreadable_.isEmpty()) return KeychainLookup::unknown(unreadable_);
    return items_.value({service, account}, KeychainLookup::absent());
}

std::optional<QString> FakeKeychain::write(const QString& service, const QString& account,
                                           const QString& value) {
    std::unique_lock lock(mutex_);
    if (holdWrites_) {
        // As a keyring whose prompt is open; given up after a while, so that a write made
        // on the thread that was to let it go cannot hang the test.
        ++writesHeld_;
        released_.wait_for(lock, std::chrono::seconds(10), [this] { return !holdWrites_; });
        --writesHeld_;
    }
    if (!writeFailure_.isEmpty()) return writeFailure_;
    items_.insert({service, account}, KeychainLookup::found(value));
    return std::nullopt;
}

std::optional<QString> FakeKeychain::remove(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    if (!writeFailure_.isEmpty()) return writeFailure_;
    items_.remove({service, account});
    removed_.append(account);
    return std::nullopt;
}

void FakeKeychain::holdWrites(bool hold) {
    {
        std::lock_guard lock(mutex_);
        holdWrites_ = hold;
    }
    released_.notify_all();
}

int FakeKeychain::writesHeld() const {
    std::lock_guard lock(mutex_);
    return writesHeld_;
}

void FakeKeychain::setWriteFailure(const QString& why) {
    std::lock_guard lock(mutex_);
    writeFailure_ = why;
}

std::optional<QString> FakeKeychain::token(const QString& account) const {
    std::lock_guard lock(mutex_);
    const auto answer = items_.value({QStringLiteral("brisquel"), account});
    if (answer.kind != KeychainLookup::Kind::found) return std::nullopt;
    return answer.text;
}

QList<QString> FakeKeychain::removed() const {
    std::lock_guard lock(mutex_);
    return removed_;
}

void FakeKeychain::set(const QString& service, const QString& account, KeychainLookup answer) {
    std::lock_guard lock(mutex_);
    items_.insert({service, account}, std::move(answer));
}

void FakeKeychain::setToken(const QString& account, const QString& token) {
    set(QStringLiteral("brisquel"), account, KeychainLookup::found(token));
}

void FakeKeychain::setUnreadable(const QString& why) {
    std::lock_guard lock(mutex_);
    unreadable_ = why;
}

QList<QString> FakeKeychain::lookedUp() const {
    std::lock_guard lock(mutex_);
    return lookedUp_;
}

int FakeKeychain::lookupCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(lookedUp_.size());
}

} // namespace razu::test
