#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading shared by the ".env" and SSH configuration readers.
namespace vorndb::configuration_text {

// The non-empty lines of `text`, split at every line break: LF, CR, CR LF, VT, FF, NEL, LS and PS.
std::vector<std::string_view> nonEmptyLines(std::string_view text);

std::string_view trimmingSpacesAndTabs(std::string_view text);

// The bytes of a regular file (following links); nothing when it is not one or cannot be read.
std::optional<std::string> readRegularFile(const std::filesystem::path &file);
// The same, and nothing either when the bytes are not UTF-8.
std::optional<std::string> readUTF8File(const std::filesystem::path &file);

} // namespace vorndb::configuration_text
