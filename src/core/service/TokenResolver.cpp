#include "core/service/TokenResolver.h"

namespace razu {

TokenResolver::TokenResolver(QString origin, Auth::Environment env,
                             std::shared_ptr<KeychainReading> keychain,
                             Auth::PlaintextLookup plaintext)
    : origin_(std::move(origin))
    , env_(std::move(env))
    , keychain_(std::move(keychain))
    , plaintext_(std::move(plaintext)) {}

ResolvedToken TokenResolver::resolve() {
    std::lock_guard guard(lock_);
    if (!cached_) cached_ = Auth::resolveToken(origin_, env_, *keychain_, plaintext_);
    return *cached_;
}

void TokenResolver::invalidate() {
    std::lock_guard guard(lock_);
    cached_.reset();
}

} // namespace razu
