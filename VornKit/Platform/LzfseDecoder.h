#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn {

class LzfseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes a whole LZFSE stream (raw, LZVN and FSE blocks). Corrupt or truncated input throws
// LzfseError; it never reads outside the input or writes past what it allocated.
class LzfseDecoder {
public:
    static std::string decode(std::string_view compressed);
};

} // namespace vorn
