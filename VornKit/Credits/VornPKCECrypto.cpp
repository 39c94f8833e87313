/*
 * Makes the text values of a PKCE exchange. The random and the SHA-256 path each fill a buffer
 * with raw bytes and pass it through the same encoder, so both yield only letters, digits, hyphens
 * and underscores.
 */
#include "VornKit/Credits/VornPKCECrypto.h"

#include "VornKit/Foundation/SecureRandom.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vorn {

std::string VornPKCECrypto::base64URL(std::string_view bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    // The exact length without padding, rounded up: 32 bytes give (128 + 2) / 3 = 43 characters.
    text.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    // Going through unsigned char keeps a byte such as 0xFF from being sign-extended over its
    // neighbours in the group.
    auto at = [&](std::size_t index) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    // One byte left over gives two characters and two give three, with zeros for the missing low
    // bits; no rest adds nothing.
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t group = at(i) << 16;
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
    } else if (rest == 2) {
        const std::uint32_t group = at(i) << 16 | at(i + 1) << 8;
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
    }
    return text;
}

std::string VornPKCECrypto::randomBase64URL(std::size_t byteCount)
{
    std::vector<std::uint8_t> bytes(byteCount);
    fillSecureRandom(bytes);
    return base64URL(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

std::string VornPKCECrypto::sha256Base64URL(std::string_view text)
{
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("SHA-256 failed");
    }
    return base64URL(std::string_view(reinterpret_cast<const char *>(digest.data()), digest.size()));
}

} // namespace vorn
