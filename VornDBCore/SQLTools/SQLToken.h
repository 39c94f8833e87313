#pragma once

#include <string>

namespace vorndb {

// One token of a statement, carrying its exact source text; the formatter works on these.
struct SQLToken {
    enum class Kind { word, quoted, comment, symbol };

    Kind kind = Kind::word;
    std::string text;

    bool operator==(const SQLToken &) const = default;
};

} // namespace vorndb
