#include "VornKit/UI/Desktop/VornDesktopLaunch.h"

// Kept apart from every Qt header: GLib's headers use names Qt defines as macros.
#include <gio/gdesktopappinfo.h>

namespace vorn {

bool launchDesktopEntryFile(const std::filesystem::path &entry, bool activate)
{
    GDesktopAppInfo *info = g_desktop_app_info_new_from_filename(entry.c_str());
    if (info == nullptr) {
        return false;
    }
    // A program just started comes forward as the desktop decides; `activate` has nothing to ask of it.
    (void)activate;
    GAppLaunchContext *context = g_app_launch_context_new();
    GError *error = nullptr;
    const gboolean started = g_app_info_launch(G_APP_INFO(info), nullptr, context, &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    g_object_unref(context);
    g_object_unref(info);
    return started != FALSE;
}

} // namespace vorn
