#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

namespace vorn {

// One period of a program's budget (today, this month) as the summary shows it: the rules alone,
// without a widget.
struct VornBudgetUsageRow {
    std::optional<double> cap;           // credits; 0 or less, or none, is no cap
    double spent = 0;                    // credits
    std::optional<double> reportedRatio; // the service's own, preferred when present

    bool hasCap() const;
    // The reported ratio, else spent / cap; 0 without a cap.
    double ratio() const;
    // "12.5 / 50 cr (25%)" with a cap, "3 cr · No cap" without.
    QString amountText(VornLanguage language) const;

    // The ratio as a whole percentage: a ratio that is not finite reads 0, and the percentage is held
    // within -999...999 before it is rounded (halves away from zero), so no reported figure overflows.
    static std::int64_t percentage(double ratio);
    // danger from 1, warning from 0.8, success below.
    static QColor tint(double ratio);
};

} // namespace vorn
