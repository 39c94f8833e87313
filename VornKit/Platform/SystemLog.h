#pragma once

#include <string_view>

namespace vorn {

// The second sink of every log entry: syslog(3), which journald collects.
class SystemLog {
public:
    enum class Level { debug, info, warn, error };
    static void write(Level level, std::string_view category, std::string_view message);
};

} // namespace vorn
