#include "FuzzSupport.h"

#include "VornDBCore/Models/DBURLCommand.h"
#include "VornDBCore/Models/URLComponents.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// "~" in a path expands to the home folder: the scratch one, never the user's.
const bool isolated = !vorn::fuzz::scratchFolder().empty();

} // namespace

// Any text gives a command or nothing; parsing never fails loudly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view url(reinterpret_cast<const char *>(data), size);
    vorndb::URLComponents::parse(url);
    vorndb::DBURLCommand::parse(url);
    return isolated ? 0 : 1;
}
