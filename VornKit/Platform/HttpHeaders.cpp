#include "VornKit/Platform/HttpHeaders.h"

#include <strings.h>

namespace vorn {

std::optional<std::string> HttpHeaders::value(std::string_view name) const
{
    for (const auto &[fieldName, fieldValue] : fields_) {
        if (fieldName.size() == name.size() && ::strncasecmp(fieldName.data(), name.data(), name.size()) == 0) {
            return fieldValue;
        }
    }
    return std::nullopt;
}

} // namespace vorn
