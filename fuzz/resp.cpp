// libFuzzer target over the RESP decoder and the console's command-line splitter.
// The first input byte picks the piece size for the incremental decoder, which must agree with
// decoding the whole input at once.

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RESPDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace vorndb;

namespace {

// Replies decoded before an error stay in the list beside the failed flag, so two runs can be
// compared up to the point where they stopped.
struct Outcome {
    std::vector<RESPValue> replies;
    bool failed = false;
};

Outcome decodeWhole(std::string_view input)
{
    Outcome outcome;
    try {
        while (auto decoded = RESPCodec::decodeNext(input)) {
            // Zero consumed bytes would repeat this loop forever, and a count past the end would
            // make remove_prefix undefined.
            if (decoded->bytesConsumed == 0 || decoded->bytesConsumed > input.size()) {
                std::abort();
            }
            (void)decoded->value.prettyFormatted(1);
            (void)decoded->value.stringValue();
            (void)decoded->value.intValue();
            outcome.replies.push_back(std::move(decoded->value));
            input.remove_prefix(decoded->bytesConsumed);
        }
    } catch (const DatabaseDriverError &) {
        outcome.failed = true;
    }
    return outcome;
}

// Feeds one decoder a growing buffer. When no value comes back, the bytes stay buffered and the
// next piece is appended; substr shortens the last piece, so 10 bytes by 4 arrive as 4, 4 and 2.
Outcome decodeInPieces(std::string_view input, std::size_t piece)
{
    Outcome outcome;
    RESPDecoder decoder;
    std::string buffer;
    try {
        for (std::size_t at = 0; at < input.size(); at += piece) {
            buffer.append(input.substr(at, piece));
            while (!buffer.empty()) {
                auto value = decoder.decode(buffer);
                if (!value) {
                    break;
                }
                // One piece can complete several replies, so only the finished one is dropped
                // before decoding again.
                buffer.erase(0, decoder.consumed());
                outcome.replies.push_back(std::move(*value));
            }
        }
    } catch (const DatabaseDriverError &) {
        outcome.failed = true;
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // Ranges from 1 to 16, never 0, which would stall the piece loop; a first byte of 65 gives 2.
    const std::size_t piece = 1 + data[0] % 16;
    const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);

    const Outcome whole = decodeWhole(input);
    const Outcome pieces = decodeInPieces(input, piece);
    if (whole.failed != pieces.failed || !(whole.replies == pieces.replies)) {
        std::abort();
    }

    for (const std::string &argument : RESPCodec::parseCommandLine(input)) {
        // The limit holds for each argument alone: 10 input bytes allow 33.
        if (argument.size() > input.size() * 3 + 3) {
            std::abort();
        }
    }
    return 0;
}
