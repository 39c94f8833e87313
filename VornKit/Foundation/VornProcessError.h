#pragma once

#include "VornKit/Foundation/VornLanguage.h"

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
    using Case = std::variant<BinaryNotFound, NonZeroExit, Cancelled>;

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

    const Case &value() const { return value_; }
    bool isCancelled() const { return std::holds_alternative<Cancelled>(value_); }

    std::string description(VornLanguage language) const;
    const char *what() const noexcept override { return message_.c_str(); }

private:
    Case value_;
    std::string message_;
};

} // namespace vorn
