#pragma once

#include "core/service/Keychain.h"

#include <optional>

namespace razu::platform {

// The user's keychain: the Secret Service (gnome-keyring, KeePassXC...) through libsecret.
// One item per (service, account): attributes "service" and "account", the secret's UTF-8
// bytes as data. A lookup never asks the user anything: a locked collection is reported,
// never unlocked, so a lookup cannot hang on a prompt that a headless session cannot answer.
// A write, the user's own act (a sign-in), may: where the service has no default collection
// it asks for one, and the keyring prompts for its password.
//
// Stateless; every call blocks until the Secret Service has answered and may be made from
// any thread.
class SystemKeychain final : public Keychain {
public:
    // `unknown` with the reason for a missing Secret Service, a locked collection (also when
    // the item might be in it) and data that is not UTF-8; `absent` only when the service
    // answered and no unlocked collection could hold the item.
    KeychainLookup lookup(const QString& service, const QString& account) override;

    // Replaces the data of the existing item in place, or adds one to the default
    // collection, which is created first where there is none (the keyring's prompt
    // waited for). Nothing on success, else what went wrong: "no default keyring to store
    // the item in" when the user declined the new one. A locked collection is not unlocked.
    std::optional<QString> write(const QString& service, const QString& account,
                                 const QString& value) override;
    // Removes the item. Nothing on success and when there was no item, else what went wrong.
    std::optional<QString> remove(const QString& service, const QString& account) override;
};

} // namespace razu::platform
