#pragma once

#include "VornKit/Suite/VornSuiteApp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

// How a command was carried. `binaryName` is set for `cli` only.
struct VornSuiteCommandTransport {
    enum class Kind : std::uint8_t { cli, liveDaemonSilentIPC, guiLaunch, unavailable };
    Kind kind = Kind::unavailable;
    std::string binaryName{};

    static VornSuiteCommandTransport cli(std::string name) { return {Kind::cli, std::move(name)}; }
    static VornSuiteCommandTransport liveDaemonSilentIPC() { return {Kind::liveDaemonSilentIPC, {}}; }
    static VornSuiteCommandTransport guiLaunch() { return {Kind::guiLaunch, {}}; }
    static VornSuiteCommandTransport unavailable() { return {Kind::unavailable, {}}; }

    bool operator==(const VornSuiteCommandTransport &) const = default;
};

// The outcome of one dispatch; a failure is a value, never an exception. Exit codes the dispatcher sets
// itself: 0 handed on, 1 not deliverable, 2 invalid target process id, 127 nothing reachable, -1 launch
// failure or time-out; anything else is the executable's own status.
struct VornSuiteCommandResult {
    bool succeeded = false;
    std::int32_t exitCode = 0;
    std::string stdout{};
    std::string stderr{};
    VornSuiteCommandTransport transport{};
    std::string summary{};

    bool operator==(const VornSuiteCommandResult &) const = default;
};

// A sibling's command line: its executable and the arguments, passed without a shell.
struct VornSuiteCLIInvocation {
    VornSuiteApp targetApp = VornSuiteApp::vornDB;
    std::vector<std::string> arguments{};

    bool operator==(const VornSuiteCLIInvocation &) const = default;
};

} // namespace vorn
