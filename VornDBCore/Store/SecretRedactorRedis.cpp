#include "VornDBCore/Store/SecretRedactor.h"

#include "VornDBCore/Store/SecretRedactorParts.h"

#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandWord.h"
#include "VornKit/Text/Utf8.h"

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
    if (found.secretIndices.empty() || message.empty()) {
        return std::string(message);
    }
    // The server names the argument it refused between quotes (ACL SETUSER's "modifier '#...'"): for a
    // command that carries a secret, every quoted run of its message goes, and each repeat of a secret.
    std::vector<Span> spans;
    for (std::size_t pos = 0; pos < message.size();) {
        const std::size_t open = message.find_first_of("'\"", pos);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = message.find(message[open], open + 1);
        const std::size_t end = close == std::string_view::npos ? message.size() : close + 1;
        spans.push_back({open, end});
        pos = end;
    }
    for (const std::size_t index : found.secretIndices) {
        const std::string &secret = found.arguments[index].value;
        if (secret.empty()) { // an empty password ('') repeats nowhere
            continue;
        }
        for (const std::string_view repeat : {std::string_view(secret), std::string_view(secret).substr(1)}) {
            constexpr std::size_t shortest = 4; // shorter ones are left to the quotes: they would mask words
            if (repeat.size() < shortest || SecretRedactor::marker.find(repeat) != std::string_view::npos) {
                continue;
            }
            for (std::size_t at = message.find(repeat); at != std::string_view::npos;
                 at = message.find(repeat, at + 1)) {
                spans.push_back({at, at + repeat.size()});
            }
        }
    }
    return secrets::replaced(message, spans);
}

} // namespace vorndb
