#pragma once

#include "VornDBCore/RedisRESPDriver/RESPValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

struct RESPDecodedValue {
    RESPValue value;
    std::size_t bytesConsumed = 0;
    bool operator==(const RESPDecodedValue &) const = default;
};

// The wire format: requests out as arrays of bulk strings, replies in all RESP2 and RESP3 forms.
class RESPCodec {
public:
    RESPCodec() = delete;

    static constexpr std::string_view crlf = "\r\n";

    // Lengths count UTF-8 bytes; arguments go out unchanged, CR, LF and NUL included.
    static std::string encodeCommand(const std::vector<std::string> &arguments);
    static std::string encodeBinaryCommand(const std::vector<std::string> &arguments);

    // The first complete reply in `bytes`, or nullopt when it has not all arrived. Bytes after it are
    // left for the next call. Throws DatabaseDriverError (protocolError) on malformed input.
    static std::optional<RESPDecodedValue> decodeNext(std::string_view bytes);

    // Splits a console line into arguments, shell-like: single quotes keep everything, double quotes
    // understand \n, \r, \t and backslash escapes; touching pieces form one argument. Never fails.
    static std::vector<std::string> parseCommandLine(std::string_view line);

    // An argument of a console line and the bytes of the line it was read from, quotes included.
    struct LineArgument {
        std::string value;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    // The same split with where each argument stands. A line that is not valid UTF-8 is split as
    // parseCommandLine splits it, repaired first: the spans then count in utf8::repaired(line).
    static std::vector<LineArgument> parseCommandLineArguments(std::string_view line);
};

} // namespace vorndb
