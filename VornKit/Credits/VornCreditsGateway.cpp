#include "VornKit/Credits/VornCreditsGateway.h"

#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Text/UnicodeText.h"

#include <cstdlib>

namespace vorn {

std::string VornCreditsGateway::resolvedGatewayURL(std::optional<std::string_view> override)
{
    std::optional<std::string> candidates[3];
    if (override) {
        candidates[0] = std::string(*override);
    }
    if (const char *environment = std::getenv(gatewayURLEnvironmentVariable)) {
        candidates[1] = std::string(environment);
    }
    candidates[2] = UserDefaults::standard().string(gatewayURLDefaultsKey);

    for (const auto &candidate : candidates) {
        if (!candidate) {
            continue;
        }
        std::string_view text = UnicodeText::trimmed(*candidate);
        if (text.empty()) {
            continue;
        }
        while (!text.empty() && text.front() == '/') {
            text.remove_prefix(1);
        }
        while (!text.empty() && text.back() == '/') {
            text.remove_suffix(1);
        }
        return std::string(text);
    }
    return defaultGatewayURL;
}

bool VornCreditsGateway::isServiceConfigured()
{
    return !isPlaceholderServiceURL(resolvedGatewayURL());
}

std::optional<std::string> VornCreditsGateway::shownPortalHost()
{
    const auto portal = HttpURL::parse(std::string("https://") + defaultPortalHost);
    if (!portal || portal->isPlaceholder()) {
        return std::nullopt;
    }
    return portal->host;
}

std::string VornCreditsGateway::serviceMissingText(VornLanguage language)
{
    return vornText("No address is configured for the HalvanOn credits account. Set HALVANON_API_URL in the "
                    "environment (or com.halvanon.creditsGatewayURL in the settings) to the service's address and "
                    "start the app again.",
                    "HalvanOn kredi hesabı için bir adres ayarlanmamış. Ortamda HALVANON_API_URL değişkenini (ya da "
                    "ayarlarda com.halvanon.creditsGatewayURL anahtarını) hizmetin adresine ayarlayıp uygulamayı "
                    "yeniden başlatın.",
                    language);
}

} // namespace vorn
