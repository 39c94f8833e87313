// Where the database clients are looked for, and what to install when one is missing.
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/Models/DatabaseEngineDescription.h"

#include "VornKit/Foundation/VornBinaryLocator.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace vorndb {
namespace {

// The folder of every PostgreSQL version the system packages installed side by side.
constexpr std::string_view kPostgreSQLVersionsRoot = "/usr/lib/postgresql";

// "15" or "9.6" as comparable numbers; anything else is not a version folder.
std::optional<std::vector<int>> versionNumbers(std::string_view name)
{
    std::vector<int> numbers;
    while (!name.empty()) {
        int value = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
        // A part that starts with no digit, or a number too large for an int, sets error, and the
        // whole name is refused.
        if (error != std::errc() || end == name.data()) {
            return std::nullopt;
        }
        numbers.push_back(value);
        name.remove_prefix(static_cast<std::size_t>(end - name.data()));
        if (!name.empty()) {
            // Only a dot with something after it may follow a number: "9.6" goes on to give {9,
            // 6}, while "15beta" and "15." are refused.
            if (name.front() != '.' || name.size() == 1) {
                return std::nullopt;
            }
            name.remove_prefix(1);
        }
    }
    // True only for an empty name, since each pass of the loop adds a number or returns.
    if (numbers.empty()) {
        return std::nullopt;
    }
    return numbers;
}

// Engines served in process have a command-line client of their own too, which discovery looks for.
std::vector<std::string_view> executableNames(DatabaseEngine engine)
{
    if (const ClientProgram *program = ClientProgram::forEngine(engine)) {
        return program->executableNames();
    }
    const auto names = describe(engine).ownClientNames;
    return {names.begin(), names.end()};
}

} // namespace

std::vector<std::filesystem::path> CLIProcessDatabaseDriver::resolvedSearchDirectories()
{
    std::vector<std::pair<std::vector<int>, std::filesystem::path>> versions;
    std::error_code error;
    // A missing root sets error and the loop never starts, so the result is empty; a failure part
    // way ends the walk but keeps the folders found so far.
    for (std::filesystem::directory_iterator it(kPostgreSQLVersionsRoot, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        auto numbers = versionNumbers(name);
        // Kept apart from error, which the loop condition tests: a version without a readable bin
        // folder is skipped and the walk goes on.
        std::error_code existsError;
        if (numbers && std::filesystem::is_directory(it->path() / "bin", existsError)) {
            versions.emplace_back(std::move(*numbers), it->path() / "bin");
        }
    }
    // Newest first, compared number by number: {15} comes before {9, 6}, where as text "9.6" would
    // come before "15".
    std::sort(versions.begin(), versions.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<std::filesystem::path> folders;
    folders.reserve(versions.size());
    for (auto &entry : versions) {
        folders.push_back(std::move(entry.second));
    }
    return folders;
}

// The order of executableNames decides: a later name is tried only when the earlier ones were not
// found. The versioned PostgreSQL folders are passed along whatever the engine.
std::optional<std::filesystem::path> CLIProcessDatabaseDriver::locateBinary(DatabaseEngine engine)
{
    const auto folders = resolvedSearchDirectories();
    const auto resources = vorn::XdgPaths::resourceDirectory();
    for (std::string_view name : executableNames(engine)) {
        if (auto found = vorn::VornBinaryLocator::locate(name, resources, folders)) {
            return found;
        }
    }
    return std::nullopt;
}

// An engine without a client program gives a null pointer here, and its description's text is
// returned instead.
std::string CLIProcessDatabaseDriver::installHint(DatabaseEngine engine)
{
    if (const ClientProgram *program = ClientProgram::forEngine(engine)) {
        return program->installHint();
    }
    return std::string(describe(engine).builtInDriver);
}

} // namespace vorndb
