#pragma once

#include <string_view>

namespace vorndb {

// Whether the name a value is bound to (a column, a setting, an option, a hash field or a key) means
// the value is a secret: password, passwd, pwd, passphrase, secret, token, api_key, private_key and the
// like, as the end of a longer name too (app.api_token, user:1:password, "Client Secret"). Case and the
// separators "_", "-", ".", ":" and blanks are not told apart.
class SecretNames {
public:
    SecretNames() = delete;

    static bool meansSecret(std::string_view name);
};

} // namespace vorndb
