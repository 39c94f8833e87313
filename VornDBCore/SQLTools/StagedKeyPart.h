#pragma once

#include "VornDBCore/Models/DBCellValue.h"

#include <string>

namespace vorndb {

// One column of a row's primary key and the row's typed value in it.
struct StagedKeyPart {
    std::string column{};
    DBCellValue value{};
    // The column's declared type, where it picks how a value the user saw is compared; empty for keys.
    std::string dataType{};

    bool operator==(const StagedKeyPart &) const = default;
};

} // namespace vorndb
