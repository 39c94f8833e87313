#include "VornKit/Foundation/VornAppVersion.h"

#include "VornKit/BuildInfo.h"
#include "VornKit/Text/UnicodeText.h"

namespace vorn {
namespace {

std::string valueOr(std::optional<std::string_view> value, std::string_view fallback)
{
    if (value) {
        if (const auto trimmed = UnicodeText::trimmed(*value); !trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return std::string(fallback);
}

} // namespace

VornAppVersion::VornAppVersion(std::string version, std::string build)
    : shortVersion(std::move(version)), buildNumber(std::move(build))
{
}

VornAppVersion VornAppVersion::current(std::string_view fallbackVersion, std::string_view fallbackBuild)
{
    return resolve(buildinfo::shortVersion, buildinfo::buildNumber, fallbackVersion, fallbackBuild);
}

VornAppVersion VornAppVersion::resolve(std::optional<std::string_view> version, std::optional<std::string_view> build,
                                       std::string_view fallbackVersion, std::string_view fallbackBuild)
{
    return VornAppVersion(valueOr(version, fallbackVersion), valueOr(build, fallbackBuild));
}

std::string VornAppVersion::tag() const
{
    return "v" + shortVersion;
}

std::string VornAppVersion::detailedDisplay() const
{
    return "v" + shortVersion + " (" + buildNumber + ")";
}

std::optional<VornSemVer> VornAppVersion::semVer() const
{
    return VornSemVer::parsing(shortVersion);
}

} // namespace vorn
