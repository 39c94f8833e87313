#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vorn {

// The words that mark a secret, one list for every path that hides them: SQL names and literals, Redis
// keys and fields, options and variables of command lines, labels in the log and in server messages.
// A name is read as its parts: runs of letters and digits split at every other byte and where a lower
// case letter meets an upper case one ("SMTP_PASS", "dbPass", "private-key.pem"); case and separators
// are not told apart.
class SecretWords {
public:
    SecretWords() = delete;

    enum class Match {
        anywhere, // inside a part or across parts: password_confirmation, clientSecret, api-key
        end,      // a whole part, or the end of the name: smtp_pass, requirepass, masterauth
        part,     // a whole part only: sig, cookie
    };

    struct Word {
        // Lower case; "_" marks where a name may put a separator (api_key is apikey, api-key, ApiKey).
        std::string_view spelled;
        Match match;
    };

    static std::span<const Word> all();

    // Whether a name (a column, alias, key, hash or stream field, JSON member, setting, option, header,
    // variable or function name) holds a secret word.
    static bool inName(std::string_view name);

    // Whether a free text (a literal, a comment, a message, a command line) holds a secret word in one of
    // its names: its runs of letters, digits, "_", "-" and ".".
    static bool inText(std::string_view text);

    // The words as a case-insensitive ICU regular expression group for a label in free text, a word of the
    // end or part kind not preceded by a letter or digit unless it may end a longer name.
    static std::string pattern();
};

} // namespace vorn
