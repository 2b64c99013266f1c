#include "platform/linux/SecretServiceKeychain.h"

// glib names struct members "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
// For the calls by object path (secret-paths.h), stable in practice since 0.18.
#define SECRET_API_SUBJECT_TO_CHANGE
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

// Waits on a main context of its own for the end of a prompt: its Completed signal, or its
// service leaving the bus.
struct PromptWait {
    GMainLoop* loop = nullptr;
    bool done = false;
    bool dismissed = true;
    QByteArray result; // the object path it gives, when not dismissed
    bool vanished = false;
};

void onPromptCompleted(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    auto* wait = static_cast<PromptWait*>(data);
    if (wait->done || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)"))) return;
    gboolean dismissed = TRUE;
    GVariant* result = nullptr;
    g_variant_get(parameters, "(bv)", &dismissed, &result);
    wait->dismissed = dismissed;
    if (!dismissed && g_variant_is_of_type(result, G_VARIANT_TYPE_OBJECT_PATH))
        wait->result = g_variant_get_string(result, nullptr);
    g_variant_unref(result);
    wait->done = true;
    g_main_loop_quit(wait->loop);
}

void onServiceVanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* wait = static_cast<PromptWait*>(data);
    if (wait->done) return;
    wait->vanished = true;
    wait->done = true;
    g_main_loop_quit(wait->loop);
}

// Asks the service for a default collection where it has none (a keyring started on demand by
// a desktop that never made one). The service asks the user for the new keyring's password
// with a prompt of its own, and this waits for the answer. Null without error when the user
// declined. The calls and the prompt are made here, not through libsecret's
// secret_collection_create_sync, which (0.20) never returns once the prompt is dismissed.
Owned<SecretCollection> createDefaultCollection(SecretService* service, QString* why) {
    GDBusProxy* proxy = G_DBUS_PROXY(service);
    GDBusConnection* connection = g_dbus_proxy_get_connection(proxy);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                          g_variant_new_string("Default keyring"));
    GError* error = nullptr;
    GVariant* created =
        g_dbus_proxy_call_sync(proxy, "CreateCollection",
                               g_variant_new("(a{sv}s)", &properties, SECRET_COLLECTION_DEFAULT),
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!created) {
        *why = take(error);
        return nullptr;
    }
    const gchar* madePath = nullptr;
    const gchar* promptPath = nullptr;
    g_variant_get(created, "(&o&o)", &madePath, &promptPath);
    QByteArray path = madePath;
    const QByteArray prompt = promptPath;
    g_variant_unref(created);

    if (path == "/" && prompt != "/") {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        PromptWait wait;
        wait.loop = g_main_loop_new(context, FALSE);
        gchar* owner = g_dbus_proxy_get_name_owner(proxy);
        const guint signal = g_dbus_connection_signal_subscribe(
            connection, owner, "org.freedesktop.Secret.Prompt", "Completed", prompt.constData(),
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onPromptCompleted, &wait, nullptr);
        const guint watch = g_bus_watch_name_on_connection(connection, owner ? owner : "",
                                                           G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                           onServiceVanished, &wait, nullptr);
        GVariant* prompted = g_dbus_connection_call_sync(
            connection, owner, prompt.constData(), "org.freedesktop.Secret.Prompt", "Prompt",
            g_variant_new("(s)", ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (prompted) {
            g_variant_unref(prompted);
            if (!wait.done) g_main_loop_run(wait.loop);
        }
        g_dbus_connection_signal_unsubscribe(connection, signal);
        g_bus_unwatch_name(watch);
        g_free(owner);
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_loop_unref(wait.loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        if (!prompted) {
            *why = take(error);
            return nullptr;
        }
        if (wait.vanished) {
            *why = QStringLiteral("the keyring left while it asked for a password");
            return nullptr;
        }
        if (wait.dismissed || wait.result.isEmpty()) return nullptr;
        path = wait.result;
    }
    if (path == "/") return nullptr;
    SecretCollection* collection = secret_collection_new_for_dbus_path_sync(
        service, path.constData(), SECRET_COLLECTION_NONE, nullptr, &error);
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

    Owned<SecretCollection> collection = defaultCollection(secrets.get(), &why);
    if (!why.isEmpty()) return why;
    const QString noDefault = QStringLiteral("no default keyring to store the item in");
    // Storing is the user's own act, so here, unlike a lookup, the keyring may ask them.
    if (!collection) collection = createDefaultCollection(secrets.get(), &why);
    if (!why.isEmpty()) return noDefault + QStringLiteral(", and none could be made: ") + why;
    if (!collection) return noDefault;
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
