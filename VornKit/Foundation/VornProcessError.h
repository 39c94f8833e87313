/*
 * Carries one failure of a child process as a variant case, together with text built at
 * construction. The static factories wrap each case, and value() or isCancelled() tells them apart
 * afterwards. VornProcessRunner throws the cancelled and output-limit cases itself.
 */
#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace vorn {

// A failure of an external executable. what() is the description in the language current when thrown.
class VornProcessError : public std::exception {
public:
    struct BinaryNotFound {
        std::string name;
        bool operator==(const BinaryNotFound &) const = default;
    };
    struct NonZeroExit {
        std::int32_t code = 0;
        std::string stderr;
        bool operator==(const NonZeroExit &) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled &) const = default;
    };
    // Standard output captured whole passed the caller's limit; the run was ended there.
    struct OutputLimitExceeded {
        // The runner passes the executable's file name, without its folder.
        std::string name;
        // Output of exactly this many bytes still passes; the chunk that would exceed it is not
        // kept.
        std::size_t limitBytes = 0;
        bool operator==(const OutputLimitExceeded &) const = default;
    };
    using Case = std::variant<BinaryNotFound, NonZeroExit, Cancelled, OutputLimitExceeded>;

    explicit VornProcessError(Case value);

    static VornProcessError binaryNotFound(std::string name)
    {
        return VornProcessError(BinaryNotFound{std::move(name)});
    }
    static VornProcessError nonZeroExit(std::int32_t code, std::string stderrText)
    {
        return VornProcessError(NonZeroExit{code, std::move(stderrText)});
    }
    static VornProcessError cancelled() { return VornProcessError(Cancelled{}); }
    static VornProcessError outputLimitExceeded(std::string name, std::size_t limitBytes)
    {
        return VornProcessError(OutputLimitExceeded{std::move(name), limitBytes});
    }

    const Case &value() const { return value_; }
    // True for a passed deadline too, since the runner turns that into a cancel.
    bool isCancelled() const { return std::holds_alternative<Cancelled>(value_); }

    std::string description(VornLanguage language) const;
    const char *what() const noexcept override { return message_.c_str(); }

private:
    // Must stay declared before message_, whose initialiser visits it through description().
    Case value_;
    std::string message_;
};

} // namespace vorn
