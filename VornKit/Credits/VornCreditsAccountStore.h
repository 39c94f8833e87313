#pragma once

#include "VornKit/Credits/VornCreditAccountProfile.h"

#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

// The program's credits account state. This holds only what the AI client feeds it (the live
// balance reported with answers); sign-in, refresh and budgets are added with the rest of the
// credits account. Thread safe.
class VornCreditsAccountStore {
public:
    static VornCreditsAccountStore &shared();

    std::optional<VornCreditAccountProfile> profile() const;

    // Writes a live balance into the profile, creating a minimal one when none is loaded. Non-finite
    // values count as absent; with both absent nothing happens.
    void applyLiveBillingBalance(std::optional<double> availableUSD, std::optional<double> creditsAvailable);

private:
    mutable std::mutex mutex_;
    std::optional<VornCreditAccountProfile> profile_;
};

} // namespace vorn
