/*
 * Both checks return true whatever the caller passes, and the casts to void only silence
 * unused-parameter warnings.
 */
#include "VornKit/Desktop/VornPermissionCenter.h"

namespace vorn {

bool VornPermissionCenter::isAccessibilityGranted(bool prompt)
{
    static_cast<void>(prompt);
    return true;
}

bool VornPermissionCenter::isScreenRecordingGranted()
{
    return true;
}

void VornPermissionCenter::openSystemSettings(VornSystemPermissionKind kind)
{
    static_cast<void>(kind);
}

} // namespace vorn
