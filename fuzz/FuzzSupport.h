#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vorn::fuzz {

// A private folder that is also the fuzz program's home and XDG folders, so a target that reads or
// writes files never reaches the user's. Removed when the program exits normally.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorndb-fuzz.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        root_ = pattern;
        for (const char *sub : {"home", "data", "config", "cache"}) {
            std::filesystem::create_directories(root_ / sub);
        }
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path &path() const { return root_; }

private:
    std::filesystem::path root_;
};

// Made on first use.
inline const std::filesystem::path &scratchFolder()
{
    static const ScratchFolder folder;
    return folder.path();
}

} // namespace vorn::fuzz
