#include "core/base/SerialQueue.h"
#include "core/service/TokenResolver.h"
#include "support/FakeKeychain.h"

#include <QTest>

#include <condition_variable>
#include <thread>
#include <vector>

using namespace razu;

namespace {

const QString kOrigin = QStringLiteral("https://other.example");

// A keychain whose first lookup waits until the test opens the gate, so that other
// callers can be lined up behind a read in progress.
class GatedKeychain final : public KeychainReading {
public:
    KeychainLookup lookup(const QString&, const QString&) override {
        std::unique_lock lock(mutex_);
        ++lookups_;
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        return KeychainLookup::found(QStringLiteral("tok-%1").arg(lookups_));
    }
    void waitUntilEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int lookups() {
        std::lock_guard lock(mutex_);
        return lookups_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false, open_ = false;
    int lookups_ = 0;
};

} // namespace

class TestTokenResolver : public QObject {
    Q_OBJECT
private slots:
    void readsSourcesOncePerInvalidation() {
        auto keychain = std::make_shared<test::FakeKeychain>();
        keychain->setToken(kOrigin, QStringLiteral("tok-a"));
        int fileReads = 0;
        TokenResolver resolver(kOrigin, {}, keychain, [&](const QString&) {
            ++fileReads;
            return std::optional<QString>();
        });

        const ResolvedToken first = resolver.resolve();
        QCOMPARE(first.token, QStringLiteral("tok-a"));
        QCOMPARE(first.source, TokenSource::keychain);
        keychain->setToken(kOrigin, QStringLiteral("tok-b"));
        QCOMPARE(resolver.resolve(), first);
        QCOMPARE(keychain->lookupCount(), 1);

        resolver.invalidate();
        QCOMPARE(resolver.resolve().token, QStringLiteral("tok-b"));
        QCOMPARE(keychain->lookupCount(), 2);
        QCOMPARE(fileReads, 0);
    }

    void keepsFailureUntilInvalidated() {
        auto keychain = std::make_shared<test::FakeKeychain>();
        keychain->setUnreadable(QStringLiteral("the keyring is locked"));
        keychain->setToken(kOrigin, QStringLiteral("tok-a"));
        TokenResolver resolver(kOrigin, {}, keychain, [](const QString&) {
            return std::optional<QString>(QStringLiteral("tok-file"));
        });

        const ResolvedToken failed = resolver.resolve();
        QCOMPARE(failed.token, std::nullopt);
        QCOMPARE(failed.source, TokenSource::none);
        QVERIFY(failed.failure &&
                failed.failure->contains(QLatin1String("(the keyring is locked)")));

        // Unlocking alone changes nothing: the failure stays until somebody invalidates.
        keychain->setUnreadable(QString());
        QCOMPARE(resolver.resolve(), failed);
        resolver.invalidate();
        QCOMPARE(resolver.resolve(),
                 (ResolvedToken{QStringLiteral("tok-a"), TokenSource::keychain, std::nullopt}));
    }

    void envTokenNeverTouchesKeychain() {
        auto keychain = std::make_shared<test::FakeKeychain>();
        keychain->setUnreadable(QStringLiteral("locked"));
        TokenResolver resolver(kOrigin, {{QStringLiteral("BRISQUEL_TOKEN"), QStringLiteral("t")}},
                               keychain, {});
        QCOMPARE(resolver.resolve(),
                 (ResolvedToken{QStringLiteral("t"), TokenSource::env, std::nullopt}));
        QCOMPARE(keychain->lookupCount(), 0);
    }

    // The owner warms the cache on a global queue; callers that come meanwhile (the main
    // thread among them) wait for that one read and share its result.
    void callersDuringWarmUpShareOneRead() {
        auto keychain = std::make_shared<GatedKeychain>();
        auto resolver = std::make_shared<TokenResolver>(kOrigin, Auth::Environment{}, keychain,
                                                        Auth::PlaintextLookup{});
        runOnGlobalQueue([resolver] { resolver->resolve(); });
        keychain->waitUntilEntered();

        std::vector<ResolvedToken> results(6);
        std::vector<std::thread> callers;
        for (auto& result : results)
            callers.emplace_back([&result, resolver] { result = resolver->resolve(); });
        keychain->open();
        for (auto& caller : callers)
            caller.join();

        for (const ResolvedToken& result : results)
            QCOMPARE(result.token, QStringLiteral("tok-1"));
        QCOMPARE(keychain->lookups(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTokenResolver)
#include "TestTokenResolver.moc"
