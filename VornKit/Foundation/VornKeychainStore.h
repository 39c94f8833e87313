#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace vorn {

// A failed save, a removal that left the item, or a checked read that could not tell, with the Secret
// Service's own reason; or, from every operation, why no Secret Service could be reached.
class VornKeychainError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text secrets by service and account in the Secret Service (libsecret). No plain-text fallback.
// `load` reads a missing or unreadable (locked, refused, not UTF-8) item as none; `loadChecked` returns none
// only when no item is there and throws when one is there but cannot be read. Removing a missing item is
// silent; removing one that stays (a locked keyring, an error of the service) throws.
class VornKeychainStore {
public:
    static void save(const std::string &secret, const std::string &service, const std::string &account);
    static std::optional<std::string> load(const std::string &service, const std::string &account);
    static std::optional<std::string> loadChecked(const std::string &service, const std::string &account);
    static void remove(const std::string &service, const std::string &account); // "delete" is a C++ keyword
};

} // namespace vorn
