// SQLAnalyzerAndFormatter::isReadOnlyStatementText: the allow-list that read-only connections use.
//
// The text must be understood (every reading of the dialect cuts it alike), hold no unclosed quote or
// comment, and every statement under every reading must be a reading form that calls none of the
// built-in functions that write or signal even inside a read-only transaction.

#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLFunctionCalls.h"
#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornDBCore/SQLTools/SQLWords.h"

#include <algorithm>
#include <array>

namespace vorndb {

namespace {

using SegmentKind = SQLScanner::SegmentKind;

using SQLLexing::isBlank;
using SQLLexing::nextNonBlank;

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

// MariaDB writes a file on the server for INTO OUTFILE and INTO DUMPFILE even in a read-only
// transaction, and NEXT VALUE FOR moves a sequence: neither is a read, whatever the statement's first word.
bool writesFileOrSequence(const std::vector<SQLWords::Word> &words)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].upper == "OUTFILE" || words[i].upper == "DUMPFILE") {
            return true;
        }
        if (words[i].upper == "NEXT" && i + 2 < words.size() && words[i + 1].upper == "VALUE" &&
            words[i + 2].upper == "FOR") {
            return true;
        }
    }
    return false;
}

// The unquoted content of a "..." or `...` name, doubled quotes undone.
std::string quotedName(std::string_view quoted)
{
    std::string name;
    const char quote = quoted.front();
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        name.push_back(quoted[i]);
        if (quoted[i] == quote && quoted[i + 1] == quote) {
            ++i;
        }
    }
    return name;
}

// SQLite PRAGMAs that only report: settings read without a value, and the listing and checking forms
// that take an argument in parentheses. The name is read from the statement's own tokens: SQLite takes
// "name", 'name' and `name` for a pragma name, and blanking would hide them.
bool pragmaOnlyReads(std::string_view statement, const SQLLexicalRules &rules)
{
    static constexpr std::array<std::string_view, 12> withArgument = {
        "TABLE_INFO",       "TABLE_XINFO",       "TABLE_LIST",      "INDEX_INFO",  "INDEX_LIST",   "INDEX_XINFO",
        "FOREIGN_KEY_LIST", "FOREIGN_KEY_CHECK", "INTEGRITY_CHECK", "QUICK_CHECK", "STORAGE_INFO", "SHOW"};
    static constexpr std::array<std::string_view, 45> settings = {
        "APPLICATION_ID", "AUTO_VACUUM", "AUTOMATIC_INDEX", "BUSY_TIMEOUT", "CACHE_SIZE", "CACHE_SPILL",
        "CELL_SIZE_CHECK", "COLLATION_LIST", "COMPILE_OPTIONS", "DATA_VERSION", "DATABASE_LIST", "DEFER_FOREIGN_KEYS",
        "ENCODING", "FOREIGN_KEYS", "FREELIST_COUNT", "FULLFSYNC", "FUNCTION_LIST", "JOURNAL_MODE",
        "JOURNAL_SIZE_LIMIT", "LOCKING_MODE", "MAX_PAGE_COUNT", "MMAP_SIZE", "MODULE_LIST", "PAGE_COUNT", "PAGE_SIZE",
        "PRAGMA_LIST", "QUERY_ONLY", "READ_UNCOMMITTED", "RECURSIVE_TRIGGERS", "SCHEMA_VERSION", "SECURE_DELETE",
        "SYNCHRONOUS", "TEMP_STORE", "THREADS", "TRUSTED_SCHEMA", "USER_VERSION", "WAL_AUTOCHECKPOINT",
        // DuckDB's reports.
        "VERSION", "PLATFORM", "DATABASE_SIZE", "SHOW_TABLES", "SHOW_TABLES_EXPANDED", "COLLATIONS", "USER_AGENT",
        "METADATA_INFO"};
    // The code tokens: PRAGMA, then [schema "."] name, then nothing or "(".
    std::vector<SQLScanner::Segment> tokens;
    SQLScanner scanner(statement, rules);
    while (auto segment = scanner.next()) {
        if (segment->kind != SegmentKind::blank && segment->kind != SegmentKind::lineComment &&
            segment->kind != SegmentKind::blockComment) {
            tokens.push_back(*segment);
        }
    }
    const auto isName = [](const SQLScanner::Segment &token) {
        return token.kind == SegmentKind::word || token.kind == SegmentKind::quotedIdentifier ||
               token.kind == SegmentKind::string;
    };
    if (tokens.empty() || !SQLLexing::equalsKeyword(tokens.front().in(statement), "PRAGMA")) {
        return false;
    }
    std::size_t nameIndex = 1;
    if (tokens.size() >= 4 && isName(tokens[1]) && tokens[2].in(statement) == ".") {
        nameIndex = 3;
    }
    if (tokens.size() <= nameIndex || !isName(tokens[nameIndex])) {
        return false;
    }
    const SQLScanner::Segment &nameToken = tokens[nameIndex];
    const std::string name =
        SQLLexing::asciiUpper(nameToken.kind == SegmentKind::word ? std::string(nameToken.in(statement))
                                                                  : quotedName(nameToken.in(statement)));
    auto listed = [&](const auto &list) { return std::find(list.begin(), list.end(), name) != list.end(); };
    if (tokens.size() == nameIndex + 1) {
        return listed(settings) || listed(withArgument);
    }
    return tokens[nameIndex + 1].in(statement) == "(" && listed(withArgument);
}

// The words without UNPIVOT's `INTO NAME k VALUE v...`, where INTO names the columns the statement makes.
std::vector<SQLWords::Word> withoutUnpivotInto(const std::vector<SQLWords::Word> &words)
{
    std::vector<SQLWords::Word> kept;
    kept.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].upper == "INTO" && i + 1 < words.size() && words[i + 1].upper == "NAME") {
            ++i;
            continue;
        }
        kept.push_back(words[i]);
    }
    return kept;
}

// `raw` is the statement's own text beside `blanked`.
bool statementOnlyReads(std::string_view blanked, std::string_view raw, const SQLLexicalRules &rules)
{
    const auto words = SQLWords::cut(blanked);
    if (words.empty()) {
        return true;
    }
    if (writesFileOrSequence(words)) {
        return false;
    }
    const std::string &first = words.front().upper;
    // DuckDB also reads with FROM first (`FROM t`, `FROM t SELECT a`), with SUMMARIZE, and with its PIVOT and
    // UNPIVOT statements (UNPIVOT's INTO NAME ... VALUE names the columns it makes, no table).
    if (first == "PIVOT" || first == "UNPIVOT") {
        return queryChangesNothing(blanked, withoutUnpivotInto(words));
    }
    if (first == "SELECT" || first == "WITH" || first == "VALUES" || first == "TABLE" || first == "FROM" ||
        first == "SUMMARIZE") {
        return queryChangesNothing(blanked, words);
    }
    if (first == "SHOW") {
        return true;
    }
    // MariaDB's DESCRIBE is EXPLAIN by another name.
    if (first == "EXPLAIN" || first == "DESCRIBE" || first == "DESC") {
        return !SQLWords::explainRunsStatement(blanked, raw, words);
    }
    if (first == "PRAGMA") {
        return pragmaOnlyReads(raw, rules);
    }
    return false;
}

// Built-in functions that write or signal although the transaction is read-only: large objects,
// sequences, settings, backend signals, replication, advisory locks, statistics resets, remote
// connections and extension loading. Names are compared lower-case (a quoted name as written).
bool isWritingFunction(std::string_view name)
{
    static constexpr std::array<std::string_view, 25> exact = {
        "lowrite",
        // Run SQL given as a string, which the gate
        // cannot read: it may write or turn
        // read-only off.
        "query_to_xml", "query_to_xmlschema", "query_to_xml_and_xmlschema", "cursor_to_xml", "cursor_to_xmlschema",
        "ts_stat", "ts_rewrite",
        // Signals other sessions.
        "pg_notify", "nextval", "setval", "set_config", "pg_reload_conf", "pg_rotate_logfile", "pg_promote",
        "pg_switch_wal", "pg_create_restore_point", "pg_backup_start", "pg_backup_stop", "pg_start_backup",
        "pg_stop_backup", "pg_wal_replay_pause", "pg_wal_replay_resume", "load_extension",
        "pg_import_system_collations"};
    static constexpr std::array<std::string_view, 12> prefixes = {"lo_",
                                                                  "pg_terminate_backend",
                                                                  "pg_cancel_backend",
                                                                  "pg_log_backend_memory_contexts",
                                                                  "pg_replication_origin",
                                                                  "pg_logical_",
                                                                  "pg_advisory_",
                                                                  "pg_try_advisory_",
                                                                  "pg_stat_reset",
                                                                  "pg_stat_statements_reset",
                                                                  "dblink",
                                                                  "pg_file_"};
    if (name == "lo_get") {
        return false; // reads a large object
    }
    if (name.find("replication_slot") != std::string_view::npos) {
        return !name.starts_with("pg_get_") && name != "pg_replication_slots";
    }
    return std::find(exact.begin(), exact.end(), name) != exact.end() ||
           std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return name.starts_with(p); });
}

// Whether the text, read by `rules`, holds an unclosed part, a client command or a Unicode-escaped name
// (U&"..." can spell any function).
bool holdsForbiddenLexeme(std::string_view sql, const SQLLexicalRules &rules)
{
    SQLScanner scanner(sql, rules);
    std::string_view previousCode;
    while (auto segment = scanner.next()) {
        const std::string_view text = segment->in(sql);
        switch (segment->kind) {
        case SegmentKind::blank:
        case SegmentKind::lineComment:
        case SegmentKind::blockComment:
            if (!segment->closed) {
                return true;
            }
            continue;
        case SegmentKind::quotedIdentifier:
        case SegmentKind::string:
        case SegmentKind::dollarQuoted:
            if (!segment->closed || (text.front() != '\'' && previousCode == "&")) {
                return true;
            }
            break;
        case SegmentKind::symbol:
            if (text == "\\") {
                return true; // a client's meta-command
            }
            break;
        case SegmentKind::executableMarker: continue;
        default: break;
        }
        previousCode = text;
    }
    return false;
}

// Whether the text calls a writing function under any reading: `name(`, or a name after "." as
// PostgreSQL's functional notation `(x).f` calls f(x) (and MariaDB's Oracle mode `sq.nextval`). A column
// that shares such a name is refused too when written after a ".": a refusal, never a write.
bool callsWritingFunction(std::string_view sql, SQLDialect dialect)
{
    const std::vector<SQLFunctionCall> calls = calledFunctions(sql, dialect);
    return std::any_of(calls.begin(), calls.end(),
                       [](const SQLFunctionCall &call) { return isWritingFunction(call.name); });
}

} // namespace

bool SQLAnalyzerAndFormatter::isReadOnlyStatementText(std::string_view sql, SQLDialect dialect)
{
    if (SQLLexing::holdsNul(sql)) {
        return false;
    }
    const std::vector<SQLLexicalRules> readings = SQLLexing::readingsFor(sql, dialect);
    std::vector<std::vector<SQLStatementRange>> cuts;
    for (const SQLLexicalRules &rules : readings) {
        cuts.push_back(SQLLexing::cut(sql, rules));
        if (cuts.back() != cuts.front()) {
            return false; // not understood
        }
    }
    if (callsWritingFunction(sql, dialect)) {
        return false;
    }
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (holdsForbiddenLexeme(sql, readings[i])) {
            return false;
        }
        const std::string blanked = SQLLexing::blankedInPlace(sql, readings[i]);
        for (const SQLStatementRange &range : cuts[i]) {
            if (!statementOnlyReads(std::string_view(blanked).substr(range.begin, range.end - range.begin),
                                    sql.substr(range.begin, range.end - range.begin), readings[i])) {
                return false;
            }
        }
    }
    return true;
}

} // namespace vorndb
