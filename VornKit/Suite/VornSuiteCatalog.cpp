/*
 * Finds, by looking again on each call, where a suite program is installed, whether it runs and
 * which executable serves its command line. The desktop entry lookup is the base of the rest:
 * launching an idle program needs the entry it returns, and the executable search takes a folder
 * from the program path written in that entry. The running check asks the session bus first and
 * scans the process folder when the bus gives no owner. Since no answer is kept, two calls in a
 * row can differ when a program starts, exits or is installed between them.
 */
#include "VornKit/Suite/VornSuiteCatalog.h"

#include "VornKit/Platform/IOProbe.h"

#include "VornKit/Foundation/VornBinaryLocator.h"
#include "VornKit/Platform/XdgPaths.h"
#include "VornKit/Text/ASCIICase.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace vorn {

namespace fs = std::filesystem;

namespace {

// The regular-file test is needed because folders usually carry the execute bit too. It follows
// links, so a link to a binary counts, and the error_code form makes a missing path plain false
// instead of an exception.
bool isExecutableFile(const fs::path &path)
{
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<fs::path> dataDirectories()
{
    std::vector<fs::path> folders{XdgPaths::dataHome()};
    const char *value = std::getenv("XDG_DATA_DIRS");
    // A variable that is set but empty counts as unset and gets the default list.
    const std::string list = value && *value ? value : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // With "/a:/b" the first round ends at 2 and the second at the length 5, which puts start at 6
    // and ends the loop. An empty piece, as after a trailing colon, gives an empty path that the
    // absolute test drops.
    while (start <= list.size()) {
        const auto end = std::min(list.find(':', start), list.size());
        const fs::path folder = list.substr(start, end - start);
        if (folder.is_absolute()) { // a relative entry is meaningless here and is skipped, as the XDG rules say
            folders.push_back(folder);
        }
        start = end + 1;
    }
    return folders;
}

// The first word of an Exec value, with simple double quotes removed; field codes never come first.
std::string firstWord(std::string_view value)
{
    std::string word;
    bool quoted = false;
    // For `"/opt/My App/run" %U` the blank inside the quotes is kept and the one after them ends
    // the word, giving /opt/My App/run.
    for (std::size_t index = 0; index < value.size(); ++index) {
        const char c = value[index];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && quoted && index + 1 < value.size()) {
            word.push_back(value[++index]);
        } else if ((c == ' ' || c == '\t') && !quoted) {
            // Blanks before the word are skipped; a blank ends it once something has been
            // collected.
            if (!word.empty()) {
                break;
            }
        } else {
            word.push_back(c);
        }
    }
    return word;
}

// A process on the same session bus as this one, when this one has a session bus: programs of another
// login (or another test's private bus) are not ours to hand commands to.
bool inThisSession(const fs::path &process)
{
    const char *own = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (own == nullptr || *own == '\0') {
        return true;
    }
    std::ifstream file(process / "environ", std::ios::binary);
    // The environ file holds NUL-separated entries, so whole entries are compared and a longer
    // address that merely starts the same does not match. When the file can't be read no entry is
    // seen and the process is not counted.
    const std::string wanted = std::string("DBUS_SESSION_BUS_ADDRESS=") + own;
    std::string entry;
    while (std::getline(file, entry, '\0')) {
        if (entry == wanted) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<fs::path> VornSuiteCatalog::installedDesktopEntry(VornSuiteApp app)
{
    IOProbe::report(IOProbe::Kind::fileScan, "installed entries");
    const auto name = bundleIdentifier(app) + ".desktop";
    for (const auto &folder : dataDirectories()) {
        const auto entry = folder / "applications" / name;
        std::error_code error;
        if (fs::is_regular_file(entry, error)) {
            return entry;
        }
    }
    return std::nullopt;
}

bool VornSuiteCatalog::hasProcessNamed(std::string_view name, const fs::path &procRoot)
{
    IOProbe::report(IOProbe::Kind::fileScan, procRoot.native());
    const auto wanted = ascii::lowercased(name);
    std::error_code error;
    // The error_code forms keep a failed listing from throwing; the scan then ends and the answer
    // is false.
    for (fs::directory_iterator it(procRoot, error), end; !error && it != end; it.increment(error)) {
        const auto pid = it->path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); })) {
            continue;
        }
        // The process may exit between the listing and this open, in which case the stream fails
        // and the entry is skipped. Linux cuts comm to 15 characters, so a name has to fit in that
        // to match.
        std::ifstream file(it->path() / "comm");
        std::string comm;
        if (file && std::getline(file, comm) && ascii::lowercased(comm) == wanted && inThisSession(it->path())) {
            return true;
        }
    }
    return false;
}

bool VornSuiteCatalog::isRunning(VornSuiteApp app, const fs::path &procRoot)
{
    if (const auto bus = VornSuiteSessionBus::shared(); bus && bus->nameHasOwner(bundleIdentifier(app))) {
        return true;
    }
    return hasProcessNamed(rawValue(app), procRoot);
}

bool VornSuiteCatalog::launch(VornSuiteApp app)
{
    const auto bus = VornSuiteSessionBus::shared();
    if (bus && bus->nameHasOwner(bundleIdentifier(app))) {
        return bus->activate(bundleIdentifier(app));
    }
    // Reached when no instance owns the name. Without a bus or an installed entry nothing is
    // requested and the result is false.
    const auto entry = installedDesktopEntry(app);
    return bus && entry && bus->launchDesktopEntry(*entry, true);
}

std::optional<fs::path> VornSuiteCatalog::desktopEntryProgram(const fs::path &entry)
{
    std::ifstream file(entry);
    std::string line;
    bool inMainGroup = false;
    std::optional<std::string> tryExec;
    std::optional<std::string> exec;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line.front() == '[') {
            // Other groups, such as those for desktop actions, may have their own Exec keys;
            // leaving the main group stops those from being taken.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        auto key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ') {
            key.pop_back();
        }
        auto value = line.substr(equals + 1);
        // A value of blanks alone becomes empty, since erasing up to "not found" removes the whole
        // text.
        value.erase(0, value.find_first_not_of(' '));
        if (key == "TryExec" && !tryExec) {
            tryExec = value;
        } else if (key == "Exec" && !exec) {
            exec = firstWord(value);
        }
    }
    // A TryExec that is a bare name falls through to Exec: "tool" with Exec "/opt/x/tool %U" gives
    // /opt/x/tool. Whether the file exists is left to the caller.
    for (const auto &candidate : {tryExec, exec}) {
        if (candidate && fs::path(*candidate).is_absolute()) {
            return fs::path(*candidate);
        }
    }
    return std::nullopt;
}

std::optional<fs::path> VornSuiteCatalog::cliExecutable(VornSuiteApp app,
                                                        const std::vector<fs::path> &extraSearchDirectories)
{
    IOProbe::report(IOProbe::Kind::fileScan, "command lines");
    const auto names = cliBinaryNames(app);
    auto search = [&](const std::vector<fs::path> &folders) -> std::optional<fs::path> {
        for (const auto &folder : folders) {
            for (const auto &name : names) {
                if (auto candidate = folder / name; isExecutableFile(candidate)) {
                    return candidate;
                }
            }
        }
        return std::nullopt;
    };
    // Caller-given folders come first, so they override an installed copy.
    if (auto found = search(extraSearchDirectories)) {
        return found;
    }
    std::vector<fs::path> installed;
    if (const auto entry = installedDesktopEntry(app)) {
        if (const auto program = desktopEntryProgram(*entry)) {
            // The folder is taken, not the program itself, because the command-line binary may
            // have another name beside it.
            installed.push_back(program->parent_path());
        }
    }
    installed.push_back(fs::path("/opt/halvanon") / std::string(rawValue(app)) / "bin");
    if (auto found = search(installed)) {
        return found;
    }
    if (auto found = search({XdgPaths::home() / ".local" / "bin"})) {
        return found;
    }
    for (const auto &name : names) {
        if (auto found = VornBinaryLocator::locate(name)) {
            return found;
        }
    }
    return std::nullopt;
}

} // namespace vorn
