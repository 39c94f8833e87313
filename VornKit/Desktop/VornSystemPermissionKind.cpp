/*
 * Maps each permission kind to its raw text and back, and to a settings address. The reverse
 * lookup walks the case table and compares each kind's raw text, so the spellings live in one
 * switch alone.
 */
#include "VornKit/Desktop/VornSystemPermissionKind.h"

namespace vorn {

const std::array<VornSystemPermissionKind, 3> &VornSystemPermissionKind::allCases()
{
    // A kind added to the enum must be listed here too, or fromRawValue cannot find it; the array
    // size in the return type grows with it.
    static const std::array<VornSystemPermissionKind, 3> cases = {accessibility, screenRecording, systemAudio};
    return cases;
}

std::optional<VornSystemPermissionKind> VornSystemPermissionKind::fromRawValue(std::string_view rawValue)
{
    for (const VornSystemPermissionKind kind : allCases()) {
        if (kind.rawValue() == rawValue) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view VornSystemPermissionKind::rawValue() const
{
    switch (value_) {
    case accessibility: return "accessibility";
    case screenRecording: return "screenRecording";
    case systemAudio: return "systemAudio";
    }
    return {};
}

std::optional<std::string> VornSystemPermissionKind::settingsURL() const
{
    constexpr std::string_view pane = "x-apple.systempreferences:com.apple.preference.security?";
    switch (value_) {
    case accessibility: return std::string(pane) + "Privacy_Accessibility";
    case screenRecording: return std::string(pane) + "Privacy_ScreenCapture";
    case systemAudio: return std::string(pane) + "Privacy_AudioCapture";
    }
    return std::nullopt;
}

} // namespace vorn
