#include "VornKit/Foundation/VornKeychainStore.h"

#include "VornKit/Foundation/Utf8.h"

#include <libsecret/secret.h>

#include <memory>

namespace vorn {
namespace {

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
    void operator()(GError *error) const { g_error_free(error); }
};
struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
struct ObjectUnref {
    void operator()(SecretService *service) const { g_object_unref(service); }
};
struct ValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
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
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    ErrorPtr error(raw);
    if (service == nullptr) {
        throw VornKeychainError("The system keychain (Secret Service) is not available: " + messageOf(error));
    }
    return std::unique_ptr<SecretService, ObjectUnref>(service);
}

std::unique_ptr<GHashTable, HashTableUnref> attributes(const std::string &service, const std::string &account)
{
    // The table borrows the strings; they outlive every call that uses it.
    std::unique_ptr<GHashTable, HashTableUnref> table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char *>("service"), const_cast<char *>(service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char *>("account"), const_cast<char *>(account.c_str()));
    return table;
}

} // namespace

void VornKeychainStore::save(const std::string &secret, const std::string &service, const std::string &account)
{
    auto connection = connect();
    auto query = attributes(service, account);
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    // A Secret Service item needs a label; this one tells the user what the item is for.
    const std::string label = service + " (" + account + ")";
    GError *raw = nullptr;
    // Storing under the same attributes replaces the item in one step, so a failed save keeps the old secret.
    // Without a schema here libsecret adds no schema attribute, so the replacement also finds items of other
    // writers that carry only service and account.
    const gboolean stored = secret_service_store_sync(connection.get(), nullptr, query.get(), SECRET_COLLECTION_DEFAULT,
                                                      label.c_str(), value.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!stored) {
        throw VornKeychainError("The system keychain could not save the secret: " + messageOf(error));
    }
}

std::optional<std::string> VornKeychainStore::load(const std::string &service, const std::string &account)
{
    auto connection = connect();
    auto query = attributes(service, account);
    GError *raw = nullptr;
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_service_lookup_sync(connection.get(), &genericPasswordSchema(), query.get(), nullptr, &raw));
    ErrorPtr error(raw); // a locked or refused item reads as none, like a missing one
    if (!value) {
        return std::nullopt;
    }
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    std::string text = length == 0 ? std::string() : std::string(bytes, length);
    if (!utf8::isValid(text)) {
        return std::nullopt;
    }
    return text;
}

void VornKeychainStore::remove(const std::string &service, const std::string &account)
{
    auto connection = connect();
    auto query = attributes(service, account);
    GError *raw = nullptr;
    secret_service_clear_sync(connection.get(), &genericPasswordSchema(), query.get(), nullptr, &raw);
    ErrorPtr error(raw); // a missing item is no failure
}

} // namespace vorn
