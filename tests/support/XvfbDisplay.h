#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace vorn::test {

// A virtual X server of this test's own, on a display number the server picks itself.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // ":<n>" once the server is up; none when Xvfb could not be started (with the reason in error()).
    const std::optional<std::string> &name() const { return name_; }
    const std::string &error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::optional<std::string> name_;
    std::string error_;
};

} // namespace vorn::test
