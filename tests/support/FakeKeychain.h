#pragma once

#include "platform/Keychain.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <mutex>

namespace razu::test {

// A keychain held in memory. Items not set answer `absent`; an answer can be set per item,
// or for every item at once (a locked or unreachable keychain). Remembers every lookup.
// Safe to use from several threads.
class FakeKeychain final : public platform::KeychainReading {
public:
    platform::KeychainLookup lookup(const QString& service, const QString& account) override;

    void set(const QString& service, const QString& account, platform::KeychainLookup answer);
    void setToken(const QString& account, const QString& token); // under service "brisquel"
    // Every lookup answers `unknown` with why; an empty text ends that.
    void setUnreadable(const QString& why);

    // The accounts asked for, in order.
    QList<QString> lookedUp() const;
    int lookupCount() const;

private:
    mutable std::mutex mutex_;
    QMap<QPair<QString, QString>, platform::KeychainLookup> items_;
    QString unreadable_;
    QList<QString> lookedUp_;
};

} // namespace razu::test
