#pragma once

#include "VornKit/Desktop/VornSystemPermissionKind.h"

namespace vorn {

// Checks of the privacy permissions. Linux puts no such gate in front of a program: both checks
// report granted, and there is no settings pane to open.
class VornPermissionCenter {
public:
    VornPermissionCenter() = delete;

    // `prompt` would ask the user where the system asks; here nothing needs asking.
    static bool isAccessibilityGranted(bool prompt);
    static bool isScreenRecordingGranted();
    // Does nothing: the pane it names does not exist here.
    static void openSystemSettings(VornSystemPermissionKind kind);
};

} // namespace vorn
