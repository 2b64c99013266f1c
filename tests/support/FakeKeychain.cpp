#include "support/FakeKeychain.h"

namespace razu::test {

platform::KeychainLookup FakeKeychain::lookup(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    lookedUp_.append(account);
    if (!unreadable_.isEmpty()) return platform::KeychainLookup::unknown(unreadable_);
    return items_.value({service, account}, platform::KeychainLookup::absent());
}

void FakeKeychain::set(const QString& service, const QString& account,
                       platform::KeychainLookup answer) {
    std::lock_guard lock(mutex_);
    items_.insert({service, account}, std::move(answer));
}

void FakeKeychain::setToken(const QString& account, const QString& token) {
    set(QStringLiteral("brisquel"), account, platform::KeychainLookup::found(token));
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
