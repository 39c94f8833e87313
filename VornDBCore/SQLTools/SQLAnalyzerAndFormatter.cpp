/*
 * Cuts SQL text into statements, tokens or blanked text by handing it to the shared lexer and
 * scanner, and keeps no state between calls. The work rests on one primary reading of the dialect,
 * except the check for understood text, which weighs the readings the lexer gives for that text. A
 * caller that must not act on ambiguous text has to ask that check itself, since the splitting
 * methods don't. Results are copies, so they outlive the text passed in.
 */
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"

#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"

#include <array>

namespace vorndb {

namespace {

using SegmentKind = SQLScanner::SegmentKind;

} // namespace

std::vector<std::string> SQLAnalyzerAndFormatter::splitStatements(std::string_view sql, SQLDialect dialect)
{
    std::vector<std::string> statements;
    for (const SQLStatementRange &range : SQLLexing::cut(sql, primaryReadingOf(dialect))) {
        statements.emplace_back(sql.substr(range.begin, range.end - range.begin));
    }
    return statements;
}

// Differs from splitStatements only in the cutter, cutForRun instead of cut, so the two lists need
// not match for the same text.
std::vector<std::string> SQLAnalyzerAndFormatter::statementsToRun(std::string_view sql, SQLDialect dialect)
{
    std::vector<std::string> statements;
    for (const SQLStatementRange &range : SQLLexing::cutForRun(sql, primaryReadingOf(dialect))) {
        statements.emplace_back(sql.substr(range.begin, range.end - range.begin));
    }
    return statements;
}

// The NUL test comes first and settles the answer alone, before the readings are compared.
bool SQLAnalyzerAndFormatter::isUnderstood(std::string_view sql, SQLDialect dialect)
{
    return !SQLLexing::holdsNul(sql) && SQLLexing::agree(sql, SQLLexing::readingsFor(sql, dialect));
}

std::string SQLAnalyzerAndFormatter::stripCommentsAndLiterals(std::string_view sql, SQLDialect dialect)
{
    return SQLLexing::blanked(sql, primaryReadingOf(dialect));
}

// Takes no dialect, so the tag is looked for under the unknown dialect's reading, whatever server
// the text is meant for.
std::optional<std::string> SQLAnalyzerAndFormatter::parseDollarTag(std::string_view sql, std::size_t at)
{
    const SQLScanner scanner(sql, primaryReadingOf(SQLDialect::unknown));
    if (auto end = scanner.dollarTagEnd(at)) {
        return std::string(sql.substr(at, *end - at));
    }
    return std::nullopt;
}

// Blanks are dropped, so spacing can't be rebuilt from the tokens.
std::vector<SQLToken> SQLAnalyzerAndFormatter::tokenizePreservingQuotes(std::string_view sql, SQLDialect dialect)
{
    static constexpr std::array<std::string_view, 7> pairs = {"<>", "!=", "<=", ">=", "||", "::", "->"};

    std::vector<SQLToken> tokens;
    SQLScanner scanner(sql, primaryReadingOf(dialect));
    std::size_t skipUntil = 0; // the second byte of a symbol pair already taken
    while (auto segment = scanner.next()) {
        const std::string_view text = segment->in(sql);
        switch (segment->kind) {
        case SegmentKind::blank: break;
        case SegmentKind::word: tokens.push_back({SQLToken::Kind::word, std::string(text)}); break;
        case SegmentKind::lineComment:
        case SegmentKind::blockComment:
        case SegmentKind::executableMarker: tokens.push_back({SQLToken::Kind::comment, std::string(text)}); break;
        case SegmentKind::string:
        case SegmentKind::quotedIdentifier:
        case SegmentKind::dollarQuoted: tokens.push_back({SQLToken::Kind::quoted, std::string(text)}); break;
        case SegmentKind::symbol:
        case SegmentKind::terminator: {
            // Bytes already joined to an earlier operator come round again as segments of their
            // own; without this skip, "<=" would yield "<=" and then "=".
            if (segment->begin < skipUntil) {
                break;
            }
            std::size_t end = segment->end;
            const std::string_view pair = sql.substr(segment->begin, 2);
            for (std::string_view candidate : pairs) {
                if (pair == candidate) {
                    end = segment->begin + 2;
                    break;
                }
            }
            // In "a->>b" the pair ends at 3, where another ">" stands, so the token grows to "->>"
            // and the skip runs to 4.
            if (pair == "->" && end < sql.size() && sql[end] == '>') {
                end += 1;
            }
            skipUntil = end;
            tokens.push_back({SQLToken::Kind::symbol, std::string(sql.substr(segment->begin, end - segment->begin))});
            break;
        }
        }
    }
    return tokens;
}

} // namespace vorndb
