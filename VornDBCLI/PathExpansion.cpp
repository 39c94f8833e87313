/*
 * Replaces a leading tilde with a home folder and hands the path back as it came when no folder is
 * found. The characters between the tilde and the first slash choose the lookup: none means the
 * current user, through the environment and then the password database, while a name goes to the
 * password database alone. The lookups report failure as nullopt.
 */
#include "VornDBCLI/PathExpansion.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vorndb::cli {
namespace {

std::optional<std::string> homeOf(const passwd *entry)
{
    if (entry == nullptr || entry->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(entry->pw_dir);
}

std::optional<std::string> currentUserHome()
{
    if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home);
    }
    return homeOf(::getpwuid(::getuid()));
}

std::optional<std::string> userHome(const std::string &user)
{
    // The reentrant form: the buffer size the system suggests, grown when it is too small.
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    for (;;) {
        passwd entry{};
        passwd *found = nullptr;
        const int error = ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit, so the size doubles, from 4096 to 8192 and on. At 1
        // MiB the growth stops and a further ERANGE ends as nullopt.
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An unknown user is not an error: the call gives 0 and leaves found null, which homeOf()
        // turns into nullopt. The folder's text lies in buffer, so it is copied before that goes.
        return error == 0 ? homeOf(found) : std::nullopt;
    }
}

} // namespace

std::string expandTilde(const std::string &path)
{
    if (!path.starts_with('~')) {
        return path;
    }
    const std::size_t slash = path.find('/');
    // In "~bob/x" the slash is at 4, so 3 characters from 1 give "bob"; in "~/x" the length is 0.
    const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const auto home = user.empty() ? currentUserHome() : userHome(user);
    if (!home) {
        return path;
    }
    std::string expanded = *home;
    if (slash != std::string::npos) {
        // "~/x" with home "/" gives "/x", not "//x".
        while (expanded.size() > 1 && expanded.back() == '/') {
            expanded.pop_back();
        }
        if (expanded == "/") {
            expanded.clear();
        }
        expanded += path.substr(slash);
    }
    return expanded;
}

} // namespace vorndb::cli
