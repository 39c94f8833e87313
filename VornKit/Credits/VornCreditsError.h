/*
 * An exception that holds one credits failure as a variant: a struct where the failure carries
 * data, a plain enumerator where it does not. Code that reacts to the kind of failure looks at
 * value(), and code that shows it uses errorDescription() or what().
 */
#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace vorn {

// The credits account's failure. what() is the description in the language current when thrown.
class VornCreditsError : public std::exception {
public:
    struct InsufficientCredits {
        // Carried for callers that read value(); the description does not mention the amount.
        std::optional<std::int64_t> availableMicros;
        bool operator==(const InsufficientCredits &) const = default;
    };
    struct ServerError {
        int status = 0;
        std::string message;
        bool operator==(const ServerError &) const = default;
    };
    struct SignInFailed {
        std::string message;
        bool operator==(const SignInFailed &) const = default;
    };
    enum class Simple { invalidGatewayURL, notSignedIn, unauthorized, signInTimedOut, signInCancelled };
    using Case = std::variant<InsufficientCredits, ServerError, SignInFailed, Simple>;

    explicit VornCreditsError(Case value);

    static VornCreditsError invalidGatewayURL() { return VornCreditsError(Simple::invalidGatewayURL); }
    static VornCreditsError notSignedIn() { return VornCreditsError(Simple::notSignedIn); }
    static VornCreditsError unauthorized() { return VornCreditsError(Simple::unauthorized); }

    const Case &value() const { return value_; }
    std::string errorDescription(VornLanguage language) const;
    std::string errorDescription() const { return errorDescription(VornLanguage::current()); }
    // The pointer leads into message_, so it must not be kept longer than this exception object.
    const char *what() const noexcept override { return message_.c_str(); }

    // The message is left out on purpose of the comparison: the same failure created under English
    // and under Turkish has two texts but is equal.
    bool operator==(const VornCreditsError &other) const { return value_ == other.value_; }

private:
    Case value_;
    std::string message_;
};

} // namespace vorn
