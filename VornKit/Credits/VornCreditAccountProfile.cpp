/*
 * Decodes the account answer, filling gaps with defaults, and converts its whole-number micros
 * into credits and dollars. A live balance reported later goes through updatingBalance, which
 * recomputes the available, total and low-balance values together on a copy. Amounts are clamped
 * at the 64-bit limits where rounding or adding could overflow.
 */
#include "VornKit/Credits/VornCreditAccountProfile.h"

#include "VornKit/Credits/CreditsJSON.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"

#include <cmath>
#include <limits>

namespace vorn {
namespace {

// Stands in when the profile carries no threshold of its own.
constexpr double kDefaultLowBalanceCredits = 2000;

// Keeps the divisor at least 1, because the public field can be set to zero or a negative number
// without passing through decoding.
std::int64_t unitOf(std::int64_t creditUnitMicros)
{
    return creditUnitMicros < 2 ? 1 : creditUnitMicros;
}

// Turns NaN and infinities into an absent value, so that a bad dollar figure lets a good credit
// figure be used instead.
std::optional<double> finite(std::optional<double> value)
{
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// Halves away from zero; values beyond the 64-bit range are clamped rather than overflowing.
std::int64_t roundedMicros(double value)
{
    const double rounded = std::round(value);
    // The bound lies just under 2^63, about 9.223e18, so the cast below stays defined. A product
    // that overflowed to infinity ends here too.
    if (rounded >= 9.2e18) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (rounded <= -9.2e18) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(rounded);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // Two numbers overflow only when they have the same sign, so the sign of b alone tells
        // which end was passed.
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

} // namespace

VornCreditAccountProfile VornCreditAccountProfile::empty()
{
    // The portal address is the one field that needs setting, as its member default is an empty
    // string.
    return VornCreditAccountProfile{.portalUrl = VornCreditsAccountManager::defaultPortalURL};
}

double VornCreditAccountProfile::creditsAvailable() const
{
    return static_cast<double>(availableMicros) / static_cast<double>(unitOf(creditUnitMicros));
}

double VornCreditAccountProfile::creditsHeld() const
{
    return static_cast<double>(heldMicros) / static_cast<double>(unitOf(creditUnitMicros));
}

double VornCreditAccountProfile::availableUSD() const
{
    return static_cast<double>(availableMicros) / 1'000'000.0;
}

VornCreditAccountProfile VornCreditAccountProfile::updatingBalance(std::optional<double> availableUSD,
                                                                   std::optional<double> creditsAvailable) const
{
    availableUSD = finite(availableUSD);
    creditsAvailable = finite(creditsAvailable);
    const std::int64_t unit = unitOf(creditUnitMicros);
    std::int64_t available = 0;
    if (availableUSD) {
        available = roundedMicros(*availableUSD * 1'000'000.0);
    } else if (creditsAvailable) {
        // With a unit of 1000, 2.5 credits become 2500 micros.
        available = roundedMicros(*creditsAvailable * static_cast<double>(unit));
    } else {
        return *this;
    }
    // A negative report is stored as zero, which the low-balance test below then treats as low.
    available = std::max<std::int64_t>(available, 0);

    VornCreditAccountProfile copy = *this;
    copy.availableMicros = available;
    // The total is rebuilt from the new available amount and the old held amount, since the live
    // report says nothing about holds.
    copy.balanceMicros = saturatingAdd(available, heldMicros);
    copy.creditUnitMicros = unit;
    const double credits = static_cast<double>(available) / static_cast<double>(unit);
    // Zero is low whatever the threshold, even a threshold of 0. For example, 1.5 dollars at a
    // unit of 1000 is 1500 credits, below the default 2000 and so low; exactly 2000 would not be.
    copy.lowBalance = available == 0 || credits < lowBalanceThresholdCredits.value_or(kDefaultLowBalanceCredits);
    return copy;
}

void to_json(nlohmann::json &json, const VornCreditAccountProfile &profile)
{
    using creditsjson::put;
    json =
        nlohmann::json{{"balance_micros", profile.balanceMicros},     {"held_micros", profile.heldMicros},
                       {"available_micros", profile.availableMicros}, {"credit_unit_micros", profile.creditUnitMicros},
                       {"low_balance", profile.lowBalance},           {"portal_url", profile.portalUrl}};
    put(json, "user_id", profile.userId);
    put(json, "email", profile.email);
    put(json, "name", profile.name);
    put(json, "low_balance_threshold_credits", profile.lowBalanceThresholdCredits);
    put(json, "app_budgets", profile.appBudgets);
    put(json, "current_app_budget", profile.currentAppBudget);
    put(json, "budget_warnings", profile.budgetWarnings);
}

void from_json(const nlohmann::json &json, VornCreditAccountProfile &profile)
{
    using creditsjson::optional;
    // Read ahead of the profile because a missing balance is derived from both: held 200 and
    // available 800 give 1000.
    const auto held = optional<std::int64_t>(json, "held_micros").value_or(0);
    const auto available = optional<std::int64_t>(json, "available_micros").value_or(0);
    const auto unit = optional<std::int64_t>(json, "credit_unit_micros").value_or(1000);
    // The whole value is built before the assignment, so a field of the wrong type throws and
    // leaves the old profile untouched.
    profile = VornCreditAccountProfile{
        .userId = optional<std::string>(json, "user_id"),
        .email = optional<std::string>(json, "email"),
        .name = optional<std::string>(json, "name"),
        .balanceMicros = optional<std::int64_t>(json, "balance_micros").value_or(saturatingAdd(held, available)),
        .heldMicros = held,
        .availableMicros = available,
        .creditUnitMicros = unit < 2 ? 1 : unit,
        .lowBalance = optional<bool>(json, "low_balance").value_or(false),
        .portalUrl = optional<std::string>(json, "portal_url").value_or(VornCreditsAccountManager::defaultPortalURL),
        .lowBalanceThresholdCredits = optional<double>(json, "low_balance_threshold_credits"),
        .appBudgets = optional<std::vector<VornAppBudgetStatus>>(json, "app_budgets"),
        .currentAppBudget = optional<VornAppBudgetStatus>(json, "current_app_budget"),
        .budgetWarnings = optional<std::vector<VornBudgetWarning>>(json, "budget_warnings"),
    };
}

} // namespace vorn
