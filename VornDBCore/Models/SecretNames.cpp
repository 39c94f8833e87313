#include "VornDBCore/Models/SecretNames.h"

#include "VornKit/Text/ASCIICase.h"

#include <array>

namespace vorndb {

bool SecretNames::meansSecret(std::string_view name)
{
    // Only the end of a name decides, so a long one is cut and nothing is allocated.
    std::array<char, 32> letters{};
    std::size_t size = 0;
    for (auto at = name.rbegin(); at != name.rend() && size < letters.size(); ++at) {
        const char c = *at;
        if (c != '_' && c != '-' && c != '.' && c != ':' && c != ' ' && c != '\t') {
            letters[letters.size() - ++size] = vorn::ascii::lower(c);
        }
    }
    const std::string_view normalized(letters.data() + letters.size() - size, size);
    static constexpr std::string_view endings[] = {
        "password",  "passwd",        "pwd",       "passphrase", "secret",     "token",
        "apikey",    "privatekey",    "secretkey", "accesskey",  "accountkey", "signingkey",
        "masterkey", "encryptionkey", "hmackey",   "credential", "credentials"};
    for (const std::string_view ending : endings) {
        if (normalized.ends_with(ending)) {
            return true;
        }
    }
    return normalized.find("secret") != std::string_view::npos;
}

} // namespace vorndb
