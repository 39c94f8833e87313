/*
 * Holds the engine-neutral parts of a session: server checks that do nothing unless a subclass
 * overrides them, and two helpers that use a table's described columns, one to complete a fetched
 * page and one to order it.
 */
#include "VornDBCore/Session/DatabaseSession.h"

#include "VornDBCore/SQLTools/SQLIdentifierQuoting.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>

namespace vorndb {

void DatabaseSession::admitReadOnlyOnServer(std::string_view)
{
}

void DatabaseSession::admitReadOnlyPageOnServer(const TablePageRequest &)
{
}

void applyKnownColumns(QueryResult &page, const std::vector<TableColumnInfo> &known)
{
    for (QueryColumn &column : page.columns) {
        const auto info = std::find_if(known.begin(), known.end(),
                                       [&](const TableColumnInfo &candidate) { return candidate.name == column.name; });
        if (info == known.end()) {
            continue;
        }
        // A key mark is only ever added, and a type the page already carries is kept.
        column.isPrimaryKey = column.isPrimaryKey || info->isPrimaryKey;
        if (column.dataType.empty()) {
            column.dataType = info->dataType;
        }
    }
}

std::string pageOrderClause(const TablePageRequest &request, const std::vector<TableColumnInfo> &columns,
                            SQLDialect dialect)
{
    std::vector<std::string> terms;
    const bool sorted = request.sortColumn && !vorn::UnicodeText::trimmed(*request.sortColumn).empty();
    if (sorted) {
        terms.push_back(quotedName(*request.sortColumn, dialect) + (request.ascending ? " ASC" : " DESC"));
    }
    for (const TableColumnInfo &column : columns) {
        // A key column that is already the sort is not repeated: with keys a and b sorted
        // descending by b, the terms are b DESC, then a.
        if (column.isPrimaryKey && !(sorted && column.name == *request.sortColumn)) {
            terms.push_back(quotedName(column.name, dialect));
        }
    }
    std::string clause;
    for (const std::string &term : terms) {
        clause += (clause.empty() ? " ORDER BY " : ", ") + term;
    }
    return clause;
}

} // namespace vorndb
