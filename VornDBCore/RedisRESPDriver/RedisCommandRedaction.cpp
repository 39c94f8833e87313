#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"

#include "VornDBCore/Models/SecretNames.h"
#include "VornDBCore/Models/SecretShapes.h"
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandNames.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandWord.h"
#include "VornKit/Text/ASCIICase.h"

#include <algorithm>

namespace vorndb {
namespace {

bool is(const std::string &argument, std::string_view word)
{
    return isRedisCommandWord(argument, word);
}

// Quotes an argument so that the console would split it back the same way.
std::string quoted(const std::string &argument)
{
    const bool plain = !argument.empty() && RESPCodec::parseCommandLine(argument) == std::vector<std::string>{argument};
    if (plain) {
        return argument;
    }
    std::string out = "\"";
    for (const char c : argument) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

bool carriesSign(std::string_view argument);

// The arguments of the commands that take credentials, where they stand.
std::vector<std::size_t> credentialArguments(const std::vector<std::string> &arguments)
{
    std::vector<std::size_t> secrets;
    if (arguments.empty()) {
        return secrets;
    }
    const auto hide = [&](std::size_t index) {
        if (index < arguments.size() && (secrets.empty() || secrets.back() < index)) {
            secrets.push_back(index);
        }
    };
    const auto argumentIs = [&](std::size_t index, std::string_view word) {
        return index < arguments.size() && is(arguments[index], word);
    };
    const std::string &command = arguments[0];
    if (is(command, "AUTH")) {
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            hide(i);
        }
    } else if (is(command, "HELLO")) {
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            if (is(arguments[i], "AUTH")) {
                hide(i + 1);
                hide(i + 2);
                i += 2;
            }
        }
    } else if (is(command, "MIGRATE")) {
        // host port key db timeout, then options; KEYS ends them, and what follows it are keys.
        constexpr std::size_t firstOption = 6;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            if (i >= firstOption && is(arguments[i], "KEYS")) {
                break;
            }
            if (is(arguments[i], "AUTH")) {
                hide(i + 1);
                i += 1;
            } else if (is(arguments[i], "AUTH2")) {
                hide(i + 1);
                hide(i + 2);
                i += 2;
            }
        }
    } else if ((is(command, "CONFIG") && argumentIs(1, "SET")) ||
               (is(command, "SENTINEL") && argumentIs(1, "CONFIG") && argumentIs(2, "SET"))) {
        // Name and value pairs; a value is taken after its name wherever that stands, so that a line the
        // server refuses for an odd count keeps its secret hidden as well.
        for (std::size_t i = is(command, "CONFIG") ? 2 : 3; i < arguments.size(); ++i) {
            const std::string &name = arguments[i];
            if (is(name, "requirepass") || is(name, "masterauth") || is(name, "tls-key-file-pass") ||
                is(name, "tls-client-key-file-pass") || is(name, "sentinel-pass") || carriesSign(name)) {
                hide(i + 1);
                ++i;
            }
        }
    } else if (is(command, "SENTINEL") && argumentIs(1, "SET")) {
        // SENTINEL SET master option value [option value ...]
        for (std::size_t i = 3; i < arguments.size(); ++i) {
            if (is(arguments[i], "auth-pass")) {
                hide(i + 1);
                ++i;
            }
        }
    } else if (is(command, "EVAL") || is(command, "EVAL_RO") || is(command, "EVALSHA") || is(command, "EVALSHA_RO") ||
               is(command, "FCALL") || is(command, "FCALL_RO")) {
        // script|sha|function numkeys key ... arg ...: what a script does with its keys and arguments
        // cannot be told from the line (and for a stored script not even what it calls), so none of
        // them is kept, nor a script given whole: its literals are values of their own.
        if (is(command, "EVAL") || is(command, "EVAL_RO")) {
            hide(1);
        }
        for (std::size_t i = 3; i < arguments.size(); ++i) {
            hide(i);
        }
    } else if ((is(command, "SCRIPT") && argumentIs(1, "LOAD")) || (is(command, "FUNCTION") && argumentIs(1, "LOAD"))) {
        // The code is the last argument (FUNCTION LOAD [REPLACE] code), kept by none.
        if (arguments.size() > 2) {
            hide(arguments.size() - 1);
        }
    } else if (is(command, "HSET") || is(command, "HMSET") || is(command, "HSETNX")) {
        // key field value [field value ...]: the value of a field whose name means a secret.
        for (std::size_t i = 2; i + 1 < arguments.size(); i += 2) {
            if (SecretNames::meansSecret(arguments[i])) {
                hide(i + 1);
            }
        }
    } else if (is(command, "MSET") || is(command, "MSETNX")) {
        for (std::size_t i = 1; i + 1 < arguments.size(); i += 2) {
            if (SecretNames::meansSecret(arguments[i])) {
                hide(i + 1);
            }
        }
    } else if (is(command, "SET") || is(command, "SETNX") || is(command, "GETSET") || is(command, "APPEND") ||
               is(command, "SETEX") || is(command, "PSETEX") || is(command, "SETRANGE")) {
        // The value of a key whose name means a secret (user:1:password); SETEX, PSETEX and SETRANGE put a
        // number before it.
        const bool numberFirst = is(command, "SETEX") || is(command, "PSETEX") || is(command, "SETRANGE");
        if (arguments.size() > 1 && SecretNames::meansSecret(arguments[1])) {
            hide(numberFirst ? 3 : 2);
        }
    } else if (is(command, "ACL") && argumentIs(1, "SETUSER")) {
        // Every rule after the user name: a password typed without its ">" is a word the server refuses,
        // but the line still holds it, and so does a rule that only looks like a known one (+s3cret). A
        // name that starts as a rule does (a forgotten name makes the first rule the name) goes too.
        constexpr std::string_view signs = "><#!(";
        if (arguments.size() > 2 && !arguments[2].empty() &&
            signs.find(arguments[2].front()) != std::string_view::npos) {
            hide(2);
        }
        for (std::size_t i = 3; i < arguments.size(); ++i) {
            hide(i);
        }
    }
    return secrets;
}

// Whether an argument may stand as a name (a key, a field, an option) in the kept line: no control
// bytes, not too long, and no credential's shape.
bool keptAsName(const std::string &argument)
{
    constexpr std::size_t longestName = 256;
    return !argument.empty() && argument.size() <= longestName &&
           std::none_of(argument.begin(), argument.end(),
                        [](char c) { return static_cast<unsigned char>(c) < ' ' || c == 0x7f; }) &&
           !SecretShapes::holdsCredential(argument);
}

// A secret word in the argument, in one of the parts of a key name (app:SMTP_PASS:old) or in one of its words.
bool carriesSign(std::string_view argument)
{
    if (SecretNames::meansSecret(argument)) {
        return true;
    }
    for (std::size_t begin = 0; begin < argument.size();) {
        std::size_t end = argument.find_first_of(":/ \t", begin);
        if (end == std::string_view::npos) {
            end = argument.size();
        }
        if (end > begin && SecretNames::meansSecret(argument.substr(begin, end - begin))) {
            return true;
        }
        begin = end + 1;
    }
    return false;
}

// Whether the command is one of those whose credentials and scripts credentialArguments finds where they
// stand.
bool takesCredentials(const std::vector<std::string> &arguments)
{
    const std::string &command = arguments[0];
    const auto second = [&](std::string_view word) { return arguments.size() > 1 && is(arguments[1], word); };
    static constexpr std::string_view scripts[] = {"EVAL",  "EVAL_RO",  "EVALSHA", "EVALSHA_RO",
                                                   "FCALL", "FCALL_RO", "SCRIPT",  "FUNCTION"};
    return is(command, "AUTH") || is(command, "HELLO") || is(command, "MIGRATE") || is(command, "SENTINEL") ||
           (is(command, "CONFIG") && second("SET")) || (is(command, "ACL") && second("SETUSER")) ||
           std::any_of(std::begin(scripts), std::end(scripts),
                       [&](std::string_view word) { return is(command, word); });
}

// Where the names stand among the arguments of a known command: its subcommand or first key, the fields
// of HSET and XADD, the keys of MSET.
std::vector<bool> namePositions(const std::vector<std::string> &arguments)
{
    std::vector<bool> names(arguments.size(), false);
    const std::string &command = arguments[0];
    if (arguments.size() < 2 || !RedisCommandNames::isKnown(command)) {
        return names;
    }
    names[1] = RedisCommandNames::takesSubcommand(command) || RedisCommandNames::takesKeyFirst(command);
    // Commands that take nothing but keys, or a key and its fields.
    static constexpr std::string_view onlyNames[] = {"HGET", "HMGET",  "HDEL",   "HEXISTS", "HSTRLEN", "MGET",
                                                     "DEL",  "UNLINK", "EXISTS", "TOUCH",   "WATCH",   "TYPE"};
    if (std::any_of(std::begin(onlyNames), std::end(onlyNames),
                    [&](std::string_view word) { return is(command, word); })) {
        std::fill(names.begin() + 1, names.end(), true);
        return names;
    }
    // CONFIG GET takes nothing but the names of settings.
    if (is(command, "CONFIG") && is(arguments[1], "GET")) {
        std::fill(names.begin() + 1, names.end(), true);
        return names;
    }
    std::size_t firstPairName = 0;
    if (is(command, "HSET") || is(command, "HMSET") || is(command, "HSETNX")) {
        firstPairName = 2;
    } else if (is(command, "MSET") || is(command, "MSETNX")) {
        firstPairName = 1;
    } else if (is(command, "XADD")) {
        // XADD key [NOMKSTREAM] [MAXLEN|MINID [=|~] threshold [LIMIT count]] id field value ...
        std::size_t at = 2;
        if (at < arguments.size() && is(arguments[at], "NOMKSTREAM")) {
            ++at;
        }
        if (at < arguments.size() && (is(arguments[at], "MAXLEN") || is(arguments[at], "MINID"))) {
            ++at;
            if (at < arguments.size() && (arguments[at] == "=" || arguments[at] == "~")) {
                ++at;
            }
            ++at;
            if (at < arguments.size() && is(arguments[at], "LIMIT")) {
                at += 2;
            }
        }
        // The options and the id are no values either.
        std::fill(names.begin() + 1, names.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1, names.size())), true);
        firstPairName = at + 1;
    }
    for (std::size_t at = firstPairName; firstPairName > 0 && at < arguments.size(); at += 2) {
        names[at] = true;
    }
    return names;
}

// Any sign of a secret on the line (a secret word in a key, field or other argument, a value shaped like
// a credential, a command that cannot be read) and every argument but the names goes.
std::vector<std::size_t> signedArguments(const std::vector<std::string> &arguments)
{
    std::vector<std::size_t> secrets;
    if (takesCredentials(arguments)) {
        return secrets;
    }
    bool signed_ = !RedisCommandNames::isKnown(arguments[0]);
    for (std::size_t i = 1; !signed_ && i < arguments.size(); ++i) {
        signed_ = carriesSign(arguments[i]) || SecretShapes::holdsCredential(arguments[i]);
    }
    if (!signed_) {
        return secrets;
    }
    const std::vector<bool> names = namePositions(arguments);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!names[i] || !keptAsName(arguments[i])) {
            secrets.push_back(i);
        }
    }
    return secrets;
}

} // namespace

std::vector<std::size_t> RedisCommandRedaction::secretArguments(const std::vector<std::string> &arguments)
{
    if (arguments.empty()) {
        return {};
    }
    std::vector<std::size_t> secrets = credentialArguments(arguments);
    const std::vector<std::size_t> signed_ = signedArguments(arguments);
    secrets.insert(secrets.end(), signed_.begin(), signed_.end());
    std::sort(secrets.begin(), secrets.end());
    secrets.erase(std::unique(secrets.begin(), secrets.end()), secrets.end());
    return secrets;
}

std::vector<std::string> RedisCommandRedaction::maskedArguments(std::vector<std::string> arguments)
{
    for (const std::size_t index : secretArguments(arguments)) {
        arguments[index] = std::string(mask);
    }
    return arguments;
}

std::string RedisCommandRedaction::maskedCommandLine(std::string_view line)
{
    const auto arguments = RESPCodec::parseCommandLine(line);
    if (maskedArguments(arguments) == arguments) {
        return std::string(line);
    }
    return maskedCommand(arguments);
}

std::string RedisCommandRedaction::maskedCommand(const std::vector<std::string> &arguments)
{
    const auto masked = maskedArguments(arguments);
    std::string out;
    for (std::size_t i = 0; i < masked.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += quoted(masked[i]);
    }
    return out;
}

} // namespace vorndb
