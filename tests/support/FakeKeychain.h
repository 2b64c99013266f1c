#pragma once

#include "core/service/Keychain.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace razu::test {

// A keychain held in memory. Items not set answer `absent`; an answer can be set per item,
// or for every item at once (a locked or unreachable keychain). Remembers every lookup.
// Safe to use from several threads.
class FakeKeychain final : public Keychain {
public:
    KeychainLookup lookup(const QString& service, const QString& account) override;
    std::optional<QString> write(const QString& service, const QString& account,
                                 const QString& value) override;
    std::optional<QString> remove(const QString& service, const QString& account) override;

    // While held, a write waits (as for the keyring's prompt) until let go.
    void holdWrites(bool hold);
    int writesHeld() const; // the writes waiting now
    // Writes and removals fail with why; an empty text ends that.
    void setWriteFailure(const QString& why);
    // The stored token under service "brisquel", if any.
    std::optional<QString> token(const QString& account) const;
    // The accounts removed, in order.
    QList<QString> removed() const;

    void set(const QString& service, const QString& account, KeychainLookup answer);
    void setToken(const QString& account, const QString& token); // under service "brisquel"
    // Every lookup answers `unknown` with why; an empty text ends that.
    void setUnreadable(const QString& why);

    // The accounts asked for, in order.
    QList<QString> lookedUp() const;
    int lookupCount() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holdWrites_ = false;
    int writesHeld_ = 0;
    QMap<QPair<QString, QString>, KeychainLookup> items_;
    QString unreadable_;
    QString writeFailure_;
    QList<QString> removed_;
    QList<QString> lookedUp_;
};

} // namespace razu::test
