#pragma once

#include "VornKit/Suite/VornSuiteCommandEnvelope.h"
#include "VornKit/Suite/VornSuiteCommandResult.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

// Runs headless suite commands through the target program's own command-line executable.
// The runs block the calling thread until the child ends or the time-out or `stop` (a quit) stops it;
// call them off the GUI thread.
class VornSuiteCLIBridge {
public:
    // The command line for a command, or none when the kind has none or a value it needs is missing or
    // unsafe to pass (a positional value starting with "-" would be read as an option).
    static std::optional<VornSuiteCLIInvocation> invocation(const VornSuiteCommandEnvelope &envelope);

    // "on", "off" or "toggle" for a trimmed payload.
    static std::string normalizeToggleAction(const std::optional<std::string> &payload);
    // A database path and a statement from a JSON object, "<absolute path> :: <sql>", or the target name
    // as the path and the whole payload as the statement.
    static std::optional<std::pair<std::string, std::string>>
    parsePathAndSQL(const std::optional<std::string> &payload, const std::optional<std::string> &targetName);

    // None when the command has no command line or the executable is not found.
    static std::optional<VornSuiteCommandResult>
    runCLI(const VornSuiteCommandEnvelope &envelope, const std::vector<std::filesystem::path> &extraSearchDirectories,
           double timeoutSeconds, std::stop_token stop = {});
    // Always a result; exit code 127 without an executable.
    static VornSuiteCommandResult runRawCLI(VornSuiteApp app, const std::vector<std::string> &arguments,
                                            const std::vector<std::filesystem::path> &extraSearchDirectories,
                                            double timeoutSeconds);

    // One line for the user from what a program printed; not translated.
    static std::string extractSummary(std::string_view stdoutText, std::string_view stderrText,
                                      std::string_view binaryName, std::int32_t exitCode);

private:
    static VornSuiteCommandResult runExecutable(const std::filesystem::path &executable,
                                                const std::vector<std::string> &arguments, double timeoutSeconds,
                                                std::stop_token stop = {});
};

} // namespace vorn
