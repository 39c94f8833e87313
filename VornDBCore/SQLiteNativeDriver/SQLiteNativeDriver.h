#pragma once

#include <filesystem>

namespace vorndb {

class SQLiteNativeDriver {
public:
    SQLiteNativeDriver() = delete;

    // Replaces whatever is at `path` with a new empty database in WAL mode, creating missing folders.
    // File-system failures throw std::filesystem::filesystem_error, SQLite failures DatabaseDriverError.
    static void createEmptyDatabase(const std::filesystem::path &path);
};

} // namespace vorndb
