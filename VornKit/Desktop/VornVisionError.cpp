/*
 * Builds the image services' errors: the description goes to std::runtime_error for what(), the
 * domain and code stay in members.
 */
#include "VornKit/Desktop/VornVisionError.h"

namespace vorn {

VornVisionError::VornVisionError(std::string domain, int code, const std::string &description)
    : std::runtime_error(description), domain_(std::move(domain)), code_(code)
{
}

VornVisionError VornVisionError::featurePrintFailed()
{
    return {servicesDomain, featurePrintFailedCode, "Could not compute image feature print."};
}

} // namespace vorn
