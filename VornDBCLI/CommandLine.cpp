#include "VornDBCLI/CommandLine.h"

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vorndb::cli {

std::string lowercased(const std::string &text)
{
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return lower;
    }
    std::string lower;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lower);
    return lower;
}

CommandLine CommandLine::parse(std::vector<std::string> arguments)
{
    CommandLine line;
    line.json = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
    if (!arguments.empty()) {
        line.commandWord = lowercased(arguments.front());
        line.rest.assign(arguments.begin() + 1, arguments.end());
        line.readOnly = std::find(line.rest.begin(), line.rest.end(), "--read-only") != line.rest.end();
    }
    line.arguments = std::move(arguments);
    return line;
}

std::vector<std::string> CommandLine::positionals() const
{
    std::vector<std::string> found;
    std::copy_if(rest.begin(), rest.end(), std::back_inserter(found),
                 [](const std::string &argument) { return !argument.starts_with('-'); });
    return found;
}

std::vector<std::string> CommandLine::queryOperands() const
{
    const auto path =
        std::find_if(rest.begin(), rest.end(), [](const std::string &argument) { return !argument.starts_with('-'); });
    if (path == rest.end()) {
        return {};
    }
    std::vector<std::string> found{*path};
    std::copy_if(path + 1, rest.end(), std::back_inserter(found),
                 [](const std::string &argument) { return argument != "--json" && argument != "--read-only"; });
    return found;
}

} // namespace vorndb::cli
