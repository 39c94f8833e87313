#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// The values of a PKCE code exchange with the S256 method, as unpadded base64url text.
struct VornPKCECrypto {
    // `byteCount` bytes from the kernel's random source: 32 give a 43-character verifier, 16 a
    // 22-character state. Throws std::system_error when the source fails: a guessable verifier or
    // state would defeat the exchange, so there is no weaker fallback.
    static std::string randomBase64URL(std::size_t byteCount);
    // The SHA-256 of the text's bytes: the challenge of a verifier (43 characters).
    static std::string sha256Base64URL(std::string_view text);
    static std::string base64URL(std::string_view bytes);
};

} // namespace vorn
