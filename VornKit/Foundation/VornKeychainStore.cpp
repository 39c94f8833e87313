#include "VornKit/Foundation/VornKeychainStore.h"

namespace vorn {

void VornKeychainStore::save(const std::string &, const std::string &, const std::string &)
{
    throw VornKeychainError("The keychain is not available yet.");
}
std::optional<std::string> VornKeychainStore::load(const std::string &, const std::string &) { return std::nullopt; }
void VornKeychainStore::remove(const std::string &, const std::string &) {}

} // namespace vorn
