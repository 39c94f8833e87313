#include "VornKit/Platform/LzfseDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Any byte string decodes or throws LzfseError; nothing else may happen.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        vorn::LzfseDecoder::decode({reinterpret_cast<const char *>(data), size});
    } catch (const vorn::LzfseError &) {
    }
    return 0;
}
