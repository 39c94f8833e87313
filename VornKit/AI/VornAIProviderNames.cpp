#include "VornKit/AI/VornAIProvider.h"

#include "VornKit/Credits/VornCreditsGateway.h"
#include "VornKit/Localization/VornText.h"

// Apart from the provider's other facts: the credits provider's name asks whether its service is
// configured, which reads the service's address as a URL and so pulls the HTTP library into `vorndb`.

namespace vorn {

std::string displayName(VornAIProvider provider, VornLanguage language)
{
    switch (provider) {
    case VornAIProvider::ollamaLocal:
        return vornText("Local Ollama (100% Offline)", "Yerel Ollama (%100 Çevrimdışı)", language);
    case VornAIProvider::openAI:
        return vornText("OpenAI-Compatible (BYO Key)", "OpenAI Uyumlu (Kendi Anahtarın)", language);
    case VornAIProvider::halvanOnCredits: {
        if (!VornCreditsGateway::isServiceConfigured()) {
            return vornText("HalvanOn Credits (not configured)", "HalvanOn Kredisi (ayarlanmamış)", language);
        }
        const auto host = VornCreditsGateway::shownPortalHost();
        return host ? vornText("HalvanOn Credits (" + *host + ")", "HalvanOn Kredisi (" + *host + ")", language)
                    : vornText("HalvanOn Credits", "HalvanOn Kredisi", language);
    }
    }
    return {};
}

} // namespace vorn
