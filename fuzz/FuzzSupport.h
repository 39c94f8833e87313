#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vorn::fuzz {

// A private folder that is also the fuzz program's home and XDG folders, so a target that reads or
// writes files never reaches the user's. Removed when the program exits normally.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (baseFolder() / "vorndb-fuzz.XXXXXX").string();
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
    // Memory-backed when the system has such a folder and TMPDIR names none: targets that write files
    // for every input would otherwise wait on the disk.
    static std::filesystem::path baseFolder()
    {
        std::error_code error;
        if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", error) &&
            ::access("/dev/shm", W_OK | X_OK) == 0) {
            return "/dev/shm";
        }
        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path root_;
};

// Made on first use.
inline const std::filesystem::path &scratchFolder()
{
    static const ScratchFolder folder;
    return folder.path();
}

} // namespace vorn::fuzz
