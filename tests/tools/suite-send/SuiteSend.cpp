// Hands one suite command to a program, as a sibling program of the suite would.
//   suite-send <kind> [--to <Program>] [--from <Program>] [--payload <text>] [--target-name <text>]
//              [--pid <n>] [--launch] [--front] [--wait] [--cli-dir <folder>]... [--timeout <seconds>]
// Without --wait it sends and exits 0 when the command was handed on, 1 otherwise; with --wait it
// prints the result as JSON and exits with the result's exit code (its low byte, as the shell sees it).
#include "VornKit/Suite/VornSuiteCommandBus.h"
#include "VornKit/UI/Desktop/VornDBusSuiteBus.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Returns a status apart from the 0 and 1 of a send without --wait, so a script can tell a bad
// command line from a command that was not handed on.
int usage(const std::string &problem)
{
    std::fprintf(stderr, "suite-send: %s\n", problem.c_str());
    return 64;
}

// Only the cli transport carries a detail, the binary's name: "cli:" followed by it. The return
// after the switch covers a value outside the listed kinds.
std::string transportName(const vorn::VornSuiteCommandTransport &transport)
{
    using Kind = vorn::VornSuiteCommandTransport::Kind;
    switch (transport.kind) {
    case Kind::cli: return "cli:" + transport.binaryName;
    case Kind::liveDaemonSilentIPC: return "liveDaemonSilentIPC";
    case Kind::guiLaunch: return "guiLaunch";
    case Kind::unavailable: return "unavailable";
    }
    return "unavailable";
}

} // namespace

int main(int argc, char **argv)
{
    // Comes first because Qt's event handling needs an application object, and the bus is
    // installed and used further down.
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        return usage("a command kind is needed");
    }
    const auto kind = vorn::suiteCommandKindFromRawValue(argv[1]);
    if (!kind) {
        return usage(std::string("unknown kind ") + argv[1]);
    }
    // Without --to and --from the command goes from vornSheet to vornDB.
    vorn::VornSuiteApp to = vorn::VornSuiteApp::vornDB;
    vorn::VornSuiteApp from = vorn::VornSuiteApp::vornSheet;
    std::optional<std::string> payload;
    std::optional<std::string> targetName;
    std::optional<std::int32_t> pid;
    std::vector<std::filesystem::path> cliFolders;
    bool launch = false;
    bool front = false;
    bool wait = false;
    double timeout = 45;
    for (int index = 2; index < argc; ++index) {
        const std::string option = argv[index];
        const bool hasValue = index + 1 < argc;
        // Consumes the next argument as a program name and stores it in `app` if known. On false
        // `app` keeps its value, no later branch matches the option, and the chain ends in the
        // usage error. `option` is a copy, so for "--to Nope" the message names "--to" although
        // `index` has already moved on.
        auto program = [&](vorn::VornSuiteApp &app) {
            const auto found = hasValue ? vorn::suiteAppFromRawValue(argv[++index]) : std::nullopt;
            if (found) {
                app = *found;
            }
            return found.has_value();
        };
        // The empty bodies are deliberate: program() does the work inside the condition, and &&
        // runs it only when the option matches.
        if (option == "--to" && program(to)) {
        } else if (option == "--from" && program(from)) {
        } else if (option == "--payload" && hasValue) {
            payload = argv[++index];
        } else if (option == "--target-name" && hasValue) {
            targetName = argv[++index];
        } else if (option == "--pid" && hasValue) {
            pid = static_cast<std::int32_t>(std::stol(argv[++index]));
        } else if (option == "--cli-dir" && hasValue) {
            // May be given several times; the folders are kept in command-line order.
            cliFolders.emplace_back(argv[++index]);
        } else if (option == "--timeout" && hasValue) {
            timeout = std::stod(argv[++index]);
        } else if (option == "--launch") {
            launch = true;
        } else if (option == "--front") {
            front = true;
        } else if (option == "--wait") {
            wait = true;
        } else {
            return usage("cannot use " + option);
        }
    }
    // Must run before the shared bus is used below, so that the command has the D-Bus side in
    // place.
    vorn::VornDBusSuiteBus::installShared();
    auto &bus = vorn::VornSuiteCommandBus::shared();
    if (!wait) {
        // The --cli-dir folders and the timeout play no part here; only execute() takes them.
        return bus.send(*kind, from, to, pid, targetName, payload, launch, front) ? 0 : 1;
    }
    const auto result = bus.execute(*kind, from, to, pid, targetName, payload, launch, front, cliFolders, timeout);
    const nlohmann::json json = {{"succeeded", result.succeeded}, {"exitCode", result.exitCode},
                                 {"stdout", result.stdout},       {"stderr", result.stderr},
                                 {"transport", transportName(result.transport)}, {"summary", result.summary}};
    // Captured output may hold bytes that are not valid UTF-8, on which dump() throws by default;
    // `replace` puts a replacement character there instead.
    std::printf("%s\n", json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    // An exit code of 256 leaves as 0 and -1 as 255, so read "exitCode" in the JSON for the full
    // value.
    return result.exitCode & 0xFF;
}
