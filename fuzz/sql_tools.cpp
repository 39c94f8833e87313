// libFuzzer target over the SQL tools built on the splitter: the safety rating, the formatter and the
// read-only gate, with the client text guard that screens SQL before a client runs it.

#include "VornDBCore/ClientPrograms/ClientProgram.h"
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLCharacterCursor.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vorndb;

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void mergeInto(SQLSafetyAssessment &whole, const SQLSafetyAssessment &part)
{
    for (const auto &keyword : part.matchedKeywords) {
        if (std::find(whole.matchedKeywords.begin(), whole.matchedKeywords.end(), keyword) ==
            whole.matchedKeywords.end()) {
            whole.matchedKeywords.push_back(keyword);
        }
    }
    for (std::size_t i = 0; i < part.reasonsEN.size(); ++i) {
        if (std::find(whole.reasonsEN.begin(), whole.reasonsEN.end(), part.reasonsEN[i]) == whole.reasonsEN.end()) {
            whole.reasonsEN.push_back(part.reasonsEN[i]);
            whole.reasonsTR.push_back(part.reasonsTR[i]);
        }
    }
    whole.level = std::max(whole.level, part.level);
}

// Under every dialect: reasons come in pairs, a rating above safe names its keywords, production only
// adds its warning, and what the read-only gate lets through never needs the safety guard. A text is
// rated at least as its statements rated one by one; under a dialect with one reading exactly as them
// (but for a text with a NUL byte, which is not understood as a whole).
void checkRating(std::string_view sql)
{
    for (SQLDialect dialect :
         {SQLDialect::sqlite, SQLDialect::postgresql, SQLDialect::mysql, SQLDialect::duckdb, SQLDialect::unknown}) {
        const SQLSafetyAssessment whole = SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::local, dialect);
        require(whole.reasonsEN.size() == whole.reasonsTR.size());
        require((whole.level == SQLSafetyLevel::safe) == whole.matchedKeywords.empty());

        SQLSafetyAssessment merged;
        for (const std::string &statement : SQLAnalyzerAndFormatter::splitStatements(sql, dialect)) {
            mergeInto(merged, SQLAnalyzerAndFormatter::assessSafety(statement, EnvironmentTag::local, dialect));
        }
        require(whole.level >= merged.level);
        // A NUL byte leaves the whole text not understood, whichever statement it falls in or between.
        // Under a dialect with one reading the whole text rates as its statements do. Where the rating sees a
        // statement start that the splitter keeps inside one statement (a quote one reading leaves open), the
        // whole text rates that start as not known: stricter, never weaker, and its reasons may differ.
        const auto unknown = [](const SQLSafetyAssessment &assessment) {
            const auto &keywords = assessment.matchedKeywords;
            return std::find(keywords.begin(), keywords.end(), "UNKNOWN_STATEMENT") != keywords.end();
        };
        if ((dialect == SQLDialect::sqlite || dialect == SQLDialect::duckdb) &&
            sql.find('\0') == std::string_view::npos && !(unknown(whole) && !unknown(merged))) {
            require(merged.level == whole.level);
        }

        const SQLSafetyAssessment production =
            SQLAnalyzerAndFormatter::assessSafety(sql, EnvironmentTag::production, dialect);
        require(production.level == whole.level && production.matchedKeywords == whole.matchedKeywords);
        require(production.reasonsEN.size() == whole.reasonsEN.size() + (whole.level == SQLSafetyLevel::safe ? 0 : 1));

        // What the text gate lets through needs no guard, but for calls only the engine can judge (a function
        // or operator it may not know, one that runs SQL text), which the session's gate asks the engine about.
        if (SQLAnalyzerAndFormatter::isReadOnlyStatementText(sql, dialect)) {
            for (const std::string &keyword : whole.matchedKeywords) {
                require(keyword == "UNKNOWN_FUNCTION" || keyword == "UNKNOWN_OPERATOR" || keyword == "RUNS_SQL_TEXT");
            }
        }
    }
}

// A mark or joiner after a blank belongs to the blank's character (a defective sequence, "FROM \u0301x"),
// and blanks are what the formatter lays out anew.
bool joinsABlank(char32_t codePoint)
{
    const auto kind = u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

// The text without white space, ";" and marks that may join a blank, upper-cased: what formatting
// must keep.
std::string essence(std::string_view text)
{
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = at;
        const char32_t codePoint = SQLCharacterCursor::decode(text, at, next);
        if (!SQLCharacterCursor::isWhiteSpace(codePoint) && !joinsABlank(codePoint) && text[at] != ';') {
            kept.append(text.substr(at, next - at));
        }
        at = next;
    }
    return vorn::UnicodeText::uppercased(kept);
}

// Formatting changes only blanks, the case of keywords and the ";" between statements: no word, symbol,
// quoted part or comment of a statement is lost or altered.
void checkFormatting(std::string_view sql, const std::vector<std::string> &statements)
{
    const std::string formatted = SQLAnalyzerAndFormatter::formatSQL(sql);
    if (statements.empty()) {
        require(formatted == vorn::UnicodeText::trimmed(sql));
        return;
    }
    if (!vorn::utf8::isValid(sql)) {
        return; // upper-casing repairs invalid bytes, so the comparison below would not be exact
    }
    std::string joined;
    for (const std::string &statement : statements) {
        joined += statement;
    }
    require(essence(formatted) == essence(joined));
}

void screenForClients(std::string_view sql)
{
    for (DatabaseEngine engine : {DatabaseEngine::postgresql, DatabaseEngine::mysql, DatabaseEngine::duckdb}) {
        try {
            ClientProgram::forEngine(engine)->refuseClientCommands(sql);
        } catch (const DatabaseDriverError &) {
        }
        try {
            const std::string where = ClientProgram::forEngine(engine)->whereClause(sql);
            require(where.empty() || where.find(vorn::UnicodeText::trimmed(sql)) != std::string::npos);
        } catch (const DatabaseDriverError &) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view sql(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> statements = SQLAnalyzerAndFormatter::splitStatements(sql);
    checkRating(sql);
    checkFormatting(sql, statements);
    screenForClients(sql);
    return 0;
}
