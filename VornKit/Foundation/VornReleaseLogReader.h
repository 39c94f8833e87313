#pragma once

#include "VornKit/Foundation/VornReleaseLogRecord.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn {

// Reads release logs: one JSON record per line, oldest first in the file, returned newest first.
// Nothing is reported: unreadable files and undecodable lines only shrink the result.
class VornReleaseLogReader {
public:
    // Keeps only the records whose app, in lower case, equals the given name in lower case.
    static std::vector<VornReleaseLogRecord> load(const std::filesystem::path &file,
                                                  std::optional<std::string_view> forApp = std::nullopt);

    // The "release-log.jsonl" that ships in the program's resource folder (or the folder given).
    static std::vector<VornReleaseLogRecord>
    loadBundled(std::optional<std::string_view> forApp = std::nullopt,
                std::optional<std::filesystem::path> resourceDirectory = std::nullopt);
};

} // namespace vorn
