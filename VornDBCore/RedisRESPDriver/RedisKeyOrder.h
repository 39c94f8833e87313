#pragma once

#include <string>
#include <vector>

namespace vorndb {

// The key list's order: the current locale's collation with case ignored; keys that compare equal
// keep their order.
class RedisKeyOrder {
public:
    RedisKeyOrder() = delete;
    static void sortIgnoringCase(std::vector<std::string> &keys);
};

} // namespace vorndb
