#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorndb::cli {

class BufferedOutput;

// The `vorndb` program: lists saved connections, lists the schema objects of an SQLite file and runs
// SQL against one, printing text or one line of JSON.
class VornDBCLI {
public:
    static constexpr std::string_view usageText = "VornDB CLI (vorndb) \u2014 Headless SQLite & Saved Connections CLI\n"
                                                  "\n"
                                                  "USAGE:\n"
                                                  "  vorndb connections [--json]\n"
                                                  "  vorndb tables <sqlite-path> [--json]\n"
                                                  "  vorndb query <sqlite-path> <sql> [--read-only] [--json]\n"
                                                  "  vorndb --version\n";

    // Runs one command line (the arguments after the program name) and gives the exit status.
    // Results go to `outFd`, error lines in text mode to `errFd`.
    static int run(std::vector<std::string> arguments, int outFd = 1, int errFd = 2);

    // "vorndb v<version> (<build>)": the version line without its suffix.
    static std::string resolveVersionString();

private:
    // Prints the failure (an error object on standard output in JSON mode, "Error: ..." on standard
    // error otherwise) and gives the status to exit with.
    static int emitError(const std::string &message, bool jsonMode, int exitCode, BufferedOutput &out, int errFd);
};

} // namespace vorndb::cli
