#pragma once

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace vorn {

// A bookmark could not be made: the location is missing or cannot be looked at.
class VornBookmarkError : public std::runtime_error {
public:
    VornBookmarkError(std::filesystem::path path, std::error_code cause);

    const std::filesystem::path &path() const { return path_; }
    const std::error_code &cause() const { return cause_; }

private:
    std::filesystem::path path_;
    std::error_code cause_;
};

} // namespace vorn
