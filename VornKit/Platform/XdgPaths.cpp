/*
 * Works out the user's data, config and cache folders from the environment, with fallbacks under
 * the home folder, and finds the program's resources from where its executable lies. The suite
 * folders are only composed as paths here, neither created nor checked.
 */
#include "VornKit/Platform/XdgPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace vorn {
namespace {

constexpr std::string_view kSuiteFolder = "HalvanOn";

// The base-directory rules ignore relative values.
std::optional<std::filesystem::path> absoluteEnv(const char *name)
{
    // An empty value fails the slash test too, so it counts as unset.
    const char *value = std::getenv(name);
    if (value == nullptr || *value != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

} // namespace

std::filesystem::path XdgPaths::home()
{
    if (auto fromEnv = absoluteEnv("HOME")) {
        return *fromEnv;
    }
    // The entry is in storage the C library reuses, so its folder is copied into a path before
    // returning.
    if (const passwd *entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

std::filesystem::path XdgPaths::dataHome()
{
    return absoluteEnv("XDG_DATA_HOME").value_or(home() / ".local" / "share");
}

std::filesystem::path XdgPaths::configHome()
{
    return absoluteEnv("XDG_CONFIG_HOME").value_or(home() / ".config");
}

std::filesystem::path XdgPaths::cacheHome()
{
    return absoluteEnv("XDG_CACHE_HOME").value_or(home() / ".cache");
}

std::filesystem::path XdgPaths::suiteDataDirectory() { return dataHome() / kSuiteFolder; }
std::filesystem::path XdgPaths::suiteConfigDirectory() { return configHome() / kSuiteFolder; }
std::filesystem::path XdgPaths::suiteCacheDirectory() { return cacheHome() / kSuiteFolder; }

std::optional<std::filesystem::path> XdgPaths::executablePath()
{
    std::error_code error;
    // With the error code, a failed read gives nullopt instead of an exception.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return path;
}

std::optional<std::filesystem::path> XdgPaths::resourceDirectory()
{
    auto exe = executablePath();
    if (!exe) {
        return std::nullopt;
    }
    std::error_code error;
    // Two steps up from the file: /usr/bin/tool gives /usr/share/vorndb.
    auto candidate = exe->parent_path().parent_path() / "share" / "vorndb";
    // A candidate that cannot be examined counts as absent, without throwing.
    if (std::filesystem::is_directory(candidate, error)) {
        return candidate;
    }
    return std::nullopt;
}

} // namespace vorn
