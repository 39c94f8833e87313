#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"

#include "VornDBCore/Models/SecretNames.h"
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandWord.h"
#include "VornKit/Text/ASCIICase.h"

#include <span>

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

// Whether a script may call a command that takes a secret. Read as a hostile script would be written:
// it names such a command or option, or it may build a command's name at run time.
bool scriptMayCallSecretCommand(std::string_view script)
{
    const std::string lower = vorn::ascii::lowercased(script);
    const auto has = [&](std::string_view needle) { return lower.find(needle) != std::string::npos; };
    // The words of those commands and their options, and what builds or hides a word at run time.
    static constexpr std::string_view named[] = {"auth", "pass", "acl", "setuser", "hello", "migrate", "sentinel"};
    static constexpr std::string_view built[] = {"..",     "\\",     "char",   "reverse", "upper",  "lower",
                                                 "format", "sub(",   "rep(",   "load",    "_g[",    "_g.",
                                                 "fenv",   "rawget", "concat", "decode",  "unpack", "select("};
    for (const auto &words : {std::span<const std::string_view>(named), std::span<const std::string_view>(built)}) {
        for (const std::string_view word : words) {
            if (has(word)) {
                return true;
            }
        }
    }
    // Every call names its command in a string of its own: redis.call('GET', ...), not
    // redis.call(ARGV[1], ...), nor the call function kept under another name.
    const auto blank = [&](std::size_t at) {
        return at < lower.size() && (lower[at] == ' ' || lower[at] == '\t' || lower[at] == '\n' || lower[at] == '\r');
    };
    for (std::size_t at = lower.find("call"); at != std::string::npos; at = lower.find("call", at + 1)) {
        std::size_t pos = at + 4;
        while (blank(pos)) {
            ++pos;
        }
        if (pos >= lower.size() || lower[pos] != '(') {
            return true;
        }
        ++pos;
        while (blank(pos)) {
            ++pos;
        }
        if (pos >= lower.size() || (lower[pos] != '\'' && lower[pos] != '"')) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::size_t> RedisCommandRedaction::secretArguments(const std::vector<std::string> &arguments)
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
                is(name, "tls-client-key-file-pass") || is(name, "sentinel-pass")) {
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
        // them is kept. A script given whole is kept unless it may call a command that takes a secret.
        if ((is(command, "EVAL") || is(command, "EVAL_RO")) && arguments.size() > 1 &&
            scriptMayCallSecretCommand(arguments[1])) {
            hide(1);
        }
        for (std::size_t i = 3; i < arguments.size(); ++i) {
            hide(i);
        }
    } else if ((is(command, "SCRIPT") && argumentIs(1, "LOAD")) || (is(command, "FUNCTION") && argumentIs(1, "LOAD"))) {
        // The code is the last argument (FUNCTION LOAD [REPLACE] code).
        if (arguments.size() > 2 && scriptMayCallSecretCommand(arguments.back())) {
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
        // >password and <password add and remove one, #hash and !hash the same by its SHA-256. The user
        // name is read as a rule too (a forgotten name makes the first rule the name), and a selector in
        // parentheses that holds such a sign is hidden whole.
        constexpr std::string_view signs = "><#!";
        for (std::size_t i = 2; i < arguments.size(); ++i) {
            const std::string_view rule = arguments[i];
            if ((!rule.empty() && signs.find(rule.front()) != std::string_view::npos) ||
                (rule.starts_with('(') && rule.find_first_of(signs) != std::string_view::npos)) {
                hide(i);
            }
        }
    }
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
