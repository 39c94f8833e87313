#include "VornDBCore/Store/SecretRedactor.h"

#include "VornDBCore/Store/SecretRedactorParts.h"

#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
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
    if (message.empty()) {
        return std::string(message);
    }
    // A script's error is the script's own text (redis.error_reply, error()): its code is kept.
    const bool script = !found.arguments.empty() &&
                        std::any_of(std::begin(scriptCommands), std::end(scriptCommands), [&](std::string_view word) {
                            return isRedisCommandWord(found.arguments.front().value, word);
                        });
    if (script || message.find("user_script") != std::string_view::npos ||
        message.find("user_function") != std::string_view::npos) {
        const std::string_view line = message.substr(0, message.find_first_of(" \n"));
        return std::string(line);
    }
    std::vector<std::string_view> sources;
    for (std::size_t i = 1; i < found.arguments.size(); ++i) {
        sources.push_back(found.arguments[i].value);
    }
    return secrets::keptMessage(message, sources);
}

} // namespace vorndb
