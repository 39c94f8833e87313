/*
 * Draws random bytes from the kernel and shapes them into UUIDs, with the text form built on the
 * byte form.
 */
#include "VornKit/Foundation/SecureRandom.h"

#include <cerrno>
#include <sys/random.h>
#include <system_error>

namespace vorn {

void fillSecureRandom(std::span<std::uint8_t> bytes)
{
    // The kernel's source, not a library's: the command-line program needs nothing else of one.
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            // A signal came before any byte was delivered, so the same request is repeated.
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "The system's secure random source failed");
        }
        // getrandom may deliver fewer bytes than asked; the loop requests the remainder.
        filled += static_cast<std::size_t>(got);
    }
}

UUIDBytes randomUUIDBytes()
{
    UUIDBytes bytes{};
    fillSecureRandom(bytes);
    markRandomUUID(bytes);
    return bytes;
}

std::string randomUUIDText()
{
    return uuidText(randomUUIDBytes());
}

} // namespace vorn
