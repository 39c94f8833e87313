/*
 * Builds the readable message for each kind of version error and keeps the structured case beside
 * it.
 */
#include "VornKit/Foundation/VornSemVerError.h"

namespace vorn {
namespace {

// Visitor with one overload per error case; `std::visit` does not compile if an alternative of the
// variant has no matching overload.
struct Message {
    std::string operator()(const VornSemVerError::InvalidFormat &c) const
    {
        return "Invalid SemVer 2.0.0 string: '" + c.text + "' (expected MAJOR.MINOR.PATCH).";
    }
    std::string operator()(const VornSemVerError::DowngradeNotAllowed &c) const
    {
        return "Version downgrade blocked: " + c.from + " -> " + c.to + ".";
    }
    std::string operator()(const VornSemVerError::MultiStepJumpBlocked &c) const
    {
        return "Multi-step version jump blocked by HalvanOn policy: " + c.from + " -> " + c.to +
               ". Only +1 increments are permitted.";
    }
    std::string operator()(const VornSemVerError::UnexpectedBumpKind &c) const
    {
        return "Transition " + c.from + " -> " + c.to + " does not match requested '" +
               std::string(rawValue(c.expected)) + "' bump.";
    }
};

} // namespace

// The base class is initialized before `case_`, so the message is built while `errorCase` still
// holds its strings, and only then are they moved.
VornSemVerError::VornSemVerError(Case errorCase)
    : std::runtime_error(std::visit(Message{}, errorCase)), case_(std::move(errorCase))
{
}

} // namespace vorn
