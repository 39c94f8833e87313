#pragma once

#include "VornDBCore/Models/DBCellValue.h"

#include <string>

namespace vorndb {

// One column of a row's primary key and the row's typed value in it.
struct StagedKeyPart {
    std::string column{};
    DBCellValue value{};

    bool operator==(const StagedKeyPart &) const = default;
};

} // namespace vorndb
