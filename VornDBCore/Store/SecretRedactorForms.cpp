#include "VornDBCore/Store/SecretRedactorParts.h"

#include "VornDBCore/Models/SecretNames.h"
#include "VornDBCore/Models/SecretShapes.h"
#include "VornKit/Text/ASCIICase.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace vorndb::secrets {
namespace {

bool isKeyByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The last letters of a key, lower case, without "_", "-" and ".": only the end of a name decides, so
// a long one is cut and nothing is allocated.
class NormalizedKey {
public:
    explicit NormalizedKey(std::string_view key)
    {
        for (auto at = key.rbegin(); at != key.rend() && size_ < letters_.size(); ++at) {
            if (*at != '_' && *at != '-' && *at != '.') {
                letters_[letters_.size() - ++size_] = vorn::ascii::lower(*at);
            }
        }
    }

    std::string_view text() const { return {letters_.data() + letters_.size() - size_, size_}; }

private:
    std::array<char, 32> letters_{};
    std::size_t size_ = 0;
};

bool allDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Shell words, roughly: quotes are not paired, so '-p'"x"' stays one word with its quotes; a word is
// only looked at for how it starts and what it holds.
struct Word {
    std::string_view text;
    bool startsCommand = false;
};

std::vector<Word> shellWords(std::string_view command)
{
    constexpr std::string_view separators = ";|&()<>`\n\r";
    std::vector<Word> words;
    bool startsCommand = true;
    std::size_t pos = 0;
    while (pos < command.size()) {
        const char c = command[pos];
        if (separators.find(c) != std::string_view::npos) {
            startsCommand = true;
            ++pos;
            continue;
        }
        if (isBlank(c)) {
            ++pos;
            continue;
        }
        const std::size_t begin = pos;
        while (pos < command.size() && !isBlank(command[pos]) &&
               separators.find(command[pos]) == std::string_view::npos) {
            ++pos;
        }
        std::string_view text = command.substr(begin, pos - begin);
        while (!text.empty() && (text.front() == '\'' || text.front() == '"' || text.front() == '$')) {
            text.remove_prefix(1);
        }
        if (text.empty()) {
            continue;
        }
        words.push_back({text, startsCommand && text.find('=') == std::string_view::npos});
        // A variable set for the command comes before its name.
        startsCommand = startsCommand && text.find('=') != std::string_view::npos;
    }
    return words;
}

} // namespace

bool keyNamesSecret(std::string_view key)
{
    return SecretNames::meansSecret(key);
}

bool holdsSecretPair(std::string_view text)
{
    for (std::size_t equals = text.find('='); equals != std::string_view::npos; equals = text.find('=', equals + 1)) {
        // Comparisons and assignments of code (a == b, a <= b, a := b) set no pair.
        if (equals + 1 < text.size() && text[equals + 1] == '=') {
            ++equals;
            continue;
        }
        std::size_t end = equals;
        while (end > 0 && (isBlank(text[end - 1]) || text[end - 1] == '\n' || text[end - 1] == '\r')) {
            --end;
        }
        std::size_t begin = end;
        while (begin > 0 && isKeyByte(text[begin - 1])) {
            --begin;
        }
        if (begin < end && keyNamesSecret(text.substr(begin, end - begin))) {
            return true;
        }
        // A URI's key parameter (SQLite's file:x.db?key=...).
        if (begin > 0 && (text[begin - 1] == '?' || text[begin - 1] == '&') &&
            is(text.substr(begin, end - begin), "KEY")) {
            return true;
        }
    }
    return false;
}

// The option letters by which programs take a password or key as the next word or attached to the
// letter: redis-cli -a, zip -P, sqlcmd -P, openssl -k and -K, smbclient -U user%password, lftp -u
// user,password.
bool takesSecretByLetter(std::string_view tool, char letter, std::string_view value)
{
    const auto toolIs = [&](std::string_view name) { return NormalizedKey(tool).text() == name; };
    switch (letter) {
    case 'a': return toolIs("rediscli") || toolIs("keydbcli") || toolIs("valkeycli");
    case 'P':
        return toolIs("zip") || toolIs("unzip") || toolIs("zipcloak") || toolIs("funzip") || toolIs("sqlcmd") ||
               toolIs("bcp") || toolIs("osql") || toolIs("isql") || toolIs("sqlpackage");
    case 'k':
    case 'K': return toolIs("openssl");
    case 'U':
    case 'u':
        return value.find('%') != std::string_view::npos || // smbclient, rpcclient, smbget
               value.find(',') != std::string_view::npos;   // lftp
    default: return false;
    }
}

bool commandCarriesCredentials(std::string_view command)
{
    if (holdsSecretPair(command) || SecretShapes::holdsCredential(command)) {
        return true;
    }
    const std::vector<Word> words = shellWords(command);
    bool passwordTool = false; // sshpass: its -p takes the password as the next word
    std::string_view tool;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i].text;
        const std::string_view next = i + 1 < words.size() ? words[i + 1].text : std::string_view();
        if (words[i].startsCommand) {
            const std::size_t slash = word.rfind('/');
            tool = slash == std::string_view::npos ? word : word.substr(slash + 1);
            // sshpass and the document stores' tools take the password as -p's next word.
            const NormalizedKey normalized(tool);
            passwordTool =
                keyNamesSecret(tool) || normalized.text() == "sshpass" || normalized.text().starts_with("mongo");
        }
        // A header or a label with its value: "Authorization: Basic ...", "X-Api-Key:k". A URL's scheme
        // is followed by "//".
        if (const std::size_t colon = word.find(':'); colon != std::string_view::npos && colon > 0 &&
                                                      word.substr(colon + 1, 2) != "//" &&
                                                      keyNamesSecret(word.substr(0, colon))) {
            return true;
        }
        if (word.starts_with("--")) {
            const std::string_view option = word.substr(2);
            const std::size_t equals = option.find('=');
            const std::string_view name = option.substr(0, equals);
            const std::string_view value = equals == std::string_view::npos ? next : option.substr(equals + 1);
            if (keyNamesSecret(name) ||
                (NormalizedKey(name).text().ends_with("user") && value.find(':') != std::string_view::npos)) {
                return true;
            }
        } else if (word.size() >= 2 && word[0] == '-') {
            const char letter = word[1];
            const std::string_view attached = word.substr(2);
            // openssl -pass pass:x, -passin, -passout, -password; and the letters of the tools above.
            if ((word.size() > 2 && keyNamesSecret(word.substr(1))) ||
                takesSecretByLetter(tool, letter, attached.empty() ? next : attached)) {
                return true;
            }
            if (letter == 'p' && !attached.empty()) {
                return true; // mysql -pSECRET, -p'SECRET'
            }
            if ((letter == 'p' || letter == 'P') && attached.empty() && passwordTool && !next.empty() &&
                !allDigits(next)) {
                return true;
            }
            if ((letter == 'u' || letter == 'U') &&
                (attached.empty() ? next : attached).find(':') != std::string_view::npos) {
                return true; // curl -u user:password
            }
        }
    }
    return false;
}

namespace {

// Clients whose command lines pass credentials as options.
bool isClientProgram(std::string_view word)
{
    static constexpr std::string_view programs[] = {"mysql",       "mariadb",       "mysqldump",   "mariadb-dump",
                                                    "mysqladmin",  "mariadb-admin", "mysqlimport", "mysqlpump",
                                                    "mysqlsh",     "mysqlbinlog",   "mycli",       "psql",
                                                    "pg_dump",     "pg_dumpall",    "pg_restore",  "pg_basebackup",
                                                    "pgcli",       "sqlcmd",        "bcp",         "osql",
                                                    "isql",        "sqlplus",       "sqlldr",      "expdp",
                                                    "impdp",       "rman",          "mongo",       "mongosh",
                                                    "mongoexport", "mongoimport",   "mongodump",   "mongorestore",
                                                    "mongofiles",  "mongostat",     "mongotop",    "lftp",
                                                    "ftp",         "sftp",          "curl",        "wget",
                                                    "redis-cli",   "valkey-cli",    "keydb-cli",   "sshpass",
                                                    "smbclient",   "rpcclient",     "smbget",      "zip",
                                                    "unzip",       "openssl",       "gpg",         "clickhouse-client",
                                                    "cqlsh",       "influx",        "vsql",        "usql",
                                                    "snowsql",     "sqlpackage",    "db2",         "plink",
                                                    "pscp",        "psftp",         "isql-fb",     "mysqlcheck",
                                                    "mysqlshow",   "mariadb-dump"};
    const std::size_t slash = word.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? word : word.substr(slash + 1);
    return std::any_of(std::begin(programs), std::end(programs), [&](std::string_view p) { return name == p; });
}

bool endsWord(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\'' || c == '"' || c == '`';
}

} // namespace

bool holdsCommandOrConnectionCredentials(std::string_view text)
{
    // A client's name starting a command: the rest is read as its command line, which passes a
    // credential only with an option.
    if (text.find('-') == std::string_view::npos) {
        return false;
    }
    for (std::size_t at = 0; at < text.size();) {
        while (at < text.size() && !SQLScanner::isWordByte(text[at]) && text[at] != '/' && text[at] != '.') {
            ++at;
        }
        const std::size_t begin = at;
        while (at < text.size() && !endsWord(text[at]) &&
               std::string_view(";|&()<>`").find(text[at]) == std::string_view::npos) {
            ++at;
        }
        if (at > begin && isClientProgram(text.substr(begin, at - begin)) &&
            commandCarriesCredentials(text.substr(begin))) {
            return true;
        }
        at = std::max(at, begin + 1);
    }
    return false;
}

} // namespace vorndb::secrets
