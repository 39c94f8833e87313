#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

namespace vorn {

// A text from another program as one line: line breaks, tabs and other control characters become
// spaces, so a name cannot add lines to a one-line slot.
QString vornOneLine(std::string_view text);
QString vornOneLine(const QString &text);

// A tooltip for text from outside (a name, a key, a path): Qt reads a tooltip that looks like markup
// as markup, so such a text is escaped and wrapped to show as written; any other is kept as it is.
QString vornPlainToolTip(const QString &text);

// A percentage as a whole number, halves away from zero. Not-a-number reads 0 and values beyond the
// 32-bit range are held at its ends, so no figure a writer sends can overflow the conversion.
std::int64_t vornWholePercent(double percent);

} // namespace vorn
