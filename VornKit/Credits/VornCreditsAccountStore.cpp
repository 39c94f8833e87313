#include "VornKit/Credits/VornCreditsAccountStore.h"

#include <cmath>

namespace vorn {

VornCreditsAccountStore &VornCreditsAccountStore::shared()
{
    static VornCreditsAccountStore store;
    return store;
}

std::optional<VornCreditAccountProfile> VornCreditsAccountStore::profile() const
{
    const std::lock_guard lock(mutex_);
    return profile_;
}

void VornCreditsAccountStore::applyLiveBillingBalance(std::optional<double> availableUSD,
                                                      std::optional<double> creditsAvailable)
{
    const bool usd = availableUSD && std::isfinite(*availableUSD);
    const bool credits = creditsAvailable && std::isfinite(*creditsAvailable);
    if (!usd && !credits) {
        return;
    }
    const std::lock_guard lock(mutex_);
    profile_ = profile_.value_or(VornCreditAccountProfile::empty()).updatingBalance(availableUSD, creditsAvailable);
}

} // namespace vorn
