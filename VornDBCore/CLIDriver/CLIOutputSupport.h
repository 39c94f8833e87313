#pragma once

// Pieces the client-output parsers share; not part of the driver's interface.

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornKit/Localization/VornText.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorndb::clioutput {

inline std::vector<QueryColumn> columnsNamed(std::vector<std::string> names)
{
    std::vector<QueryColumn> columns;
    columns.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        columns.push_back(QueryColumn{static_cast<int>(i), std::move(names[i]), "", false});
    }
    return columns;
}

// Output that does not have the form the client writes is never guessed at.
[[noreturn]] inline void unreadable(std::string_view en, std::string_view tr)
{
    throw DatabaseDriverError::queryFailed(
        vorn::vornText("The client's output could not be read: " + std::string(en) + ".",
                       "İstemcinin çıktısı okunamadı: " + std::string(tr) + "."));
}

} // namespace vorndb::clioutput
