#include "VornKit/Foundation/VornKeychainStore.h"

#include "VornKit/Text/Utf8.h"

#include <dlfcn.h>
#include <libsecret/secret.h>

#include <memory>
#include <mutex>

namespace vorn {
namespace {

// libsecret, with GLib behind it, is opened on the first keychain call rather than linked: the dozen
// libraries it brings would otherwise load with every start of the command-line program, most of whose
// commands never reach the keychain. Only its types come from the headers.
struct SecretLibrary {
    decltype(&::secret_service_get_sync) serviceGet = nullptr;
    decltype(&::secret_service_store_sync) serviceStore = nullptr;
    decltype(&::secret_service_lookup_sync) serviceLookup = nullptr;
    decltype(&::secret_service_clear_sync) serviceClear = nullptr;
    decltype(&::secret_service_search_sync) serviceSearch = nullptr;
    decltype(&::secret_item_get_locked) itemLocked = nullptr;
    decltype(&::g_list_free_full) listFreeFull = nullptr;
    decltype(&::secret_value_new) valueNew = nullptr;
    decltype(&::secret_value_get) valueGet = nullptr;
    decltype(&::secret_value_unref) valueUnref = nullptr;
    decltype(&::g_error_free) errorFree = nullptr;
    decltype(&::g_hash_table_new) hashTableNew = nullptr;
    decltype(&::g_hash_table_insert) hashTableInsert = nullptr;
    decltype(&::g_hash_table_unref) hashTableUnref = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr;
    decltype(&::g_str_hash) strHash = nullptr;
    decltype(&::g_str_equal) strEqual = nullptr;
    std::string failure; // why it could not be opened; empty when it was
};

template <typename Function> bool bind(void *handle, Function &target, const char *name)
{
    target = reinterpret_cast<Function>(::dlsym(handle, name));
    return target != nullptr;
}

const SecretLibrary &secretLibrary()
{
    static const SecretLibrary library = [] {
        SecretLibrary loaded;
        // Kept open for the life of the process: libsecret's shared service connection lives in it.
        void *handle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char *reason = ::dlerror();
            loaded.failure = reason != nullptr ? reason : "libsecret-1.so.0 cannot be loaded";
            return loaded;
        }
        // GLib's functions are found through libsecret's own dependencies.
        const bool complete =
            bind(handle, loaded.serviceGet, "secret_service_get_sync") &&
            bind(handle, loaded.serviceStore, "secret_service_store_sync") &&
            bind(handle, loaded.serviceLookup, "secret_service_lookup_sync") &&
            bind(handle, loaded.serviceClear, "secret_service_clear_sync") &&
            bind(handle, loaded.serviceSearch, "secret_service_search_sync") &&
            bind(handle, loaded.itemLocked, "secret_item_get_locked") &&
            bind(handle, loaded.listFreeFull, "g_list_free_full") &&
            bind(handle, loaded.valueNew, "secret_value_new") && bind(handle, loaded.valueGet, "secret_value_get") &&
            bind(handle, loaded.valueUnref, "secret_value_unref") && bind(handle, loaded.errorFree, "g_error_free") &&
            bind(handle, loaded.hashTableNew, "g_hash_table_new") &&
            bind(handle, loaded.hashTableInsert, "g_hash_table_insert") &&
            bind(handle, loaded.hashTableUnref, "g_hash_table_unref") &&
            bind(handle, loaded.objectUnref, "g_object_unref") && bind(handle, loaded.strHash, "g_str_hash") &&
            bind(handle, loaded.strEqual, "g_str_equal");
        if (!complete) {
            loaded.failure = "libsecret-1.so.0 lacks a function the keychain needs";
        }
        return loaded;
    }();
    return library;
}

const SecretLibrary &secret()
{
    const SecretLibrary &library = secretLibrary();
    if (!library.failure.empty()) {
        throw VornKeychainError("The system keychain (Secret Service) is not available: " + library.failure);
    }
    return library;
}

// Items are found by service and account alone, whoever wrote them (secret-tool included).
const SecretSchema &genericPasswordSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema made{}; // the unnamed attribute after the last ends the list
        made.name = "org.freedesktop.Secret.Generic";
        made.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return schema;
}

struct ErrorFree {
    void operator()(GError *error) const { secretLibrary().errorFree(error); }
};
struct HashTableUnref {
    void operator()(GHashTable *table) const { secretLibrary().hashTableUnref(table); }
};
struct ObjectUnref {
    void operator()(SecretService *service) const { secretLibrary().objectUnref(service); }
};
struct ValueUnref {
    void operator()(SecretValue *value) const { secretLibrary().valueUnref(value); }
};

using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

std::string messageOf(const ErrorPtr &error)
{
    return error && error->message ? error->message : "unknown error";
}

// The shared connection to the Secret Service, or a clear error when there is none to reach:
// no session bus, or no program on it that provides the service.
std::unique_ptr<SecretService, ObjectUnref> connect()
{
    GError *raw = nullptr;
    SecretService *service = secret().serviceGet(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    ErrorPtr error(raw);
    if (service == nullptr) {
        throw VornKeychainError("The system keychain (Secret Service) is not available: " + messageOf(error));
    }
    return std::unique_ptr<SecretService, ObjectUnref>(service);
}

std::unique_ptr<GHashTable, HashTableUnref> attributes(const std::string &service, const std::string &account)
{
    // The table borrows the strings; they outlive every call that uses it.
    const SecretLibrary &library = secret();
    std::unique_ptr<GHashTable, HashTableUnref> table(library.hashTableNew(library.strHash, library.strEqual));
    library.hashTableInsert(table.get(), const_cast<char *>("service"), const_cast<char *>(service.c_str()));
    library.hashTableInsert(table.get(), const_cast<char *>("account"), const_cast<char *>(account.c_str()));
    return table;
}

struct ItemsLeft {
    int count = 0;
    int locked = 0;
};

// The items under these attributes as the service lists them, locked ones included. Nothing is unlocked and
// no secret is read, so no prompt appears: this tells "no item" from "an item the service would not give".
ItemsLeft itemsLeft(SecretService *connection, GHashTable *query, const std::string &doing)
{
    const SecretLibrary &library = secretLibrary();
    GError *raw = nullptr;
    GList *items = library.serviceSearch(connection, &genericPasswordSchema(), query, SECRET_SEARCH_ALL, nullptr, &raw);
    ErrorPtr error(raw);
    if (error) {
        library.listFreeFull(items, library.objectUnref);
        throw VornKeychainError("The system keychain could not " + doing + " the secret: " + messageOf(error));
    }
    ItemsLeft left;
    for (GList *item = items; item != nullptr; item = item->next) {
        ++left.count;
        left.locked += library.itemLocked(static_cast<SecretItem *>(item->data)) ? 1 : 0;
    }
    library.listFreeFull(items, library.objectUnref);
    return left;
}

std::unique_ptr<SecretValue, ValueUnref> lookup(SecretService *connection, GHashTable *query, ErrorPtr &error)
{
    GError *raw = nullptr;
    std::unique_ptr<SecretValue, ValueUnref> value(
        secretLibrary().serviceLookup(connection, &genericPasswordSchema(), query, nullptr, &raw));
    error.reset(raw);
    return value;
}

std::string textOf(SecretValue *value)
{
    gsize length = 0;
    const gchar *bytes = secretLibrary().valueGet(value, &length);
    return length == 0 ? std::string() : std::string(bytes, length);
}

} // namespace

void VornKeychainStore::save(const std::string &secret, const std::string &service, const std::string &account)
{
    auto connection = connect();
    auto query = attributes(service, account);
    std::unique_ptr<SecretValue, ValueUnref> value(
        secretLibrary().valueNew(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    // A Secret Service item needs a label; this one tells the user what the item is for.
    const std::string label = service + " (" + account + ")";
    GError *raw = nullptr;
    // Storing under the same attributes replaces the item in one step, so a failed save keeps the old secret.
    // Without a schema here libsecret adds no schema attribute, so the replacement also finds items of other
    // writers that carry only service and account.
    const gboolean stored = secretLibrary().serviceStore(
        connection.get(), nullptr, query.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!stored) {
        throw VornKeychainError("The system keychain could not save the secret: " + messageOf(error));
    }
}

std::optional<std::string> VornKeychainStore::load(const std::string &service, const std::string &account)
{
    auto connection = connect();
    auto query = attributes(service, account);
    ErrorPtr error; // a locked or refused item reads as none, like a missing one
    const auto value = lookup(connection.get(), query.get(), error);
    if (!value) {
        return std::nullopt;
    }
    std::string text = textOf(value.get());
    if (!utf8::isValid(text)) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> VornKeychainStore::loadChecked(const std::string &service, const std::string &account)
{
    auto connection = connect();
    auto query = attributes(service, account);
    ErrorPtr error;
    const auto value = lookup(connection.get(), query.get(), error);
    if (error) {
        throw VornKeychainError("The system keychain could not read the secret: " + messageOf(error));
    }
    if (!value) {
        // A locked collection whose unlock was refused or could not be asked looks like a missing item here.
        const ItemsLeft there = itemsLeft(connection.get(), query.get(), "read");
        if (there.locked > 0) {
            throw VornKeychainError("The system keychain could not read the secret: its keyring is locked");
        }
        if (there.count > 0) {
            throw VornKeychainError("The system keychain could not read the secret: the item gave no value");
        }
        return std::nullopt;
    }
    std::string text = textOf(value.get());
    if (!utf8::isValid(text)) {
        throw VornKeychainError("The system keychain holds a secret that is not UTF-8 text");
    }
    return text;
}

void VornKeychainStore::remove(const std::string &service, const std::string &account)
{
    auto connection = connect();
    auto query = attributes(service, account);
    GError *raw = nullptr;
    // False without an error both when nothing matched and when a locked item was left alone, so what
    // remains is counted after.
    secretLibrary().serviceClear(connection.get(), &genericPasswordSchema(), query.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (error) {
        throw VornKeychainError("The system keychain could not remove the secret: " + messageOf(error));
    }
    const ItemsLeft left = itemsLeft(connection.get(), query.get(), "remove");
    if (left.locked > 0) {
        throw VornKeychainError("The system keychain could not remove the secret: its keyring is locked");
    }
    if (left.count > 0) {
        throw VornKeychainError("The system keychain could not remove the secret: the item is still there");
    }
}

} // namespace vorn
