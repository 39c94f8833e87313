/*
 * Carries a refusal as one of four typed cases next to the text of a runtime_error, so a handler
 * can branch on the case instead of parsing the message. The static functions build a case and
 * hand it to the one constructor, and errorCase() gives it back. Equality looks at the case alone,
 * never at the message.
 */
#pragma once

#include "VornKit/Foundation/VornVersionBumpKind.h"

#include <stdexcept>
#include <string>
#include <variant>

namespace vorn {

// A refusal of the version policy; `what()` is its English message. The versions are descriptions.
class VornSemVerError : public std::runtime_error {
public:
    struct InvalidFormat {
        std::string text;
        bool operator==(const InvalidFormat &) const = default;
    };
    struct DowngradeNotAllowed {
        std::string from, to;
        bool operator==(const DowngradeNotAllowed &) const = default;
    };
    struct MultiStepJumpBlocked {
        std::string from, to;
        bool operator==(const MultiStepJumpBlocked &) const = default;
    };
    struct UnexpectedBumpKind {
        VornVersionBumpKind expected;
        std::string from, to;
        bool operator==(const UnexpectedBumpKind &) const = default;
    };
    using Case = std::variant<InvalidFormat, DowngradeNotAllowed, MultiStepJumpBlocked, UnexpectedBumpKind>;

    // Explicit, so that a bare Case does not turn into an exception unnoticed.
    explicit VornSemVerError(Case errorCase);

    static VornSemVerError invalidFormat(std::string text) { return VornSemVerError(InvalidFormat{std::move(text)}); }
    static VornSemVerError downgradeNotAllowed(std::string from, std::string to)
    {
        return VornSemVerError(DowngradeNotAllowed{std::move(from), std::move(to)});
    }
    static VornSemVerError multiStepJumpBlocked(std::string from, std::string to)
    {
        return VornSemVerError(MultiStepJumpBlocked{std::move(from), std::move(to)});
    }
    static VornSemVerError unexpectedBumpKind(VornVersionBumpKind expected, std::string from, std::string to)
    {
        return VornSemVerError(UnexpectedBumpKind{expected, std::move(from), std::move(to)});
    }

    // The reference points into this exception, so copy the case if it must outlive the handler.
    const Case &errorCase() const { return case_; }
    bool operator==(const VornSemVerError &other) const { return case_ == other.case_; }

private:
    // Comparison covers the active alternative first, then its fields: a downgrade and a blocked
    // jump with the same two versions are unequal.
    Case case_;
};

} // namespace vorn
