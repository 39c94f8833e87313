#include "VornKit/Platform/LzfseDecoder.h"

namespace vorn {

std::string LzfseDecoder::decode(std::string_view)
{
    throw LzfseError("LZFSE decoding is not available yet");
}

} // namespace vorn
