/*
 * Splits the program's arguments once into a command word and what follows it, then picks operands
 * out of that split. The operand methods read only `rest`, so the command word is never among
 * them.
 */
#include "VornDBCLI/CommandLine.h"

#include "VornKit/Text/UnicodeText.h"

#include <algorithm>

namespace vorndb::cli {

CommandLine CommandLine::parse(std::vector<std::string> arguments)
{
    CommandLine line;
    line.json = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
    if (!arguments.empty()) {
        line.commandWord = vorn::UnicodeText::lowercased(arguments.front());
        line.rest.assign(arguments.begin() + 1, arguments.end());
        line.readOnly = std::find(line.rest.begin(), line.rest.end(), "--read-only") != line.rest.end();
    }
    // Moved last, because the searches and copies above still read the parameter.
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
    // Options ahead of the path are dropped whatever they are: `--x db -1 --json` gives `db` and
    // `-1`.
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
