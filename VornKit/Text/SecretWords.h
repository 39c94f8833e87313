#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vorn {

// The words that mark a secret, one list for every path that hides them: SQL names and literals, Redis
// keys and fields, options and variables of command lines, labels in the log and in server messages.
// They mean password, passphrase, passcode, PIN, secret, token, key, seed, salt, session and credential,
// in English and the other languages columns are commonly named in, with their short forms.
// A name is read as its parts: runs of letters and digits split at every other byte and where a lower
// case letter meets an upper case one ("SMTP_PASS", "dbPass", "private-key.pem"); case, separators and
// the marks on Latin letters are not told apart ("ŞİFRE" is "sifre", "Schlüssel" is "schlussel").
class SecretWords {
public:
    SecretWords() = delete;

    enum class Match {
        anywhere, // inside a part or across parts: password_confirmation, clientSecret, api-key
        end,      // a whole part, or the end of the name: pwd, masterauth
        parts,    // whole parts only, one or several in a row: smtp_pass, totp_seed, file_key, SessionId
        last,     // whole parts that end the name: user_session, but not session_count
    };

    struct Word {
        // Lower case; "_" marks where a name may put a separator (api_key is apikey, api-key, ApiKey).
        std::string_view spelled;
        Match match;
        // Whether the word alone, in running text, marks a secret; short and common ones ("pin", "salt",
        // "session", "clave") do so only inside a name of several parts.
        bool inProse = true;
    };

    static std::span<const Word> all();

    // Whether a name (a column, alias, key, hash or stream field, JSON member, setting, option, header,
    // variable or function name) holds a secret word.
    static bool inName(std::string_view name);

    // Whether a short text read as one name names a secret ("API Key", "Client Secret"); a single word
    // is read as running text.
    static bool inPhrase(std::string_view text);

    // Whether a free text (a literal, a comment, a message, a command line) holds a secret word in one of
    // its names: its runs of letters, digits, "_", "-", "." and non-ASCII characters.
    static bool inText(std::string_view text);

    // Whether a byte may be part of a name in free text.
    static bool isNameByte(char c);
};

} // namespace vorn
