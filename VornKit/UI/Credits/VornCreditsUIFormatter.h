#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vorn {

// Credit amounts, byte counts and spending caps as the credits and AI views show and read them. Nothing
// here depends on the process's C locale.
struct VornCreditsUIFormatter {
    // Grouped in the language's own marks; whole from 100 up, at most two decimals below.
    static QString formatCredits(double amount, VornLanguage language);
    // "1.5 GB" from one binary gigabyte up, "512 MB" below; empty for nothing.
    static QString formatBytes(std::int64_t bytes);

    // A blank field and zero both mean no cap (valid, no value).
    struct LimitInput {
        bool valid = false;
        std::optional<double> value;
        bool operator==(const LimitInput &) const = default;
    };
    static LimitInput parseLimitInput(const QString &text);
    // The field text of a stored cap: whole values in plain digits, others with two decimals.
    static QString editableNumberText(std::optional<double> value);
};

} // namespace vorn
