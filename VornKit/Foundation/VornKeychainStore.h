#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace vorn {

// A failed save with the Secret Service's own message, or, from every operation, why no Secret Service
// could be reached.
class VornKeychainError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text secrets by service and account in the Secret Service (libsecret). No plain-text fallback.
// A missing or unreadable item loads as none; removing a missing item is silent.
class VornKeychainStore {
public:
    static void save(const std::string &secret, const std::string &service, const std::string &account);
    static std::optional<std::string> load(const std::string &service, const std::string &account);
    static void remove(const std::string &service, const std::string &account); // "delete" is a C++ keyword
};

} // namespace vorn
