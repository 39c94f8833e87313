/*
 * Turns a leading tilde into a home folder and back. Both directions strip the home folder's
 * trailing slashes first, so that joining and comparing work on one form. Other users are looked
 * up in the password database.
 */
#include "VornDBCore/Models/PathTilde.h"

#include "VornKit/Platform/XdgPaths.h"

#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vorndb {
namespace {

std::string homeWithoutTrailingSlash(std::string home)
{
    // A lone "/" stays, or a home at the root would become an empty string.
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return home;
}

std::optional<std::string> homeOfUser(const std::string &name)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *result = nullptr;
    // An unknown user yields 0 with a null result, so both are checked. pw_dir points into
    // `buffer`, hence the copy returned below.
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(result->pw_dir);
}

} // namespace

std::string expandingTildeInPath(std::string_view path)
{
    if (path.empty() || path.front() != '~') {
        return std::string(path);
    }
    const std::size_t slash = path.find('/');
    // For "~ann/docs" the slash is at 4, so the user is "ann" and the rest "/docs".
    const std::string user(path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    const std::optional<std::string> home =
        user.empty() ? std::optional(vorn::XdgPaths::home().string()) : homeOfUser(user);
    if (!home) {
        return std::string(path);
    }
    const std::string base = homeWithoutTrailingSlash(*home);
    // With the home "/", "~/etc" becomes "/etc" and not "//etc".
    return base == "/" && !rest.empty() ? std::string(rest) : base + std::string(rest);
}

std::string abbreviatingWithTildeInPath(std::string_view path)
{
    const std::string home = homeWithoutTrailingSlash(vorn::XdgPaths::home().string());
    if (home.empty() || home == "/" || path.substr(0, home.size()) != home) {
        return std::string(path);
    }
    const std::string_view rest = path.substr(home.size());
    if (rest.empty() || rest.front() == '/') {
        return "~" + std::string(rest);
    }
    return std::string(path); // "/home/annex" is not inside "/home/ann"
}

} // namespace vorndb
