#pragma once

#include <QString>

#include <optional>

namespace razu {

// Remembers which token the service rejected, so the session counts as expired for
// exactly as long as that token is still the one in force. A new sign-in (or a token from
// another source) ends the expiry by itself. Only a digest of the token is kept.
//
// A plain value without locking: its owner uses it on one thread.
struct SessionExpiry {
    // Fingerprint of the rejected token; absent while nothing is remembered.
    std::optional<QString> rejected;

    // True when a token was rejected and current is that same token.
    bool isExpired(const std::optional<QString>& current) const;
    // Remembers the token that was rejected. True only for a new rejection, so the caller
    // reacts once however often the service turns the same token away. An absent or empty
    // token changes nothing.
    bool reject(const std::optional<QString>& used);
    void clear() { rejected.reset(); }

    // The lower-case hexadecimal SHA-256 of the token's UTF-8 bytes (64 characters);
    // absent for an absent or empty token.
    static std::optional<QString> fingerprint(const std::optional<QString>& token);

    // "SessionExpiry(none)" or "SessionExpiry(rejected: <first 8 of the fingerprint>…)";
    // the full fingerprint is never printed.
    QString description() const;

    bool operator==(const SessionExpiry&) const = default;
};

} // namespace razu
