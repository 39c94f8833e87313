#include "VornKit/Foundation/VornBinaryLocator.h"

#include "VornKit/Platform/IOProbe.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

constexpr std::string_view kSystemFolders[] = {"/usr/local/bin", "/usr/bin", "/bin"};

bool isExecutableFile(const std::filesystem::path &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Appends like a path component: an absolute name does not replace the folder.
std::filesystem::path inFolder(const std::filesystem::path &folder, std::string_view name)
{
    return folder / std::filesystem::path(name).relative_path();
}

std::vector<std::filesystem::path> pathFolders()
{
    std::vector<std::filesystem::path> folders;
    const char *value = std::getenv("PATH");
    if (value == nullptr) {
        return folders;
    }
    std::string_view rest(value);
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // A relative entry (an empty one means the current folder) would make the answer depend on
        // wherever the program happens to run.
        if (entry.starts_with('/')) {
            folders.emplace_back(entry);
        }
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    return folders;
}

} // namespace

std::optional<std::filesystem::path>
VornBinaryLocator::locate(std::string_view name, const std::optional<std::filesystem::path> &resourceDirectory,
                          const std::vector<std::filesystem::path> &extraSearchDirectories)
{
    // Up to a dozen folders, any of them on a slow mount.
    IOProbe::report(IOProbe::Kind::fileScan, name);
    std::vector<std::filesystem::path> candidates;
    if (resourceDirectory) {
        candidates.push_back(inFolder(*resourceDirectory / "bin", name));
        candidates.push_back(inFolder(*resourceDirectory, name));
    }
    for (const auto &folder : extraSearchDirectories) {
        candidates.push_back(inFolder(folder, name));
    }
    for (std::string_view folder : kSystemFolders) {
        candidates.push_back(inFolder(folder, name));
    }
    for (const auto &folder : pathFolders()) {
        candidates.push_back(inFolder(folder, name));
    }
    for (const auto &candidate : candidates) {
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace vorn
