#pragma once

#include <string>
#include <vector>

namespace vorndb {

// One SCAN step: the cursor to continue from ("0" when the scan is complete) and the keys it gave.
struct RedisScanPage {
    std::string nextCursor{};
    std::vector<std::string> keys{};
    bool operator==(const RedisScanPage &) const = default;
};

} // namespace vorndb
