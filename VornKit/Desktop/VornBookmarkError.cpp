/*
 * Builds a localized message from the path and the cause; the base class is initialised first, so
 * the path is read before it is moved into its member.
 */
#include "VornKit/Desktop/VornBookmarkError.h"

#include "VornKit/Localization/VornText.h"

namespace vorn {

VornBookmarkError::VornBookmarkError(std::filesystem::path path, std::error_code cause)
    : std::runtime_error(vornText("Could not keep a bookmark of “", "Şunun yer imi tutulamadı: “") + path.string() +
                         "”: " + cause.message()),
      path_(std::move(path)), cause_(cause)
{
}

} // namespace vorn
