#include "VornKit/Foundation/URLOpener.h"

#include "VornKit/Foundation/VornChildReaper.h"
#include "VornKit/Foundation/VornProcessRunner.h"
#include "VornKit/Platform/HttpURL.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace vorn {
namespace {

std::optional<std::filesystem::path> inPath(std::string_view name)
{
    const char *path = std::getenv("PATH");
    if (path == nullptr) {
        return std::nullopt;
    }
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') {
            continue; // a relative entry would depend on the working folder
        }
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

bool URLOpener::isOpenable(std::string_view url)
{
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return false;
        }
    }
    const auto parsed = HttpURL::parse(url);
    // A placeholder host reaches nobody: a browser opened on it only shows an error page.
    return parsed && !parsed->isPlaceholder() && (parsed->scheme == "https" || parsed->isLoopback());
}

bool URLOpener::openInBrowser(const std::string &url)
{
    if (!isOpenable(url)) {
        return false;
    }
    const auto executable = inPath("xdg-open");
    if (!executable) {
        return false;
    }
    // xdg-open may stay until the browser is up, or as long as the browser it started: nobody waits
    // for it, it is only reaped.
    try {
        VornChildReaper::reap(VornProcessRunner::launch(*executable, {url}));
    } catch (const std::system_error &) {
        return false; // the caller shows the address as well
    }
    return true;
}

} // namespace vorn
