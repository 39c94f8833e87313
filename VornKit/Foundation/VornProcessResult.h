#pragma once

#include <cstdint>
#include <string>

namespace vorn {

// How a child process ended and what it wrote.
struct VornProcessResult {
    // The exit status, or the signal number for a child ended by a signal.
    std::int32_t exitCode = 0;
    // Whole, or its last 32768 bytes, as the run asked.
    std::string stdout;
    // The last 32768 bytes at most.
    std::string stderr;

    // The bytes as UTF-8 text; invalid sequences become U+FFFD.
    std::string stdoutString() const;
    std::string stderrString() const;

    bool operator==(const VornProcessResult &) const = default;
};

} // namespace vorn
