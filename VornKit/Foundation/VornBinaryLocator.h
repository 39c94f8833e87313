#pragma once

#include "VornKit/Platform/XdgPaths.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn {

// Finds an executable by name. The first executable regular file wins, in this order:
// the resource folder's "bin" and the folder itself, each extra folder, /usr/local/bin, /usr/bin, /bin,
// then each absolute entry of PATH. So an executable shipped with the program shadows installed ones.
class VornBinaryLocator {
public:
    static std::optional<std::filesystem::path>
    locate(std::string_view name,
           const std::optional<std::filesystem::path> &resourceDirectory = XdgPaths::resourceDirectory(),
           const std::vector<std::filesystem::path> &extraSearchDirectories = {});
};

} // namespace vorn
