/*
 * Takes over the parts of a new row and, when no column order is given, lists the value map's
 * keys: values for b and a give a, b.
 */
#include "VornDBCore/SQLTools/StagedRowInsert.h"

namespace vorndb {

StagedRowInsert::StagedRowInsert(UUID id_, std::string tableName_, std::vector<std::string> orderedColumns_,
                                 std::map<std::string, DBCellValue> values_, std::optional<std::string> schema_)
    : id(id_), tableName(std::move(tableName_)), orderedColumns(std::move(orderedColumns_)), values(std::move(values_)),
      schema(std::move(schema_))
{
    if (orderedColumns.empty()) {
        for (const auto &entry : values) {
            orderedColumns.push_back(entry.first);
        }
    }
}

} // namespace vorndb
