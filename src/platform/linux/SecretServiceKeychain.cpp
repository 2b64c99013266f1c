#include "platform/linux/SecretServiceKeychain.h"

// glib names struct members "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <QByteArray>
#include <QStringDecoder>

#include <memory>

namespace razu::platform {
namespace {

const QString kLocked = QStringLiteral("the keyring is locked");
const QString kNotText = QStringLiteral("keyring item is not utf-8 text");
const QString kNoService = QStringLiteral("no Secret Service: ");

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using Owned = std::unique_ptr<T, Unref>;

// Takes the error and gives its message without the D-Bus error name in front, saying so
// when nobody on the bus provides a Secret Service.
QString take(GError* error) {
    const bool noService = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return noService ? kNoService + message : message;
}

// Items are matched on these two attributes only, whatever schema name the program that
// stored them used.
const SecretSchema& schema() {
    static const SecretSchema value = [] {
        SecretSchema s{};
        s.name = "org.freedesktop.Secret.Generic";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return value;
}

class Attributes {
public:
    Attributes(const QString& service, const QString& account)
        : service_(service.toUtf8())
        , account_(account.toUtf8())
        , table_(secret_attributes_build(&schema(), "service", service_.constData(), "account",
                                         account_.constData(), nullptr)) {}
    ~Attributes() { g_hash_table_unref(table_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* get() const { return table_; }

private:
    QByteArray service_, account_;
    GHashTable* table_;
};

// The items of a search, owned.
class Items {
public:
    ~Items() { g_list_free_full(list_, g_object_unref); }
    GList** out() { return &list_; }
    GList* begin() const { return list_; }
    bool anyLocked() const {
        for (GList* l = list_; l; l = l->next)
            if (secret_item_get_locked(SECRET_ITEM(l->data))) return true;
        return false;
    }

private:
    GList* list_ = nullptr;
};

// The session's Secret Service, or why there is none.
Owned<SecretService> connect(QString* why) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) {
        // Failing here usually means there is no session bus to reach one through.
        *why = take(error);
        if (!why->startsWith(kNoService)) why->prepend(kNoService);
        return nullptr;
    }
    return Owned<SecretService>(service);
}

// Every matching item, locked ones included. Without SECRET_SEARCH_UNLOCK nothing prompts.
bool search(SecretService* service, const Attributes& attributes, Items& items, QString* why) {
    GError* error = nullptr;
    *items.out() = secret_service_search_sync(service, &schema(), attributes.get(),
                                              SECRET_SEARCH_ALL, nullptr, &error);
    if (error) {
        *why = take(error);
        return false;
    }
    return true;
}

// The collection new items go to; null without error when the service has none.
Owned<SecretCollection> defaultCollection(SecretService* service, QString* why) {
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    if (error) *why = take(error);
    return Owned<SecretCollection>(collection);
}

KeychainLookup readItem(SecretItem* item) {
    GError* error = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &error)) {
        if (error) return KeychainLookup::unknown(take(error));
        return KeychainLookup::unknown(kNotText);
    }
    SecretValue* value = secret_item_get_secret(item);
    if (!value) return KeychainLookup::unknown(kNotText);
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    const QByteArray bytes(data, static_cast<qsizetype>(length));
    secret_value_unref(value);

    // Strict: a malformed sequence must not turn into a token with U+FFFD in it. A byte
    // order mark stays, as the data is used exactly as stored.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return KeychainLookup::unknown(kNotText);
    return KeychainLookup::found(text);
}

} // namespace

KeychainLookup SystemKeychain::lookup(const QString& service, const QString& account) {
    QString why;
    const Owned<SecretService> secrets = connect(&why);
    if (!secrets) return KeychainLookup::unknown(why);
    const Attributes attributes(service, account);
    Items items;
    if (!search(secrets.get(), attributes, items, &why)) return KeychainLookup::unknown(why);

    for (GList* l = items.begin(); l; l = l->next) {
        SecretItem* item = SECRET_ITEM(l->data);
        if (!secret_item_get_locked(item)) return readItem(item);
    }
    if (items.anyLocked()) return KeychainLookup::unknown(kLocked);

    // Some Secret Service implementations hide the items of a locked collection from a
    // search, so "nothing found" only means absent once the default collection is open.
    const Owned<SecretCollection> collection = defaultCollection(secrets.get(), &why);
    if (!why.isEmpty()) return KeychainLookup::unknown(why);
    if (collection && secret_collection_get_locked(collection.get()))
        return KeychainLookup::unknown(kLocked);
    return KeychainLookup::absent();
}

std::optional<QString> SystemKeychain::write(const QString& service, const QString& account,
                                             const QString& value) {
    QString why;
    const Owned<SecretService> secrets = connect(&why);
    if (!secrets) return why;
    const Attributes attributes(service, account);
    Items items;
    if (!search(secrets.get(), attributes, items, &why)) return why;

    const QByteArray bytes = value.toUtf8();
    const auto secret = [&bytes] {
        return secret_value_new(bytes.constData(), bytes.size(), "text/plain");
    };

    bool updated = false;
    for (GList* l = items.begin(); l; l = l->next) {
        SecretItem* item = SECRET_ITEM(l->data);
        if (secret_item_get_locked(item)) continue;
        SecretValue* data = secret();
        GError* error = nullptr;
        secret_item_set_secret_sync(item, data, nullptr, &error);
        secret_value_unref(data);
        if (error) return take(error);
        updated = true;
    }
    if (updated) return std::nullopt;
    if (items.anyLocked()) return kLocked;

    const Owned<SecretCollection> collection = defaultCollection(secrets.get(), &why);
    if (!why.isEmpty()) return why;
    if (!collection) return QStringLiteral("no default keyring to store the item in");
    // Unlocking would prompt; the caller keeps the token for this run instead.
    if (secret_collection_get_locked(collection.get())) return kLocked;

    SecretValue* data = secret();
    GError* error = nullptr;
    // The item's label is its service name, as the keychain's own default would be.
    SecretItem* item = secret_item_create_sync(collection.get(), &schema(), attributes.get(),
                                               service.toUtf8().constData(), data,
                                               SECRET_ITEM_CREATE_NONE, nullptr, &error);
    secret_value_unref(data);
    if (error) return take(error);
    g_object_unref(item);
    return std::nullopt;
}

std::optional<QString> SystemKeychain::remove(const QString& service, const QString& account) {
    QString why;
    const Owned<SecretService> secrets = connect(&why);
    if (!secrets) return why;
    const Attributes attributes(service, account);
    Items items;
    if (!search(secrets.get(), attributes, items, &why)) return why;

    std::optional<QString> failure;
    for (GList* l = items.begin(); l; l = l->next) {
        SecretItem* item = SECRET_ITEM(l->data);
        if (secret_item_get_locked(item)) {
            if (!failure) failure = kLocked;
            continue;
        }
        GError* error = nullptr;
        secret_item_delete_sync(item, nullptr, &error);
        if (error) {
            const QString message = take(error);
            if (!failure) failure = message;
        }
    }
    return failure;
}

} // namespace razu::platform
