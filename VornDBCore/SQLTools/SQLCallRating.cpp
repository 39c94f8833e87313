// The safety rating's view of the calls a statement makes: it fails closed on every call it cannot read.

#include "VornDBCore/SQLTools/SQLCallRating.h"

#include "VornDBCore/SQLTools/MySQLReadingFunctions.h"
#include "VornDBCore/SQLTools/SQLFunctionCalls.h"
#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"

#include <algorithm>
#include <array>

namespace vorndb::SQLCallRating {
namespace {

// Sorted, so a lookup is a binary search. Built-ins of PostgreSQL, SQLite and DuckDB that only read.
constexpr auto readingBuiltIns = std::to_array<std::string_view>({
    "abs",
    "acos",
    "acosh",
    "age",
    "any_value",
    "approx_count_distinct",
    "approx_quantile",
    "arg_max",
    "arg_min",
    "argmax",
    "argmin",
    "array",
    "array_agg",
    "array_append",
    "array_cat",
    "array_contains",
    "array_dims",
    "array_distinct",
    "array_extract",
    "array_fill",
    "array_length",
    "array_lower",
    "array_ndims",
    "array_position",
    "array_positions",
    "array_prepend",
    "array_remove",
    "array_replace",
    "array_slice",
    "array_to_json",
    "array_to_string",
    "array_upper",
    "ascii",
    "asin",
    "asinh",
    "atan",
    "atan2",
    "atanh",
    "avg",
    "bit_and",
    "bit_count",
    "bit_length",
    "bit_or",
    "bit_xor",
    "bool_and",
    "bool_or",
    "btrim",
    "cardinality",
    "case",
    "cast",
    "cbrt",
    "ceil",
    "ceiling",
    "char",
    "char_length",
    "character_length",
    "chr",
    "clock_timestamp",
    "coalesce",
    "col_description",
    "concat",
    "concat_ws",
    "contains",
    "corr",
    "cos",
    "cosh",
    "cot",
    "count",
    "count_star",
    "covar_pop",
    "covar_samp",
    "cume_dist",
    "current_database",
    "current_date",
    "current_schema",
    "current_schemas",
    "current_setting",
    "current_time",
    "current_timestamp",
    "current_user",
    "date",
    "date_add",
    "date_bin",
    "date_diff",
    "date_format",
    "date_part",
    "date_sub",
    "date_trunc",
    "datediff",
    "datepart",
    "datesub",
    "datetime",
    "datetrunc",
    "day",
    "dayname",
    "dayofmonth",
    "dayofweek",
    "dayofyear",
    "decode",
    "degrees",
    "dense_rank",
    "div",
    "duckdb_columns",
    "duckdb_constraints",
    "duckdb_databases",
    "duckdb_functions",
    "duckdb_indexes",
    "duckdb_schemas",
    "duckdb_settings",
    "duckdb_tables",
    "duckdb_views",
    "encode",
    "ends_with",
    "epoch",
    "epoch_ms",
    "every",
    "exists",
    "exp",
    "extract",
    "factorial",
    "filter",
    "first",
    "first_value",
    "flatten",
    "floor",
    "format",
    "format_type",
    "gamma",
    "gcd",
    "gen_random_uuid",
    "generate_series",
    "generate_subscripts",
    "get_bit",
    "get_byte",
    "glob",
    "greatest",
    "group_concat",
    "grouping",
    "has_any_column_privilege",
    "has_column_privilege",
    "has_database_privilege",
    "has_function_privilege",
    "has_schema_privilege",
    "has_sequence_privilege",
    "has_table_privilege",
    "hash",
    "hex",
    "histogram",
    "hour",
    "ifnull",
    "iif",
    "ilike",
    "in",
    "inet_client_addr",
    "inet_server_addr",
    "initcap",
    "instr",
    "isfinite",
    "isodow",
    "isoyear",
    "json",
    "json_agg",
    "json_array",
    "json_array_length",
    "json_build_array",
    "json_build_object",
    "json_each",
    "json_each_text",
    "json_extract",
    "json_extract_path",
    "json_extract_path_text",
    "json_extract_string",
    "json_group_array",
    "json_group_object",
    "json_insert",
    "json_keys",
    "json_object",
    "json_object_agg",
    "json_object_keys",
    "json_patch",
    "json_populate_record",
    "json_quote",
    "json_remove",
    "json_replace",
    "json_set",
    "json_structure",
    "json_transform",
    "json_tree",
    "json_type",
    "json_typeof",
    "json_valid",
    "jsonb_agg",
    "jsonb_array_elements",
    "jsonb_array_elements_text",
    "jsonb_array_length",
    "jsonb_build_array",
    "jsonb_build_object",
    "jsonb_each",
    "jsonb_each_text",
    "jsonb_extract_path",
    "jsonb_extract_path_text",
    "jsonb_insert",
    "jsonb_object",
    "jsonb_object_agg",
    "jsonb_object_keys",
    "jsonb_path_exists",
    "jsonb_path_query",
    "jsonb_path_query_array",
    "jsonb_path_query_first",
    "jsonb_pretty",
    "jsonb_set",
    "jsonb_strip_nulls",
    "jsonb_typeof",
    "julianday",
    "justify_days",
    "justify_hours",
    "justify_interval",
    "kurtosis",
    "lag",
    "last",
    "last_day",
    "last_insert_rowid",
    "last_value",
    "lcm",
    "lead",
    "least",
    "left",
    "len",
    "length",
    "levenshtein",
    "like",
    "likelihood",
    "likely",
    "list",
    "list_aggregate",
    "list_concat",
    "list_contains",
    "list_distinct",
    "list_extract",
    "list_filter",
    "list_sort",
    "list_transform",
    "list_value",
    "ln",
    "lo_get",
    "lo_open",
    "localtime",
    "localtimestamp",
    "log",
    "log10",
    "log2",
    "loread",
    "lower",
    "lpad",
    "ltrim",
    "make_date",
    "make_interval",
    "make_time",
    "make_timestamp",
    "make_timestamptz",
    "max",
    "md5",
    "median",
    "min",
    "minute",
    "mod",
    "mode",
    "month",
    "monthname",
    "nextafter",
    "now",
    "nth_value",
    "ntile",
    "nullif",
    "num_nonnulls",
    "num_nulls",
    "obj_description",
    "octet_length",
    "overlay",
    "percent_rank",
    "percentile_cont",
    "percentile_disc",
    "pg_backend_pid",
    "pg_column_size",
    "pg_database_size",
    "pg_encoding_to_char",
    "pg_get_constraintdef",
    "pg_get_expr",
    "pg_get_indexdef",
    "pg_get_userbyid",
    "pg_get_viewdef",
    "pg_indexes_size",
    "pg_is_in_recovery",
    "pg_postmaster_start_time",
    "pg_relation_size",
    "pg_size_pretty",
    "pg_table_is_visible",
    "pg_table_size",
    "pg_tablespace_size",
    "pg_total_relation_size",
    "pg_typeof",
    "phraseto_tsquery",
    "pi",
    "plainto_tsquery",
    "position",
    "pow",
    "power",
    "pragma_foreign_key_list",
    "pragma_index_list",
    "pragma_table_info",
    "printf",
    "quarter",
    "quote",
    "quote_ident",
    "quote_literal",
    "quote_nullable",
    "radians",
    "random",
    "randomblob",
    "range",
    "rank",
    "read_csv",
    "read_csv_auto",
    "read_json",
    "read_json_auto",
    "read_parquet",
    "regexp_count",
    "regexp_extract",
    "regexp_full_match",
    "regexp_instr",
    "regexp_like",
    "regexp_match",
    "regexp_matches",
    "regexp_replace",
    "regexp_split_to_array",
    "regexp_split_to_table",
    "regexp_substr",
    "regr_slope",
    "repeat",
    "replace",
    "reverse",
    "right",
    "round",
    "row",
    "row_number",
    "row_to_json",
    "rpad",
    "rtrim",
    "scale",
    "second",
    "set_bit",
    "set_byte",
    "set_config",
    "setweight",
    "sha1",
    "sha256",
    "sign",
    "similar",
    "sin",
    "sinh",
    "skewness",
    "split_part",
    "sqlite_version",
    "sqrt",
    "starts_with",
    "statement_timestamp",
    "stddev",
    "stddev_pop",
    "stddev_samp",
    "str_split",
    "str_to_date",
    "strftime",
    "string_agg",
    "string_split",
    "string_to_array",
    "strpos",
    "strptime",
    "struct_extract",
    "struct_pack",
    "substr",
    "substring",
    "sum",
    "tan",
    "tanh",
    "time",
    "timeofday",
    "timestamp",
    "to_ascii",
    "to_char",
    "to_date",
    "to_hex",
    "to_json",
    "to_jsonb",
    "to_number",
    "to_regclass",
    "to_timestamp",
    "to_tsquery",
    "to_tsvector",
    "total",
    "total_changes",
    "transaction_timestamp",
    "translate",
    "trim",
    "trunc",
    "try_cast",
    "ts_headline",
    "ts_rank",
    "typeof",
    "unicode",
    "unistr",
    "unixepoch",
    "unlikely",
    "unnest",
    "upper",
    "uuid",
    "var_pop",
    "var_samp",
    "variance",
    "version",
    "websearch_to_tsquery",
    "week",
    "weekday",
    "width_bucket",
    "xmlagg",
    "xmlelement",
    "year",
    "yearweek",
    "zeroblob",
});

// Words of the grammar and type names that stand before "(" without calling anything.
constexpr auto grammarWords = std::to_array<std::string_view>({
    "all",        "and",        "any",        "array",    "as",      "asc",     "between",     "bigint",
    "bit",        "boolean",    "by",         "case",     "cast",    "char",    "character",   "check",
    "columns",    "conflict",   "constraint", "cross",    "cube",    "date",    "datetime",    "dec",
    "decimal",    "default",    "desc",       "distinct", "double",  "else",    "end",         "except",
    "exists",     "filter",     "float",      "for",      "foreign", "from",    "full",        "group",
    "grouping",   "having",     "if",         "ilike",    "in",      "index",   "inner",       "int",
    "integer",    "intersect",  "interval",   "is",       "join",    "key",     "lateral",     "left",
    "like",       "limit",      "lock",       "matched",  "natural", "nested",  "not",         "nowait",
    "null",       "numeric",    "nvarchar",   "on",       "only",    "or",      "order",       "ordinality",
    "outer",      "over",       "partition",  "pivot",    "primary", "range",   "real",        "recursive",
    "references", "repeatable", "returning",  "right",    "rollup",  "row",     "rows",        "select",
    "set",        "sets",       "skip",       "smallint", "some",    "table",   "tablesample", "then",
    "time",       "timestamp",  "tinyint",    "union",    "unique",  "unpivot", "using",       "values",
    "varbinary",  "varchar",    "varying",    "when",     "where",   "window",  "with",        "within",
});

// binary_search gives right answers only on a sorted range, so an entry put in the wrong place
// would be missed at run time. The assertion turns that mistake into a failed build. Order is by
// byte, which places "_" (0x5F) before the lower-case letters and after the digits: "atan2" comes
// before "atanh", and "count" before "count_star".
static_assert(std::is_sorted(readingBuiltIns.begin(), readingBuiltIns.end()));
static_assert(std::is_sorted(grammarWords.begin(), grammarWords.end()));

// Compares bytes exactly, with no case folding, so callers pass names in lower case. Any table
// given here must be sorted, and each one used in this namespace has an assertion for it.
bool listed(const auto &list, std::string_view name)
{
    return std::binary_search(list.begin(), list.end(), name);
}

// Functions that run SQL given as text or open a connection of their own, outside the statement's
// transaction: what they run is in a string the rating does not read.
bool runsSQLText(std::string_view name)
{
    // Searched from front to back, so the order is free. The array size must match the number of
    // names: a size left too large would fill the rest with empty views, which match an empty
    // name.
    static constexpr std::array<std::string_view, 19> names = {"connectby",
                                                               "crosstab",
                                                               "crosstab2",
                                                               "crosstab3",
                                                               "crosstab4",
                                                               "query_to_xml",
                                                               "query_to_xmlschema",
                                                               "query_to_xml_and_xmlschema",
                                                               "cursor_to_xml",
                                                               "xpath_table",
                                                               "ts_stat",
                                                               "ts_rewrite",
                                                               "query",
                                                               "query_table",
                                                               "postgres_execute",
                                                               "postgres_query",
                                                               "mysql_execute",
                                                               "mysql_query",
                                                               "sqlite_attach"};
    // The prefix test takes in the whole family at once, so dblink, dblink_exec and dblink_connect
    // all match without being listed. The other names must match in full: "query" matches,
    // "query_log" does not.
    return name.starts_with("dblink") || std::find(names.begin(), names.end(), name) != names.end();
}

// Functions whose writing the rating already rates by a rule of its own.
bool isLargeObjectWriter(std::string_view name)
{
    // A match makes unreadableCallIn report nothing for the call and go on to the next one. A name
    // added here without a rule elsewhere that rates it would therefore pass silently.
    static constexpr std::array<std::string_view, 10> writers = {
        "lo_creat", "lo_create", "lo_unlink",   "lo_import",     "lo_export",
        "lo_put",   "lowrite",   "lo_truncate", "lo_truncate64", "lo_from_bytea"};
    return std::find(writers.begin(), writers.end(), name) != writers.end();
}

// Destructive is the level that ends the scan in unreadableCallIn, so this finding is also the one
// returned. The name is put into both texts as the scan gives it.
Finding runsTextFinding(const std::string &name)
{
    return {SQLSafetyLevel::destructive, "RUNS_SQL_TEXT",
            "Calls " + name +
                ", which runs SQL given as text or opens a connection of its own; what it runs is not in the text "
                "and may change or delete data.",
            name + " çağırıyor; metin olarak verilen SQL'i çalıştırır ya da kendi bağlantısını açar; çalıştırdığı "
                   "şey metinde görünmez ve verileri değiştirebilir ya da silebilir."};
}

// Built-ins that move a sequence: a change, but no row or object goes.
bool movesSequence(std::string_view name)
{
    // Neither name is in readingBuiltIns, so the caller has to test for them before readsOnly, or
    // they would be rated destructive as unknown functions.
    return name == "nextval" || name == "setval";
}

// Caution is the one level here that does not stop the scan: the finding is held while later calls
// are read, and a destructive one replaces it.
Finding sequenceFinding(const std::string &name)
{
    return {SQLSafetyLevel::caution, "SEQUENCE_WRITE", "Calls " + name + ", which moves a sequence.",
            name + " çağırıyor; bir sırayı (sequence) ilerletir."};
}

// The answer for any name that no table vouches for, which is how the rating fails closed: a
// harmless user function gets the same level as one that deletes rows.
Finding unknownFinding(const std::string &name)
{
    return {SQLSafetyLevel::destructive, "UNKNOWN_FUNCTION",
            "Calls " + name + ", a function not known to leave data unchanged; it may change or delete data.",
            name + " çağırıyor; verileri değiştirmediği bilinmeyen bu fonksiyon verileri değiştirebilir ya da "
                   "silebilir."};
}

// Shares its keyword with unknownFinding, because the risk is the same once a stored function may
// answer to the name. Only the explanation differs, since the name itself is a known built-in.
Finding spacedFinding(const std::string &name)
{
    return {SQLSafetyLevel::destructive, "UNKNOWN_FUNCTION",
            "Calls " + name +
                " with a blank or comment before \"(\", which the server resolves to a stored function of that "
                "name when one exists; it may change or delete data.",
            name + " \"(\" öncesinde boşluk ya da yorumla çağrılıyor; sunucu bunu, varsa aynı adlı saklı bir "
                   "fonksiyona yönlendirir; verileri değiştirebilir ya da silebilir."};
}

// Decides by the first word whether a statement executes the calls written in it. CREATE is absent
// because unreadableCall handles it separately: only some of its forms run a query at once.
bool runsItsCalls(std::string_view word)
{
    // A statement kind missing from this list has its calls left unread by unreadableCall, so a
    // new kind that evaluates expressions belongs here. The size has to be kept equal to the
    // number of entries.
    static constexpr std::array<std::string_view, 21> kinds = {
        "SELECT", "WITH",      "VALUES", "TABLE",   "FROM",    "INSERT",  "REPLACE",
        "UPDATE", "DELETE",    "MERGE",  "SHOW",    "SET",     "EXPLAIN", "DESCRIBE",
        "DESC",   "SUMMARIZE", "COPY",   "ANALYZE", "ANALYSE", "PIVOT",   "UNPIVOT"};
    return std::any_of(kinds.begin(), kinds.end(),
                       [&](std::string_view kind) { return SQLLexing::equalsKeyword(word, kind); });
}

} // namespace

// Joins the tables of all engines without regard to the dialect, so a true answer means that some
// engine has such a reading built-in or grammar word, not that the current one does. readsOnly
// narrows this for MySQL.
bool isKnownReadingCall(std::string_view name)
{
    return listed(readingBuiltIns, name) || listed(grammarWords, name) || isMySQLReadingFunction(name);
}

namespace {

// DuckDB's hex decoder is its binary literal; elsewhere the name is free for a function of the user's. On
// MySQL/MariaDB only the built-ins the read-only gate passes read: any other name may be a stored function.
bool readsOnly(std::string_view name, SQLDialect dialect)
{
    // The list of the other engines is left out on purpose. A name such as string_agg is accepted
    // elsewhere through readingBuiltIns, but here it counts only if isMySQLReadingFunction knows
    // it, since a stored function could carry that name. Grammar words stay, or "IN (" would be
    // taken for an unknown call.
    if (dialect == SQLDialect::mysql) {
        return isMySQLReadingFunction(name) || listed(grammarWords, name);
    }
    // Reached by every dialect but MySQL, the unknown one included. from_hex is accepted for
    // DuckDB alone and is therefore kept out of the shared table, where it would be accepted for
    // all of them.
    return isKnownReadingCall(name) || (dialect == SQLDialect::duckdb && SQLLexing::equalsKeyword(name, "FROM_HEX"));
}

// The server's own operator spellings, and the grammar's tokens made of operator characters.
constexpr auto serverOperators = std::to_array<std::string_view>({
    "!!",  "!=",  "!~",  "!~*", "!~~", "!~~*", "#",   "##",  "#-",   "#>",  "#>>", "%",   "&",   "&&", "&<",  "&<|",
    "&>",  "*",   "*<",  "*<=", "*<>", "*=",   "*>",  "*>=", "+",    "-",   "->",  "->>", "-|-", "/",  "<",   "<->",
    "<<",  "<<=", "<<|", "<=",  "<>",  "<@",   "<^",  "=",   "=>",   ">",   ">=",  ">>",  ">>=", ">^", "?",   "?#",
    "?&",  "?-",  "?-|", "?|",  "?||", "@",    "@-@", "@>",  "@?",   "@@",  "@@@", "^",   "^@",  "|",  "|&>", "|/",
    "|>>", "||",  "||/", "~",   "~*",  "~<=~", "~<~", "~=",  "~>=~", "~>~", "~~",  "~~*",
});
// Operators are ordered by byte value too, so "!" (0x21) comes first and "~" (0x7E) last. A new
// spelling has to go in its byte position for the binary search to find it.
static_assert(std::is_sorted(serverOperators.begin(), serverOperators.end()));

// Built at compile time with one flag for each possible byte value, so the test in the scanning
// loop is a single array read. Bytes not named in the string stay false, including those of
// multi-byte characters.
constexpr std::array<bool, 256> operatorBytes = [] {
    std::array<bool, 256> bytes{};
    for (const char c : std::string_view("+-*/<>=~!@#%^&|`?")) {
        // char may be signed, and a byte of 0x80 or more would then become a negative index.
        // isOperatorByte needs the same cast for the same reason.
        bytes[static_cast<unsigned char>(c)] = true;
    }
    return bytes;
}();

bool isOperatorByte(char c)
{
    return operatorBytes[static_cast<unsigned char>(c)];
}

// Takes the spelling after trailing signs have been trimmed, so the message names the operator as
// the server reads it and not the whole run of symbols.
Finding userOperatorFinding(const std::string &spelling)
{
    return {SQLSafetyLevel::destructive, "UNKNOWN_OPERATOR",
            "Uses the operator " + spelling +
                ", which is not one of the server's own; it runs a function that may change or delete data.",
            spelling + " işlecini kullanıyor; sunucunun kendi işleçlerinden biri değil; verileri değiştirebilen ya "
                       "da silebilen bir fonksiyon çalıştırır."};
}

// Uses the keyword of an unknown function because the field syntax can end in a function call. The
// text alone cannot tell a real column from such a function, so the wording stays conditional.
Finding rowCallFinding(const std::string &name)
{
    return {SQLSafetyLevel::destructive, "UNKNOWN_FUNCTION",
            "Takes " + name +
                " of a row, which calls a function of that name on the row's type where one exists; it may change "
                "or delete data.",
            "Bir satırın " + name +
                " alanını alıyor; satırın türü için bu adda bir fonksiyon varsa onu çağırır; verileri "
                "değiştirebilir ya da silebilir."};
}

} // namespace

// Walks the statement word by word and returns the offset just past the AS that introduces the
// query. In "CREATE TABLE t AS SELECT 1" the AS covers bytes 15 and 16, so the result is 17 and
// the rest is " SELECT 1". It expects the blanked text, as words or parentheses inside quotes and
// comments would mislead it.
std::optional<std::size_t> createdFromQuery(std::string_view blanked)
{
    // CREATE [OR REPLACE] [GLOBAL|LOCAL] [TEMP|TEMPORARY|UNLOGGED] TABLE | MATERIALIZED VIEW name ... AS
    std::size_t depth = 0;
    // Set once the statement is known to create something filled from a query. Until then an AS
    // means nothing, and afterwards the words that rule a statement out are no longer looked at.
    bool table = false;
    std::string_view previous;
    for (std::size_t pos = 0; pos < blanked.size();) {
        const char c = blanked[pos];
        if (!SQLScanner::isWordByte(c)) {
            // Depth stops at zero instead of going below it: the counter is unsigned, so a stray
            // ")" would otherwise wrap to a huge value and hide every later AS.
            depth += c == '(' ? 1 : 0;
            depth -= c == ')' && depth > 0 ? 1 : 0;
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < blanked.size() && SQLScanner::isWordByte(blanked[end])) {
            ++end;
        }
        const std::string_view word = blanked.substr(pos, end - pos);
        // VIEW counts only straight after MATERIALIZED, which is why the previous word is kept.
        // This test has to come before the one that gives up on VIEW: it sets the flag that keeps
        // a materialized view from being turned away there.
        if (SQLLexing::equalsKeyword(word, "TABLE") ||
            (SQLLexing::equalsKeyword(word, "VIEW") && SQLLexing::equalsKeyword(previous, "MATERIALIZED"))) {
            table = true;
        }
        // The depth test skips an AS within parentheses. In "CREATE TABLE t (a int, b int
        // GENERATED ALWAYS AS (a * 2) STORED)" the AS stands at depth 1, so no query is found.
        if (table && depth == 0 && SQLLexing::equalsKeyword(word, "AS")) {
            return end;
        }
        // These forms store their code for later instead of running it now, so the calls in it are
        // not made by this statement. A plain VIEW ends here as well, since creating it does not
        // run its query.
        if (!table && (SQLLexing::equalsKeyword(word, "FUNCTION") || SQLLexing::equalsKeyword(word, "PROCEDURE") ||
                       SQLLexing::equalsKeyword(word, "TRIGGER") || SQLLexing::equalsKeyword(word, "VIEW"))) {
            return std::nullopt;
        }
        previous = word;
        pos = end;
    }
    // Reached by a table defined by its columns alone, and by other CREATE forms such as an index,
    // where no top-level AS follows TABLE.
    return std::nullopt;
}

// Chooses the part of the statement that is executed and leaves the rating of its calls to
// unreadableCallIn. An empty result means that nothing was found in code that runs, or that the
// statement kind is not one whose calls are read.
std::optional<Finding> unreadableCall(std::string_view raw, std::string_view blanked, const SQLLexicalRules &rules,
                                      SQLDialect dialect)
{
    const std::string_view word = SQLLexing::firstWord(blanked);
    std::size_t from = 0;
    if (SQLLexing::equalsKeyword(word, "CREATE")) {
        const auto query = createdFromQuery(blanked);
        if (!query) {
            return std::nullopt;
        }
        // The offset was found in the blanked text but is valid in both, because blanking keeps
        // every byte position. The same cut must be made in both views, or names and quotes would
        // no longer line up.
        from = *query;
    } else if (!runsItsCalls(word)) {
        return std::nullopt;
    }
    // For other statement kinds the offset is 0 and the whole statement is read. For CREATE,
    // starting after AS keeps the column list out, where a name before "(" need not be a call.
    return unreadableCallIn(raw.substr(from), blanked.substr(from), rules, dialect);
}

// Tests each call in a fixed order: text runners, sequence movers, names that are qualified or
// unknown, then MySQL's spaced built-ins. The first matching branch decides. The scan stops at the
// first destructive finding; a caution is kept and returned only if nothing worse follows.
std::optional<Finding> unreadableCallIn(std::string_view raw, std::string_view blanked, const SQLLexicalRules &rules,
                                        SQLDialect dialect)
{
    const bool mysql = dialect == SQLDialect::mysql;
    std::optional<Finding> found;
    // The callback's result steers the scan: true asks for the next call and false ends it. The
    // outcome is passed out through the captured finding.
    forEachWrittenCall(raw, blanked, rules, [&](const SQLFunctionCall &call) {
        // PostgreSQL's own schema, named, is no user's: pg_catalog.f is the built-in f.
        const bool builtInSchema = call.qualified && !mysql && call.qualifier == "pg_catalog";
        // Tested first and without looking at the qualifier, because extensions can be installed
        // in any schema: myschema.dblink_exec( is reported as running SQL text, not merely as
        // unknown. It also replaces a caution held from an earlier call.
        if (runsSQLText(call.name)) {
            found = runsTextFinding(call.name);
        } else if ((!call.qualified || builtInSchema) && movesSequence(call.name) && !mysql) {
            // Keeps the first sequence call, so a statement with nextval( followed by setval( is
            // reported under nextval. The test also prevents this branch from overwriting an
            // earlier finding.
            if (!found) {
                found = sequenceFinding(call.name);
            }
            return true; // a worse call may follow
        } else if ((call.qualified && !builtInSchema) || !readsOnly(call.name, dialect) || (mysql && call.quoted)) {
            // Reached by names in a schema other than pg_catalog, by names no table lists, and on
            // MySQL by quoted names. A schema makes even a familiar name doubtful: public.lower(
            // may be a user's function, while pg_catalog.lower( passes on dialects other than
            // MySQL.
            if (!isLargeObjectWriter(call.name)) {
                found = unknownFinding(call.name);
            }
        } else if (mysql && call.spaced && !call.quoted && !listed(grammarWords, call.name)) {
            // Only names that readsOnly has accepted get this far, so the blank before the
            // parenthesis is the sole doubt: upper(x) passes and upper (x) does not. Grammar words
            // are exempt because a blank is normal after them, as in "IN (1, 2)".
            found = spacedFinding(call.name);
        }
        // Goes on while nothing is found or only a caution is held. Stopping at the caution would
        // let "SELECT nextval('s'), f()" be rated by its harmless half, although f may delete
        // rows.
        return !found || found->level != SQLSafetyLevel::destructive;
    });
    return found;
}

// Makes one pass over the symbols and, only if that pass saw a dot after ")", a second one over
// the called names. An operator that is not listed is returned at once, so it takes precedence
// over a row field that stands earlier in the text.
std::optional<Finding> userOperatorOrRowCall(std::string_view raw, std::string_view blanked,
                                             const SQLLexicalRules &rules)
{
    // A cheap hint that the slower second pass is worth making. It says only that some dot follows
    // a closing parenthesis, not that a field of a row is read there.
    bool rowField = false;
    for (std::size_t pos = 0; pos < blanked.size();) {
        const char c = blanked[pos];
        if (c == '.') {
            std::size_t before = pos;
            // Steps back over blanks so that "(t) . f" is noticed like "(t).f". Comments are
            // blanks in this view, so one placed between the parenthesis and the dot hides
            // nothing.
            while (before > 0 && SQLLexing::isBlank(blanked[before - 1])) {
                --before;
            }
            rowField = rowField || (before > 0 && blanked[before - 1] == ')');
        }
        if (!isOperatorByte(c)) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        // Takes the longest run of operator bytes, as the server's lexer does. Symbols written
        // without a space between them form one spelling at first, and the trimming below decides
        // where it really ends.
        while (end < blanked.size() && isOperatorByte(blanked[end])) {
            ++end;
        }
        // The server's lexer: a longer operator does not end in + or - unless it holds one of ~!@#%^&|`?.
        std::string_view spelling = blanked.substr(pos, end - pos);
        // In "2*-3" the run is "*-"; it holds none of these characters, so the minus is cut off
        // and "*" is looked up. In "-|-" the "|" keeps the last minus in place, and the range
        // operator is found whole.
        if (spelling.find_first_of("~!@#%^&|`?") == std::string_view::npos) {
            // At least one character is left, so a lone "-" is still looked up and the outer loop
            // moves forward on every round.
            while (spelling.size() > 1 && (spelling.back() == '+' || spelling.back() == '-')) {
                spelling.remove_suffix(1);
            }
        }
        // The spelling must match in full. A run built from listed pieces, such as "<@>", is not
        // accepted because "<" and "@>" are, since the server would look for one operator of that
        // name.
        if (!listed(serverOperators, spelling)) {
            return userOperatorFinding(std::string(spelling));
        }
        // Advances by the trimmed length and not to the end of the run, so the signs cut off are
        // read next as operators of their own. After "*" in "2*-3" the scan resumes at "-".
        pos += spelling.size();
    }
    // Every operator is known by now, so without a dot after a parenthesis there is nothing left
    // that could call a user's function in one of these two ways.
    if (!rowField) {
        return std::nullopt;
    }
    std::optional<Finding> found;
    forEachCalledName(raw, blanked, rules, [&](const SQLFunctionCall &call) {
        // A name after a dot with no qualifier to go with it follows something other than a plain
        // name, as f does in (t).f. A name with a qualifier, as in s.f, is left to the call
        // rating.
        if (call.afterDot && call.qualifier.empty()) {
            found = rowCallFinding(call.name);
        }
        // Ends the scan with the first such field, so a statement with several of them is reported
        // under the first.
        return !found;
    });
    return found;
}

} // namespace vorndb::SQLCallRating
