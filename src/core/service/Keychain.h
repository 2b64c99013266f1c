#pragma once

#include <QString>

#include <optional>

namespace razu {

// What the keychain answered for one item.
struct KeychainLookup {
    enum class Kind {
        found,   // text: the item's data as UTF-8 text
        unknown, // text: why the keychain gave no answer (locked, unreachable, bad data)
        absent,  // no such item
    };

    Kind kind = Kind::absent;
    QString text;

    static KeychainLookup found(QString data) { return {Kind::found, std::move(data)}; }
    static KeychainLookup unknown(QString why) { return {Kind::unknown, std::move(why)}; }
    static KeychainLookup absent() { return {}; }

    bool operator==(const KeychainLookup&) const = default;
};

// Reads generic-password items from the user's keychain. A keychain that cannot answer
// (locked, no service, an unreadable item) is `unknown`, never `absent`: only a keychain
// that answered "no such item" may send a caller on to weaker credential sources.
class KeychainReading {
public:
    virtual ~KeychainReading() = default;

    // Blocks until the keychain has answered. Never asks the user anything.
    virtual KeychainLookup lookup(const QString& service, const QString& account) = 0;
};

// A keychain that can also store and remove items.
class Keychain : public KeychainReading {
public:
    // Replaces the data of an existing item in place, or adds one. Nothing on success,
    // else what went wrong.
    virtual std::optional<QString> write(const QString& service, const QString& account,
                                         const QString& value) = 0;
    // Removes the item. Nothing on success and when there was no item, else what went wrong.
    virtual std::optional<QString> remove(const QString& service, const QString& account) = 0;
};

} // namespace razu
