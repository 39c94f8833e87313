#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using vorndb::SQLAnalyzerAndFormatter;

// Any text, valid UTF-8 or not, is split, stripped and tokenized without failing. Statements and
// tokens are pieces of the text itself, tokens in their order.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view sql(reinterpret_cast<const char *>(data), size);

    for (const auto &statement : SQLAnalyzerAndFormatter::splitStatements(sql)) {
        if (statement.empty() || sql.find(statement) == std::string_view::npos) {
            std::abort();
        }
    }

    SQLAnalyzerAndFormatter::stripCommentsAndLiterals(sql);

    std::size_t from = 0;
    for (const auto &token : SQLAnalyzerAndFormatter::tokenizePreservingQuotes(sql)) {
        const auto at = sql.find(token.text, from);
        if (token.text.empty() || at == std::string_view::npos) {
            std::abort();
        }
        from = at + token.text.size();
    }

    for (std::size_t at = 0; at < sql.size(); ++at) {
        if (sql[at] == '$') {
            SQLAnalyzerAndFormatter::parseDollarTag(sql, at);
        }
    }
    return 0;
}
