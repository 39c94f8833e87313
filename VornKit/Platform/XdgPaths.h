#pragma once

#include <filesystem>
#include <optional>

namespace vorn {

// The folders the programs keep their files in. Environment values are read on every call,
// so tests can point them at temporary folders.
class XdgPaths {
public:
    static std::filesystem::path home();
    static std::filesystem::path dataHome();   // $XDG_DATA_HOME, else ~/.local/share
    static std::filesystem::path configHome(); // $XDG_CONFIG_HOME, else ~/.config
    static std::filesystem::path cacheHome();  // $XDG_CACHE_HOME, else ~/.cache

    // The suite folder ("HalvanOn") under the data home: the Linux place of Application Support.
    static std::filesystem::path suiteDataDirectory();
    static std::filesystem::path suiteConfigDirectory();
    static std::filesystem::path suiteCacheDirectory();

    // The running program's file, and its resource folder <prefix>/share/vorndb when present.
    static std::optional<std::filesystem::path> executablePath();
    static std::optional<std::filesystem::path> resourceDirectory();
};

} // namespace vorn
