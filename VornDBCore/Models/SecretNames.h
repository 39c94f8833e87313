#pragma once

#include <string_view>

namespace vorndb {

// Whether the name a value is bound to (a column, alias, setting, option, JSON member, hash or stream
// field, a key or a function) means the value is a secret: it holds a word of the kit's one list
// (vorn::SecretWords), as a part of a longer name too (password_confirmation, app.api_token,
// user:1:password, "Client Secret", SMTP_PASS). Case and separators are not told apart.
class SecretNames {
public:
    SecretNames() = delete;

    static bool meansSecret(std::string_view name);

    // Whether a short text read as one name names a secret ("API Key"); a single word is read as text.
    static bool phraseNamesSecret(std::string_view text);

    // Whether a free text (a literal, a comment, a Redis argument) names a secret in one of its words.
    static bool mentionsSecret(std::string_view text);
};

} // namespace vorndb
