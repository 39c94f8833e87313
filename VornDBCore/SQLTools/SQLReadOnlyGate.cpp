// SQLAnalyzerAndFormatter::isReadOnlyStatementText: the allow-list that read-only connections use.
//
// The splitter reads quotes, comments and dollar blocks one way; PostgreSQL, MySQL and SQLite each read
// some of them differently (backslash escapes, nested comments, "#" comments, executable comments,
// dollar quoting, brackets, psql meta-commands). Where such a difference could move a statement boundary
// the text is refused, so no statement can hide inside what the gate took for a literal or a comment.

#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLCharacterCursor.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornDBCore/SQLTools/SQLWords.h"
#include "VornKit/Foundation/UnicodeText.h"
#include "VornKit/Localization/CharacterBreaks.h"

#include <algorithm>
#include <array>

namespace vorndb {

namespace {

using SegmentKind = SQLScanner::SegmentKind;

constexpr std::string_view lexicalBytes = "'\"`;$\\-/*#[]";

// A byte with lexical meaning that shares its user-perceived character with another code point is no
// quote or terminator to the splitter, but still is one to every database.
bool hasJoinedLexicalByte(std::string_view sql)
{
    if (vorn::UnicodeText::isASCII(sql)) {
        return false;
    }
    const vorn::CharacterBreaks breaks(sql);
    for (std::size_t pos = 0; pos < sql.size(); ++pos) {
        if (lexicalBytes.find(sql[pos]) != std::string_view::npos &&
            !(breaks.isBoundary(pos) && breaks.isBoundary(pos + 1))) {
            return true;
        }
    }
    return false;
}

bool quotedPartIsAmbiguous(std::string_view part, char quote)
{
    const std::string_view content = part.substr(1);
    if (quote == '`') {
        // PostgreSQL has no backtick quoting, so psql cuts at what lies inside.
        return content.find_first_of(";'\"$\\") != std::string_view::npos ||
               content.find("--") != std::string_view::npos || content.find("/*") != std::string_view::npos;
    }
    // MySQL escapes with backslashes inside both quote kinds; PostgreSQL and SQLite do not.
    const char escaped[] = {'\\', quote, '\0'};
    return content.find(escaped) != std::string_view::npos;
}

bool blockCommentIsAmbiguous(std::string_view comment)
{
    // MySQL runs the body of "/*!" and "/*M!" comments; MySQL and SQLite do not nest comments.
    return comment.starts_with("/*!") || comment.starts_with("/*M!") ||
           comment.substr(2).find("/*") != std::string_view::npos;
}

bool lineCommentIsAmbiguous(std::string_view comment)
{
    // MySQL reads "--" as a comment only when a blank or control character follows it.
    return comment.size() > 2 && static_cast<unsigned char>(comment[2]) > ' ';
}

bool hasAmbiguousLexing(std::string_view sql)
{
    if (hasJoinedLexicalByte(sql)) {
        return true;
    }
    SQLCharacterCursor cursor(sql);
    SQLScanner scanner(cursor);
    // "#" starts a comment to MySQL up to the line end; "[" opens an identifier to SQLite up to "]".
    bool hashOnLine = false;
    bool bracketOpen = false;
    while (auto segment = scanner.next()) {
        const std::string_view text = sql.substr(segment->begin, segment->end - segment->begin);
        if (segment->kind == SegmentKind::code) {
            switch (text.front()) {
            case '\\': return true; // a psql meta-command
            case '#': hashOnLine = true; break;
            case '[': bracketOpen = true; break;
            case ']': bracketOpen = false; break;
            case '\n':
            case '\r': hashOnLine = false; break;
            default: break;
            }
            continue;
        }
        if (hashOnLine || bracketOpen || !segment->closed) {
            return true;
        }
        switch (segment->kind) {
        case SegmentKind::quoted:
            if (quotedPartIsAmbiguous(text, text.front())) {
                return true;
            }
            break;
        case SegmentKind::blockComment:
            if (blockCommentIsAmbiguous(text)) {
                return true;
            }
            break;
        case SegmentKind::lineComment:
            if (lineCommentIsAmbiguous(text)) {
                return true;
            }
            break;
        case SegmentKind::dollarQuoted: return true; // only PostgreSQL knows dollar quoting
        case SegmentKind::code:
        case SegmentKind::terminator: break;
        }
    }
    return false;
}

// The next character after `pos` that is not white space, or 0.
char nextNonBlank(std::string_view blanked, std::size_t pos)
{
    while (pos < blanked.size() && SQLCharacterCursor::isWhiteSpace(static_cast<unsigned char>(blanked[pos]))) {
        ++pos;
    }
    return pos < blanked.size() ? blanked[pos] : '\0';
}

// SELECT, WITH, VALUES and TABLE read unless they hold a data-changing statement (a common table
// expression of PostgreSQL) or write somewhere with INTO; "FOR UPDATE" locks rows and is refused too.
// REPLACE followed by "(" is the string function every engine has, not MySQL's statement.
bool queryChangesNothing(std::string_view blanked, const std::vector<SQLWords::Word> &words)
{
    static constexpr std::array<std::string_view, 5> changing = {"INSERT", "UPDATE", "DELETE", "MERGE", "INTO"};
    return std::none_of(words.begin() + 1, words.end(), [&](const SQLWords::Word &word) {
        if (word.upper == "REPLACE") {
            return nextNonBlank(blanked, word.end) != '(';
        }
        return std::find(changing.begin(), changing.end(), word.upper) != changing.end();
    });
}

// SQLite PRAGMAs that only report: settings read without a value, and the listing and checking forms
// that take an argument in parentheses.
bool pragmaOnlyReads(std::string_view blanked, const std::vector<SQLWords::Word> &words)
{
    static constexpr std::array<std::string_view, 10> withArgument = {
        "TABLE_INFO",  "TABLE_XINFO",      "TABLE_LIST",        "INDEX_INFO",      "INDEX_LIST",
        "INDEX_XINFO", "FOREIGN_KEY_LIST", "FOREIGN_KEY_CHECK", "INTEGRITY_CHECK", "QUICK_CHECK"};
    static constexpr std::array<std::string_view, 37> settings = {
        "APPLICATION_ID",     "AUTO_VACUUM",    "AUTOMATIC_INDEX",    "BUSY_TIMEOUT",
        "CACHE_SIZE",         "CACHE_SPILL",    "CELL_SIZE_CHECK",    "COLLATION_LIST",
        "COMPILE_OPTIONS",    "DATA_VERSION",   "DATABASE_LIST",      "DEFER_FOREIGN_KEYS",
        "ENCODING",           "FOREIGN_KEYS",   "FREELIST_COUNT",     "FULLFSYNC",
        "FUNCTION_LIST",      "JOURNAL_MODE",   "JOURNAL_SIZE_LIMIT", "LOCKING_MODE",
        "MAX_PAGE_COUNT",     "MMAP_SIZE",      "MODULE_LIST",        "PAGE_COUNT",
        "PAGE_SIZE",          "PRAGMA_LIST",    "QUERY_ONLY",         "READ_UNCOMMITTED",
        "RECURSIVE_TRIGGERS", "SCHEMA_VERSION", "SECURE_DELETE",      "SYNCHRONOUS",
        "TEMP_STORE",         "THREADS",        "TRUSTED_SCHEMA",     "USER_VERSION",
        "WAL_AUTOCHECKPOINT"};
    if (words.size() < 2) {
        return false;
    }
    std::size_t nameIndex = 1;
    if (words.size() >= 3 && nextNonBlank(blanked, words[1].end) == '.') {
        nameIndex = 2; // schema.name
    }
    const SQLWords::Word &name = words[nameIndex];
    const char after = nextNonBlank(blanked, name.end);
    auto listed = [&](const auto &list) { return std::find(list.begin(), list.end(), name.upper) != list.end(); };
    if (after == '\0') {
        return listed(settings) || listed(withArgument);
    }
    return after == '(' && listed(withArgument);
}

bool statementOnlyReads(std::string_view blanked)
{
    const auto words = SQLWords::cut(blanked);
    if (words.empty()) {
        return true;
    }
    const std::string &first = words.front().upper;
    if (first == "SELECT" || first == "WITH" || first == "VALUES" || first == "TABLE") {
        return queryChangesNothing(blanked, words);
    }
    if (first == "SHOW" || first == "DESCRIBE" || first == "DESC") {
        return true;
    }
    if (first == "EXPLAIN") {
        return std::none_of(words.begin(), words.end(), [](const SQLWords::Word &word) {
            return word.upper == "ANALYZE" || word.upper == "ANALYSE";
        });
    }
    if (first == "PRAGMA") {
        return pragmaOnlyReads(blanked, words);
    }
    return false;
}

} // namespace

bool SQLAnalyzerAndFormatter::isReadOnlyStatementText(std::string_view sql)
{
    if (hasAmbiguousLexing(sql)) {
        return false;
    }
    const auto statements = splitStatements(sql);
    return std::all_of(statements.begin(), statements.end(), [](const std::string &statement) {
        return statementOnlyReads(stripCommentsAndLiterals(statement));
    });
}

} // namespace vorndb
