#pragma once

#include "VornKit/Foundation/VornSemVer.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The running program's short version and build number, for display and for log entries.
struct VornAppVersion {
    std::string shortVersion;
    std::string buildNumber;

    VornAppVersion(std::string shortVersion, std::string buildNumber);

    // The values compiled into this build (the project version and VORNDB_BUILD_NUMBER).
    static VornAppVersion current(std::string_view fallbackVersion = "1.0.0", std::string_view fallbackBuild = "100");
    // The same rules over given values: each is trimmed, and an absent or blank one is replaced by its fallback.
    static VornAppVersion resolve(std::optional<std::string_view> shortVersion,
                                  std::optional<std::string_view> buildNumber, std::string_view fallbackVersion,
                                  std::string_view fallbackBuild);

    std::string tag() const;             // v1.4.0
    std::string detailedDisplay() const; // v1.4.0 (112)
    std::optional<VornSemVer> semVer() const;

    bool operator==(const VornAppVersion &) const = default;
};

} // namespace vorn
