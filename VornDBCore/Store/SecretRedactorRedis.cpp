#include "VornDBCore/Store/SecretRedactor.h"

#include "VornDBCore/Store/SecretRedactorParts.h"

#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RESPValue.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandWord.h"
#include "VornKit/Text/Utf8.h"

#include <algorithm>
#include <vector>

namespace vorndb {
namespace {

using secrets::Span;

// The line as the console splits it, and the spans of its secrets in that text. A line that is not
// valid UTF-8 is kept repaired, as the console read it.
struct RedisSecrets {
    std::string line;
    std::vector<RESPCodec::LineArgument> arguments;
    std::vector<std::size_t> secretIndices;
};

// The codes the server starts its own errors with.
constexpr std::string_view errorCodes[] = {
    "ERR",      "WRONGTYPE", "NOSCRIPT",   "BUSY",       "NOAUTH",     "WRONGPASS", "NOPERM",     "EXECABORT",
    "LOADING",  "MISCONF",   "MASTERDOWN", "NOREPLICAS", "OOM",        "READONLY",  "BUSYKEY",    "CROSSSLOT",
    "TRYAGAIN", "NOGROUP",   "UNBLOCKED",  "NOTBUSY",    "UNKILLABLE", "NOPROTO",   "CLUSTERDOWN"};

constexpr std::string_view scriptCommands[] = {"EVAL", "EVAL_RO", "EVALSHA", "EVALSHA_RO", "FCALL", "FCALL_RO"};

RedisSecrets findRedisSecrets(std::string_view commandLine)
{
    RedisSecrets found;
    found.line = vorn::utf8::isValid(commandLine) ? std::string(commandLine) : vorn::utf8::repaired(commandLine);
    found.arguments = RESPCodec::parseCommandLineArguments(found.line);
    std::vector<std::string> values;
    values.reserve(found.arguments.size());
    for (const auto &argument : found.arguments) {
        values.push_back(argument.value);
    }
    found.secretIndices = RedisCommandRedaction::secretArguments(values);
    return found;
}

} // namespace

std::string SecretRedactor::redactRedisCommand(std::string_view commandLine)
{
    const RedisSecrets found = findRedisSecrets(commandLine);
    if (found.secretIndices.empty()) {
        return found.line;
    }
    std::vector<Span> spans;
    if (isRedisCommandWord(found.arguments.front().value, "AUTH")) {
        // Every argument of AUTH is a credential: one marker for all of them.
        spans.push_back(
            {found.arguments[found.secretIndices.front()].begin, found.arguments[found.secretIndices.back()].end});
    } else {
        // Each secret its own marker: one marker for a user name and a password would be read as the
        // user name when the kept history is saved again, and the next word taken.
        for (const std::size_t index : found.secretIndices) {
            spans.push_back({found.arguments[index].begin, found.arguments[index].end});
        }
    }
    return secrets::replaced(found.line, spans);
}

std::string SecretRedactor::redactRedisMessage(std::string_view message, std::string_view commandLine)
{
    const RedisSecrets found = findRedisSecrets(commandLine);
    std::vector<std::string> arguments;
    arguments.reserve(found.arguments.size());
    for (const auto &argument : found.arguments) {
        arguments.push_back(argument.value);
    }
    return redactRedisMessage(message, arguments);
}

std::string SecretRedactor::redactRedisMessage(std::string_view message, const std::vector<std::string> &arguments)
{
    if (message.empty()) {
        return std::string(message);
    }
    // A script's error is the script's own text (redis.error_reply, error()): its code is kept.
    const bool script = !arguments.empty() &&
                        std::any_of(std::begin(scriptCommands), std::end(scriptCommands),
                                    [&](std::string_view word) { return isRedisCommandWord(arguments.front(), word); });
    if (script || message.find("user_script") != std::string_view::npos ||
        message.find("user_function") != std::string_view::npos) {
        // The first word is a code only where the server's own: a script's reply chooses its first word too.
        const std::string_view word = message.substr(0, message.find_first_of(" \n"));
        return std::any_of(std::begin(errorCodes), std::end(errorCodes),
                           [&](std::string_view code) { return word == code; })
                   ? std::string(word)
                   : std::string(marker);
    }
    std::vector<std::string_view> sources;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        sources.push_back(arguments[i]);
    }
    return secrets::keptMessage(message, sources);
}

RESPValue SecretRedactor::redactRedisReply(const RESPValue &reply, const std::vector<std::string> &command,
                                           const std::vector<std::vector<std::string>> &queued)
{
    // EXEC answers with one reply per queued command, in order: each is read against its own command.
    const bool exec = !command.empty() && isRedisCommandWord(command.front(), "EXEC");
    const auto masked = [](const auto &self, const RESPValue &value, const std::vector<std::string> &drawnBy,
                           const std::vector<std::vector<std::string>> *perElement) -> RESPValue {
        switch (value.kind()) {
        case RESPValue::Kind::error:
            return RESPValue::error(redactRedisMessage(std::get<RESPValue::Error>(value.storage()).text, drawnBy));
        case RESPValue::Kind::array: {
            RESPValue::Array elements = *value.arrayValue();
            for (std::size_t i = 0; i < elements.size(); ++i) {
                const bool own = perElement != nullptr && i < perElement->size();
                // An element of EXEC's reply past the commands known to be queued is read as a script's.
                const std::vector<std::string> unknown{"EVAL"};
                elements[i] = self(self, elements[i],
                                   own ? (*perElement)[i] : (perElement != nullptr ? unknown : drawnBy), nullptr);
            }
            return RESPValue::array(std::move(elements));
        }
        case RESPValue::Kind::map: {
            RESPValue::Map entries = std::get<RESPValue::Map>(value.storage());
            for (RESPMapEntry &entry : entries) {
                entry.key = self(self, entry.key, drawnBy, nullptr);
                entry.value = self(self, entry.value, drawnBy, nullptr);
            }
            return RESPValue::map(std::move(entries));
        }
        default: return value;
        }
    };
    return masked(masked, reply, command, exec ? &queued : nullptr);
}

} // namespace vorndb
