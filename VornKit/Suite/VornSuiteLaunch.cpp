/*
 * Finds the command line in a desktop entry, splits it into arguments and runs it as a detached
 * process without a shell. Text passes through two layers in a fixed order: the general string
 * escapes are undone first, then the Exec quoting and field codes. activateOrStartSuiteApp sits on
 * top: it prefers a program that already owns its name on the session bus and starts the installed
 * entry only when none does.
 */
#include "VornKit/Suite/VornSuiteLaunch.h"

#include "VornKit/Suite/VornSuiteCatalog.h"
#include "VornKit/Suite/VornSuiteSessionBus.h"

#include <fstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn {

namespace {

// The string escapes of the entry format (\s \n \t \r \\), applied before the Exec quoting.
std::string unescapeValue(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        switch (next) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // Unknown escapes keep their backslash, since the Exec pass may still need it for pairs
        // such as \" or \$.
        default: out += '\\'; out += next;
        }
    }
    return out;
}

} // namespace

// Splits on spaces and tabs outside quotes. For app "a b" %U the result is app and a b: the quotes
// join the second word, and the third is only a field code and vanishes.
std::vector<std::string> desktopEntryExecArguments(std::string_view exec)
{
    std::vector<std::string> arguments;
    std::string current;
    // Kept apart from `current` so that "" still yields an empty argument.
    bool inWord = false;
    bool quoted = false;
    bool dropped = false; // the word was only a field code
    const auto finish = [&] {
        // A word such as --file=%f keeps its text --file= and only loses the code.
        if (inWord && !(dropped && current.empty())) {
            arguments.push_back(current);
        }
        current.clear();
        inWord = false;
        dropped = false;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        // Handled first, so blanks and percent signs inside quotes are plain text.
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                // Only these four characters lose their backslash inside quotes; before others it
                // stays.
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            finish();
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            const char code = exec[++i];
            if (code == '%') {
                current += '%';
            } else {
                dropped = true; // %f %F %u %U %i %c %k and the deprecated ones stand for nothing here
            }
        } else {
            current += c;
        }
    }
    // Ends the last word, which has no blank after it; an unclosed quote simply runs to the end.
    finish();
    return arguments;
}

// Uses the first well-formed Exec line of the main group. None when the file cannot be read, has
// no such line, or the line yields no arguments, so a returned list has at least the program name.
std::optional<std::vector<std::string>> desktopEntryArguments(const std::filesystem::path &entry)
{
    std::ifstream file(entry);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line.front() == '[') {
            // Other groups, such as those for extra actions, may have Exec lines of their own,
            // which must not be taken.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.rfind("Exec", 0) != 0) {
            continue;
        }
        const auto equals = line.find('=');
        // Only spaces may stand between the key and the equals sign: "Exec = app" passes, while a
        // longer key such as "ExecOther=app" is skipped.
        if (equals == std::string::npos || line.find_first_not_of(' ', 4) != equals) {
            continue;
        }
        auto arguments = desktopEntryExecArguments(unescapeValue(std::string_view(line).substr(equals + 1)));
        if (arguments.empty()) {
            return std::nullopt;
        }
        return arguments;
    }
    return std::nullopt;
}

// True means that exec succeeded, not that the program goes on running afterwards.
bool startDesktopEntryProgram(const std::filesystem::path &entry)
{
    const auto arguments = desktopEntryArguments(entry);
    if (!arguments) {
        return false;
    }
    // Everything the child needs is made before the fork: after it only exec and _exit run.
    std::vector<char *> argv;
    // The pointers refer to the strings in `arguments`, which must stay unchanged until the fork.
    argv.reserve(arguments->size() + 1);
    for (const auto &argument : *arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int status[2];
    // Close-on-exec makes a successful exec close the grandchild's write end, which is the success
    // signal the parent waits for.
    if (::pipe2(status, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(status[0]);
        ::close(status[1]);
        return false;
    }
    if (child == 0) {
        // A grandchild runs the program, so it is nobody's zombie when it ends.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execvp(argv[0], argv.data());
            const char failed = 1;
            (void)!::write(status[1], &failed, 1);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(status[1]);
    // The parent's own write end is closed by now; left open, it would keep the read below from
    // ever seeing the end of the pipe. Waiting reaps the short-lived child.
    int childStatus = 0;
    ::waitpid(child, &childStatus, 0);
    char failed = 0;
    // The pipe closes on a successful exec; a byte means exec failed.
    const bool execFailed = ::read(status[0], &failed, 1) == 1;
    ::close(status[0]);
    // Both steps must have worked: the child exits with 0 only if the second fork did, and the
    // pipe tells about exec.
    return WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0 && !execFailed;
}

bool isSuiteAppInstalled(VornSuiteApp app)
{
    return VornSuiteCatalog::installedDesktopEntry(app).has_value();
}

bool activateOrStartSuiteApp(VornSuiteApp app)
{
    const auto bus = VornSuiteSessionBus::shared();
    if (bus && bus->nameHasOwner(bundleIdentifier(app))) {
        // The answer of activate is final: if it is false, no second copy is started.
        return bus->activate(bundleIdentifier(app));
    }
    const auto entry = VornSuiteCatalog::installedDesktopEntry(app);
    // Without a bus, or with no owner of the name, the program is started from its entry; no
    // installed entry gives false.
    return entry && startDesktopEntryProgram(*entry);
}

} // namespace vorn
