#pragma once

#include "VornDBCore/Models/DBCellValue.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// The `dataType` of a part that names how a column's value is stored rather than the value shown (MariaDB):
// the hex of its bytes in its own character set (the set's name follows, then " of char" for a CHAR column),
// or an ENUM or SET value's number.
inline constexpr std::string_view storedBytesType = "stored bytes in ";
inline constexpr std::string_view memberNumberType = "member number";

// One column of a row's primary key and the row's typed value in it.
struct StagedKeyPart {
    std::string column{};
    DBCellValue value{};
    // The column's declared type, where it picks how a value the user saw is compared; empty for keys.
    std::string dataType{};

    bool operator==(const StagedKeyPart &) const = default;
};

// The stored forms among a row's `loaded` values that belong to its key's columns: two rows whose keys read
// as one text (twins of another character set, an ENUM's error value beside '') stay two rows by them.
std::vector<StagedKeyPart> storedKeyForms(const std::vector<StagedKeyPart> &loaded,
                                          const std::vector<StagedKeyPart> &key);

} // namespace vorndb
