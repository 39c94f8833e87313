#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"

#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandWord.h"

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
    const auto masked = maskedArguments(arguments);
    if (masked == arguments) {
        return std::string(line);
    }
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
