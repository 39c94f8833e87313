#pragma once

#include "VornDBCore/Models/EnvironmentTag.h"
#include "VornDBCore/SQLTools/SQLSafetyAssessment.h"
#include "VornDBCore/SQLTools/SQLToken.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// Stateless SQL text functions. Texts are UTF-8 and scanned by user-perceived characters; quotes,
// comments and dollar-quoted blocks are honoured. Nothing here fails, and every function may be called
// from any thread.
class SQLAnalyzerAndFormatter {
public:
    SQLAnalyzerAndFormatter() = delete;

    // The statements of the text in order, each trimmed and without its terminating ";". Pieces that hold
    // nothing but blanks, comments or quoted parts are dropped; comments inside a kept statement stay.
    static std::vector<std::string> splitStatements(std::string_view sql);

    // The text with comments and quoted parts replaced by blanks, so word searches never look inside them.
    static std::string stripCommentsAndLiterals(std::string_view sql);

    // Lexical layer of the other SQL tools.

    // The dollar tag ("$$", "$body$") starting at byte offset `at`, or none.
    static std::optional<std::string> parseDollarTag(std::string_view sql, std::size_t at);

    // The tokens of one statement: words, quoted parts, comments and symbols; blanks are skipped.
    static std::vector<SQLToken> tokenizePreservingQuotes(std::string_view sql);

    // Tools built on the lexical layer, each in a source file of its own.

    // Rates every statement of the text and keeps the highest level, the reasons and the keywords.
    static SQLSafetyAssessment assessSafety(std::string_view sql, EnvironmentTag environment);

    // The read-only gate: true only when every statement is a known reading form (SELECT, WITH without
    // data-changing statements, VALUES, TABLE, SHOW, DESCRIBE, EXPLAIN without ANALYZE, reading PRAGMAs)
    // and no engine could cut the text into different statements than the splitter does.
    static bool isReadOnlyStatementText(std::string_view sql);

    // Keywords upper-cased, one line per major clause, top-level AND and OR on indented lines.
    static std::string formatSQL(std::string_view sql);
};

} // namespace vorndb
