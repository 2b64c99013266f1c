#pragma once

#include "core/service/Auth.h"

#include <memory>
#include <mutex>
#include <optional>

namespace razu {

// The process's one cache of the resolved token. The credential sources are read at most
// once per invalidation: every request, status line and hub rebuild asks for the token, and
// a keychain read per ask would be far too slow (and on the main thread).
//
// Every result is cached, a failure included: a keychain that was locked stays unreadable
// until invalidate(), so the answer cannot flip back and forth under its callers.
//
// Both operations may be called from any thread. The lock is held across the reads, so
// callers that come while a read is in progress wait for it and share its result. The
// owner fills the cache once in the background right after creating the resolver, so that
// the first keychain read does not happen on the main thread.
class TokenResolver final {
public:
    TokenResolver(QString origin, Auth::Environment env, std::shared_ptr<KeychainReading> keychain,
                  Auth::PlaintextLookup plaintext);

    TokenResolver(const TokenResolver&) = delete;
    TokenResolver& operator=(const TokenResolver&) = delete;

    // The cached result, or a fresh resolution that then becomes the cache.
    ResolvedToken resolve();
    // Drops the cached result; the next resolve() reads the sources again.
    void invalidate();

private:
    std::mutex lock_;
    std::optional<ResolvedToken> cached_;
    const QString origin_;
    const Auth::Environment env_;
    const std::shared_ptr<KeychainReading> keychain_;
    const Auth::PlaintextLookup plaintext_;
};

} // namespace razu
