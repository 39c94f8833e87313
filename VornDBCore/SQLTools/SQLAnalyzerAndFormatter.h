#pragma once

#include "VornDBCore/Models/EnvironmentTag.h"
#include "VornDBCore/SQLTools/SQLDialect.h"
#include "VornDBCore/SQLTools/SQLSafetyAssessment.h"
#include "VornDBCore/SQLTools/SQLToken.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// Stateless SQL text functions. Every function reads the text the way the dialect's engine does (bytes,
// that engine's quotes, escapes, comments and statement ends); the dialect-free reading (`unknown`) is a
// generous mix that splits wherever most engines would. Nothing here fails, and every function may be
// called from any thread.
class SQLAnalyzerAndFormatter {
public:
    SQLAnalyzerAndFormatter() = delete;

    // The statements of the text in order, each trimmed and without its terminating ";". Pieces that hold
    // nothing but blanks, comments or quoted parts are dropped; comments inside a kept statement stay.
    static std::vector<std::string> splitStatements(std::string_view sql, SQLDialect dialect = SQLDialect::unknown);

    // What a run hands the engine: the statements, and the pieces of quoted parts alone where they stand
    // (SQLLexing::cutForRun), which the engine refuses, so the run ends there with the engine's error.
    static std::vector<std::string> statementsToRun(std::string_view sql, SQLDialect dialect);

    // Whether every reading of the dialect (each server setting that changes lexing; for `unknown`, every
    // engine) cuts the text into the same statements. A text that is not understood is refused by the
    // read-only gate and rated destructive.
    static bool isUnderstood(std::string_view sql, SQLDialect dialect);

    // The text with comments and quoted parts replaced by blanks, so word searches never look inside them.
    static std::string stripCommentsAndLiterals(std::string_view sql, SQLDialect dialect = SQLDialect::unknown);

    // Lexical layer of the other SQL tools.

    // The dollar tag ("$$", "$body$") starting at byte offset `at`, or none.
    static std::optional<std::string> parseDollarTag(std::string_view sql, std::size_t at);

    // The tokens of one statement: words, quoted parts, comments and symbols; blanks are skipped.
    static std::vector<SQLToken> tokenizePreservingQuotes(std::string_view sql,
                                                          SQLDialect dialect = SQLDialect::unknown);

    // Tools built on the lexical layer, each in a source file of its own.

    // Rates every statement of the text under every reading of the dialect and keeps the highest level,
    // the reasons and the keywords.
    static SQLSafetyAssessment assessSafety(std::string_view sql, EnvironmentTag environment,
                                            SQLDialect dialect = SQLDialect::unknown);

    // The read-only gate: true only when the text is understood and every statement is a known reading
    // form (SELECT, WITH without data-changing statements, VALUES, TABLE, SHOW, DESCRIBE, EXPLAIN without
    // ANALYZE, reading PRAGMAs) that calls none of the built-in functions that write or signal.
    static bool isReadOnlyStatementText(std::string_view sql, SQLDialect dialect = SQLDialect::unknown);

    // Keywords upper-cased, one line per major clause, top-level AND and OR on indented lines.
    static std::string formatSQL(std::string_view sql, SQLDialect dialect = SQLDialect::unknown);
};

} // namespace vorndb
