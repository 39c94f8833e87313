/*
 * Runs one command line from parsing to exit status. The command word selects a handler, which
 * fills a buffered output; failures come back as exceptions and are turned here into an error
 * message and a status. Since that output is also where JSON errors are written, a failed
 * command's leftovers are cleared before its error is added. The last flush comes after all of
 * this and can still change the status.
 */
#include "VornDBCLI/VornDBCLI.h"

#include "VornDBCLI/BufferedOutput.h"
#include "VornDBCLI/CLIFailure.h"
#include "VornDBCLI/CommandLine.h"
#include "VornDBCLI/ConnectionsCommand.h"
#include "VornDBCLI/JsonWriter.h"
#include "VornDBCLI/QueryCommand.h"
#include "VornDBCLI/TablesCommand.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Foundation/VornAppVersion.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace vorndb::cli {
namespace {

bool isOneOf(const std::string &word, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

void writeAll(int fd, std::string_view text)
{
    // A write may take only part of the text, so what was taken is cut from the front and the rest
    // is tried again. A call interrupted by a signal is simply repeated.
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return; // nowhere left to report it
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void dispatch(const CommandLine &line, BufferedOutput &out)
{
    // Needs a command word; run() checks for one before it calls.
    const std::string &word = *line.commandWord;
    ConnectionStore store; // the studio's store at its default folder; creating it touches no file
    if (isOneOf(word, {"-h", "--help", "help"})) {
        out.append(VornDBCLI::usageText);
    } else if (isOneOf(word, {"-v", "--version", "version"})) {
        out.append(VornDBCLI::resolveVersionString());
        out.append(" (HalvanOn Headless Database CLI)\n");
    } else if (isOneOf(word, {"connections", "list", "ls"})) {
        runConnectionsCommand(line, store, out);
    } else if (word == "tables") {
        runTablesCommand(line, out);
    } else if (isOneOf(word, {"query", "sql"})) {
        runQueryCommand(line, out);
    } else {
        throw CLIFailure("Unknown command '" + word + "'. Run `vorndb --help`.", 2);
    }
}

} // namespace

std::string VornDBCLI::resolveVersionString()
{
    return "vorndb " + vorn::VornAppVersion::current("1.0.0", "100").detailedDisplay();
}

int VornDBCLI::emitError(const std::string &message, bool jsonMode, int exitCode, BufferedOutput &out, int errFd)
{
    // In JSON mode the error is only appended to out and appears when run() flushes it; in text
    // mode it is written to errFd at once.
    if (jsonMode) {
        JsonWriter json(out.buffer());
        json.beginObject();
        json.key("error");
        json.string(message);
        json.key("ok");
        json.boolean(false);
        json.key("summary");
        json.string(message);
        json.endObject();
        out.append("\n");
    } else {
        writeAll(errFd, "Error: " + message + "\n");
    }
    return exitCode;
}

int VornDBCLI::run(std::vector<std::string> arguments, int outFd, int errFd)
{
    BufferedOutput out(outFd);
    const CommandLine line = CommandLine::parse(std::move(arguments));
    // Stays 0 when there is no command word and the usage text is printed.
    int status = 0;
    try {
        if (line.commandWord) {
            dispatch(line, out);
        } else {
            out.append(usageText);
        }
    } catch (const OutputError &error) {
        // Goes to errFd even in JSON mode, since an error object would need the output that has
        // just failed. Returning here also skips the flush below.
        writeAll(errFd, std::string("Error: ") + error.what() + "\n");
        return 1;
    } catch (const CLIFailure &failure) {
        // The exit status comes from the failure itself, such as 2 for an unknown command; the
        // handlers below give 1.
        out.buffer().clear(); // a failed command prints nothing but its error
        status = emitError(failure.what(), line.json, failure.exitCode(), out, errFd);
    } catch (const DatabaseDriverError &error) {
        out.buffer().clear();
        status = emitError(error.errorDescription(), line.json, 1, out, errFd);
    } catch (const std::exception &error) {
        // Handlers are tried in order, so this general one has to stay last to leave the others
        // their own message and status.
        out.buffer().clear();
        status = emitError(error.what(), line.json, 1, out, errFd);
    }
    try {
        // Sends what is still held, a JSON error included. If that fails the status becomes 1,
        // even where the command had already failed with 2.
        out.flush();
    } catch (const OutputError &error) {
        writeAll(errFd, std::string("Error: ") + error.what() + "\n");
        return 1;
    }
    return status;
}

} // namespace vorndb::cli
