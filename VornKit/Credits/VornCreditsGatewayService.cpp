#include "VornKit/Credits/VornCreditsGateway.h"

#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpURL.h"

// Apart from the address's resolution, which the AI settings need everywhere: what reads the address as a
// URL pulls the HTTP library in, and `vorndb` only reads the address.

namespace vorn {

bool VornCreditsGateway::isServiceConfigured()
{
    return !isPlaceholderServiceURL(resolvedGatewayURL());
}

std::optional<std::string> VornCreditsGateway::shownPortalHost()
{
    // The account service answers at the address the user configured; the built-in stand-in names nobody.
    const auto portal = HttpURL::parse(resolvedGatewayURL());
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
