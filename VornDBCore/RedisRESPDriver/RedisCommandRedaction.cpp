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

std::vector<std::string> RedisCommandRedaction::maskedArguments(std::vector<std::string> arguments)
{
    if (arguments.empty()) {
        return arguments;
    }
    const std::string &command = arguments[0];
    const auto hide = [&](std::size_t index) {
        if (index < arguments.size()) {
            arguments[index] = std::string(mask);
        }
    };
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
    } else if (is(command, "CONFIG") && arguments.size() > 1 && is(arguments[1], "SET")) {
        // CONFIG SET takes name and value pairs.
        for (std::size_t i = 2; i + 1 < arguments.size(); i += 2) {
            if (is(arguments[i], "requirepass")) {
                hide(i + 1);
            }
        }
    } else if (is(command, "ACL") && arguments.size() > 1 && is(arguments[1], "SETUSER")) {
        for (std::size_t i = 3; i < arguments.size(); ++i) {
            if (!arguments[i].empty() && (arguments[i][0] == '>' || arguments[i][0] == '<')) {
                hide(i);
            }
        }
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
