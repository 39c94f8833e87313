/*
 * Keeps a desktop entry in the user's autostart directory, which makes the session start this
 * program at login. Enabling writes the entry with the path of the current executable, disabling
 * deletes it, and the query reads it back line by line. Both directions use the same file path,
 * derived from the program's name, so a changed name would leave an earlier entry behind
 * unnoticed.
 */
#include "VornKit/Desktop/VornLaunchAtLogin.h"

#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Platform/IOProbe.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/Platform/XdgPaths.h"
#include "VornKit/Text/UnicodeText.h"

#include <fstream>

namespace vorn {
namespace {

// Desktop entry string values escape the backslash and control characters.
std::string escapedValue(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// One Exec argument: quoted, with the characters that are special inside quotes escaped, and a
// percent sign doubled so it is not read as a field code. String escaping applies on top.
std::string execArgument(const std::string &argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%') {
            quoted += '%';
        }
    }
    quoted += '"';
    // The order matters, as a reader undoes the string escaping first and the quoting second. The
    // path /a$b%c is quoted as "/a\$b%%c" and ends up in the file as "/a\\$b%%c".
    return escapedValue(quoted);
}

} // namespace

std::filesystem::path VornLaunchAtLogin::entryFile()
{
    return XdgPaths::configHome() / "autostart" / (ProgramInfo::name() + ".desktop");
}

std::string VornLaunchAtLogin::entryText(const std::string &programName, const std::filesystem::path &executable)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           escapedValue(programName) + "\nExec=" + execArgument(executable.string()) +
           "\nX-GNOME-Autostart-enabled=true\n";
}

bool VornLaunchAtLogin::isEnabled()
{
    IOProbe::report(IOProbe::Kind::fileScan, "autostart entry");
    std::ifstream in(entryFile());
    // A file that cannot be opened counts as switched off, whatever the reason.
    if (!in) {
        return false;
    }
    std::string line;
    // Keys count only inside the [Desktop Entry] group; another group may use the same names for
    // its own purposes.
    bool inMainGroup = false;
    bool sawMainGroup = false;
    while (std::getline(in, line)) {
        const std::string_view text = UnicodeText::trimmed(line);
        if (text.starts_with('[')) {
            inMainGroup = text == "[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        const auto equals = text.find('=');
        if (!inMainGroup || equals == std::string_view::npos) {
            continue;
        }
        // A commented-out line such as #Hidden=true gives the key #Hidden, which matches neither
        // name below.
        const std::string_view key = UnicodeText::trimmed(text.substr(0, equals));
        const std::string_view value = UnicodeText::trimmed(text.substr(equals + 1));
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return false;
        }
    }
    // An empty file, or one without the main group, is not an entry that could start anything.
    return sawMainGroup;
}

bool VornLaunchAtLogin::setEnabled(bool enabled)
{
    const std::filesystem::path file = entryFile();
    try {
        if (!enabled) {
            // No entry is the state asked for, so a missing one is success.
            IOProbe::report(IOProbe::Kind::fileWrite, file.native());
            std::filesystem::remove(file);
            return true;
        }
        const auto executable = XdgPaths::executablePath();
        // Without a path there is nothing to put in the Exec line, so any existing entry is left
        // as it was.
        if (!executable) {
            return false;
        }
        // The autostart directory need not exist yet. A failure here or in the write is thrown and
        // becomes false below.
        AtomicFile::createDirectories(file.parent_path());
        AtomicFile::write(file, entryText(ProgramInfo::name(), *executable), 0644);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace vorn
