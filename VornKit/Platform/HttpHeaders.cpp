/*
 * Looks a field up by scanning from the front and returns a copy, which outlives the header list.
 */
#include "VornKit/Platform/HttpHeaders.h"

#include "VornKit/Text/ASCIICase.h"

namespace vorn {

std::optional<std::string> HttpHeaders::value(std::string_view name) const
{
    for (const auto &[fieldName, fieldValue] : fields_) {
        if (ascii::equalsIgnoringCase(fieldName, name)) {
            return fieldValue;
        }
    }
    return std::nullopt;
}

} // namespace vorn
