#include "VornDBCore/Session/DatabaseSession.h"

#include <algorithm>

namespace vorndb {

void applyKnownColumns(QueryResult &page, const std::vector<TableColumnInfo> &known)
{
    for (QueryColumn &column : page.columns) {
        const auto info = std::find_if(known.begin(), known.end(),
                                       [&](const TableColumnInfo &candidate) { return candidate.name == column.name; });
        if (info == known.end()) {
            continue;
        }
        column.isPrimaryKey = column.isPrimaryKey || info->isPrimaryKey;
        if (column.dataType.empty()) {
            column.dataType = info->dataType;
        }
    }
}

} // namespace vorndb
