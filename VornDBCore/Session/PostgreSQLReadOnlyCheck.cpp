/*
 * Asks the server what a text would call before the text is run. forText builds a script that
 * records lists of refused object ids, selects them, and PREPAREs the queries of the text, which
 * makes the server parse and rewrite them without running them and report the resulting trees as
 * messages. judge compares the ids that readTrees finds in those messages with the lists, while
 * refusalIn reads the error raised when the script stops early. nameStatement then gives the query
 * that turns a refused id into a name. The script relies on transaction-local settings, so it has
 * to run as a whole inside one transaction.
 */
#include "VornDBCore/Session/PostgreSQLReadOnlyCheck.h"

#include "VornDBCore/Models/UUID.h"
#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornKit/Text/Hex.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <vector>

namespace vorndb {
namespace {

using SegmentKind = SQLScanner::SegmentKind;

// Volatile functions of the server that only read what may change under them: random numbers, the clock,
// sizes on disk, the recovery state, lock and sampling reports.
constexpr std::string_view volatileReaders =
    "'random', 'random_normal', 'clock_timestamp', 'timeofday', 'gen_random_uuid', 'pg_relation_size', "
    "'pg_total_relation_size', 'pg_table_size', 'pg_indexes_size', 'pg_database_size', 'pg_tablespace_size', "
    "'pg_is_in_recovery', 'pg_last_xact_replay_timestamp', 'pg_lock_status', 'system', 'bernoulli'";

// The server's own functions that run a query they are given or build (a table's, a schema's, a whole
// database's), whatever their marking.
constexpr std::string_view queryRunners = "^(query|table|schema|database|cursor)_to_xml";

// Runs first, under a search path of the catalogue alone, so no name or operator of ours resolves to a
// user's object. It keeps the lists for the statement after it, and refuses names in the text whose
// literals would meet a check by such code while the statements are prepared: a type, a relation with
// a column of it, a function taking or giving it.
std::string listsBlock(const std::string &tag, const std::string &marker, const std::string &words)
{
    // The three lists build on one another, so their order matters: bad_op looks for operators
    // backed by bad_fn, and bad_type for domain checks that call either. A function lands in
    // bad_fn as soon as one of the conditions inside NOT fails, so an unfamiliar function is
    // refused by default. The first set_config is written with its schema because the narrow path
    // holds only after it; later names can be bare. The old path comes back at the end, since the
    // prepared queries must resolve their names as the user's own statements would.
    return "DO " + tag +
           "\nDECLARE\n"
           "    old_path pg_catalog.text := pg_catalog.current_setting('search_path');\n"
           "    words pg_catalog.text[];\n"
           "    bad_fn pg_catalog.oid[];\n"
           "    bad_op pg_catalog.oid[];\n"
           "    bad_type pg_catalog.oid[];\n"
           "    hit pg_catalog.text;\n"
           "BEGIN\n"
           "    PERFORM pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true);\n"
           "    PERFORM set_config('jit', 'off', true);\n"
           "    words := ARRAY[" +
           words +
           "]::text[];\n"
           "    SELECT coalesce(array_agg(p.oid), '{}') INTO bad_fn FROM pg_proc p\n"
           "    WHERE NOT (p.oid < 16384 AND p.pronamespace = 'pg_catalog'::regnamespace\n"
           "        AND p.oid NOT IN (SELECT e.objid FROM pg_depend e\n"
           "            WHERE e.classid = 'pg_proc'::regclass AND e.deptype = 'e')\n"
           "        AND (p.provolatile IN ('i', 's') OR p.proname IN (" +
           std::string(volatileReaders) +
           "))\n"
           "        AND p.proname !~ '" +
           std::string(queryRunners) +
           "'\n"
           "        AND p.oid NOT IN (SELECT a.aggfnoid FROM pg_aggregate a, pg_proc s WHERE s.provolatile = 'v'\n"
           "            AND s.oid = ANY (ARRAY[a.aggtransfn, a.aggfinalfn, a.aggcombinefn, a.aggserialfn,\n"
           "                a.aggdeserialfn, a.aggmtransfn, a.aggminvtransfn, a.aggmfinalfn]::oid[])));\n"
           // Sorting, grouping and hashing call the support functions of the operator's btree and hash families.
           "    SELECT coalesce(array_agg(o.oid), '{}') INTO bad_op FROM pg_operator o\n"
           "    WHERE o.oprcode = ANY (bad_fn) OR o.oid IN (SELECT m.amopopr FROM pg_amop m\n"
           "        JOIN pg_am am ON am.oid = m.amopmethod AND am.amname IN ('btree', 'hash')\n"
           "        JOIN pg_amproc r ON r.amprocfamily = m.amopfamily WHERE r.amproc = ANY (bad_fn));\n"
           // A domain whose check calls such code, and every type built on it.
           "    WITH RECURSIVE t(oid) AS (\n"
           "        SELECT c.contypid FROM pg_constraint c\n"
           "        WHERE c.contypid <> 0 AND EXISTS (SELECT FROM regexp_matches(c.conbin::text,\n"
           "            ':(funcid|opfuncid|aggfnoid|winfnoid|opno) ([0-9]+)', 'g') m\n"
           "            WHERE (m[1] = 'opno' AND m[2]::oid = ANY (bad_op)) OR (m[1] <> 'opno' AND m[2]::oid = ANY "
           "(bad_fn)))\n"
           "        UNION\n"
           "        SELECT y.oid FROM pg_type y, t WHERE y.typbasetype = t.oid OR y.typelem = t.oid\n"
           "            OR y.oid IN (SELECT r.rngtypid FROM pg_range r WHERE r.rngsubtype = t.oid\n"
           "                UNION SELECT r.rngmultitypid FROM pg_range r WHERE r.rngsubtype = t.oid)\n"
           "            OR y.typrelid IN (SELECT a.attrelid FROM pg_attribute a WHERE a.atttypid = t.oid\n"
           "                AND NOT a.attisdropped))\n"
           "    SELECT coalesce(array_agg(oid), '{}') INTO bad_type FROM t;\n"
           "    PERFORM set_config('vorndb.functions', array_to_string(bad_fn, ' '), true);\n"
           "    PERFORM set_config('vorndb.operators', array_to_string(bad_op, ' '), true);\n"
           "    PERFORM set_config('vorndb.types', array_to_string(bad_type, ' '), true);\n"
           "    PERFORM set_config('vorndb.foreign', coalesce((SELECT string_agg(oid::text, ' ') FROM pg_class\n"
           "        WHERE relkind = 'f'), ''), true);\n"
           "    IF bad_type <> '{}' THEN\n"
           "        SELECT x.kind || ' ' || x.oid INTO hit FROM (\n"
           "            SELECT 'type' AS kind, y.oid FROM pg_type y WHERE y.oid = ANY (bad_type) AND y.typname = ANY "
           "(words)\n"
           "            UNION ALL SELECT 'relation', c.oid FROM pg_class c WHERE c.relname = ANY (words)\n"
           "                AND c.oid IN (SELECT a.attrelid FROM pg_attribute a WHERE a.atttypid = ANY (bad_type))\n"
           "            UNION ALL SELECT 'function', p.oid FROM pg_proc p WHERE p.proname = ANY (words)\n"
           "                AND (p.prorettype = ANY (bad_type) OR p.proargtypes::oid[] && bad_type\n"
           "                    OR coalesce(p.proallargtypes && bad_type, false))) x LIMIT 1;\n"
           "        IF hit IS NOT NULL THEN\n"
           "            RAISE EXCEPTION '" +
           marker +
           " %', hit;\n"
           "        END IF;\n"
           "    END IF;\n"
           "    PERFORM set_config('search_path', old_path, true);\n"
           "END " +
           tag + ";\n";
}

// Every name the text writes, as the server folds it, each travelling as hex so that no byte of it is
// read as SQL.
std::string wordsOf(std::string_view sql)
{
    std::vector<std::string> names;
    // The text can have more than one lexical reading, for instance over where a string ends.
    // Names are gathered from all of them, so one that shows up as a name in a single reading is
    // still checked.
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, SQLDialect::postgresql)) {
        SQLScanner scanner(sql, rules);
        while (auto segment = scanner.next()) {
            const std::string_view text = segment->in(sql);
            if (segment->kind == SegmentKind::word) {
                names.push_back(SQLLexing::asciiLower(text));
            } else if (segment->kind == SegmentKind::quotedIdentifier && text.size() >= 2) {
                std::string name;
                // Drops the outer quotes and turns a doubled quote into one: for "a""b" the loop
                // copies a, copies the quote at index 2 and skips its twin at 3, then copies b,
                // giving a"b. Case is kept, as the server does not fold quoted names.
                for (std::size_t i = 1; i + 1 < text.size(); ++i) {
                    name.push_back(text[i]);
                    if (text[i] == '"' && text[i + 1] == '"') {
                        ++i;
                    }
                }
                names.push_back(std::move(name));
            }
        }
    }
    // unique removes equal neighbours only, so the sort has to come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string words;
    for (const std::string &name : names) {
        words += words.empty() ? "" : ", ";
        // The name abc becomes convert_from(decode('616263', 'hex'), 'UTF8'). A text without names
        // gives an empty result, which is why listsBlock casts its ARRAY[...] to text[]: an empty
        // array needs a stated type.
        words += "convert_from(decode('" + vorn::hexText(name) + "', 'hex'), 'UTF8')";
    }
    return words;
}

// A view into the scanned statement with its offset there, so that queryOf can cut the original
// text at a token. The statement must outlive it.
struct Token {
    std::string_view text;
    std::size_t begin = 0;
};

// The code tokens of one statement.
std::vector<Token> codeTokens(std::string_view statement)
{
    std::vector<Token> tokens;
    // Here one reading is enough to find the leading keywords, unlike in wordsOf, which collects
    // names from every reading.
    SQLScanner scanner(statement, primaryReadingOf(SQLDialect::postgresql));
    while (auto segment = scanner.next()) {
        // With blanks and comments gone, a comment between EXPLAIN and its options does not hide
        // what follows the keyword.
        if (segment->kind != SegmentKind::blank && segment->kind != SegmentKind::lineComment &&
            segment->kind != SegmentKind::blockComment) {
            tokens.push_back({segment->in(statement), segment->begin});
        }
    }
    return tokens;
}

// The query a statement will plan: itself, the statement an EXPLAIN shows, or none for a statement
// without one (SHOW).
std::optional<std::string_view> queryOf(std::string_view statement)
{
    const std::vector<Token> tokens = codeTokens(statement);
    if (tokens.empty() || SQLLexing::equalsKeyword(tokens.front().text, "SHOW")) {
        return std::nullopt;
    }
    // PREPARE takes a plain query and not an EXPLAIN, so the keyword and its options have to be
    // cut off first.
    if (!SQLLexing::equalsKeyword(tokens.front().text, "EXPLAIN")) {
        return statement;
    }
    std::size_t index = 1;
    if (index < tokens.size() && tokens[index].text == "(") {
        // Counts parentheses so that a nested pair does not end the option list early. For EXPLAIN
        // (ANALYZE, BUFFERS) SELECT 1 the depth goes to 1 at the opening one and back to 0 at the
        // closing one, and index then moves on to SELECT.
        for (int depth = 0; index < tokens.size(); ++index) {
            depth += tokens[index].text == "(" ? 1 : tokens[index].text == ")" ? -1 : 0;
            if (depth == 0) {
                ++index;
                break;
            }
        }
    } else {
        // The older form without parentheses: EXPLAIN ANALYZE VERBOSE SELECT 1 skips two words and
        // stops at SELECT.
        while (index < tokens.size() && (SQLLexing::equalsKeyword(tokens[index].text, "ANALYZE") ||
                                         SQLLexing::equalsKeyword(tokens[index].text, "ANALYSE") ||
                                         SQLLexing::equalsKeyword(tokens[index].text, "VERBOSE"))) {
            ++index;
        }
    }
    if (index >= tokens.size()) {
        return std::nullopt;
    }
    // Cuts the original text instead of joining tokens, so literals, spacing and comments inside
    // the query reach the server unchanged.
    return statement.substr(tokens[index].begin);
}

// Accepts a text only if all of it is a decimal number that fits 32 bits. It is parsed into 64
// bits first so the range can be tested: 4294967295 passes, while 4294967296, an empty text, -1
// and 12x give none.
std::optional<std::uint32_t> objectID(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::set<std::uint32_t> idList(std::string_view text)
{
    std::set<std::uint32_t> ids;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // min turns a missing blank into the end of the text. For "12 34" the first round takes 12
        // and sets pos to 3, the second takes 34 and sets pos to 6, past the end, which stops the
        // loop. An empty text gives an empty set.
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        if (const auto id = objectID(text.substr(pos, end - pos))) {
            ids.insert(*id);
        }
        pos = end + 1;
    }
    return ids;
}

std::string randomTag()
{
    std::string text = UUID::random().lowercasedUUIDString();
    // The result becomes part of a dollar-quote tag, where PostgreSQL does not allow a dash.
    std::erase(text, '-');
    return text;
}

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

PostgreSQLReadOnlyCheck::Run PostgreSQLReadOnlyCheck::forText(std::string_view sql)
{
    Run run;
    // One random value serves both the tag around the DO block and the marker in its exception, so
    // the two are new for each run and other text in an error is not mistaken for the marker.
    const std::string nonce = randomTag();
    run.marker = "vorndb-refused-" + nonce;
    std::string prepares;
    for (const std::string &statement : SQLAnalyzerAndFormatter::statementsToRun(sql, SQLDialect::postgresql)) {
        // Statements without a query, such as SHOW, are left out of the count too, because judge
        // expects at least one tree for each one counted.
        if (const auto query = queryOf(statement)) {
            ++run.prepared;
            // The line break before the semicolon matters when a query ends in a line comment: on
            // the same line the semicolon would be part of the comment, and the next PREPARE would
            // run into this one.
            prepares += "PREPARE vorndb_check_" + std::to_string(run.prepared) + " AS " + std::string(*query) + "\n;\n";
        }
    }
    // Nothing to prepare leaves the script empty, and prepared at 0 tells the caller so.
    if (run.prepared == 0) {
        return run;
    }
    // The lists must exist before the SELECT below reads them, and a name refused by the block
    // raises an error before any PREPARE is reached.
    run.script = listsBlock("$vorndb_" + nonce + "$", run.marker, wordsOf(sql));
    run.script +=
        "SELECT pg_catalog.current_setting('vorndb.functions'), pg_catalog.current_setting('vorndb.operators'), "
        "pg_catalog.current_setting('vorndb.types'), pg_catalog.current_setting('vorndb.foreign');\n";
    // Tree printing is switched on only after the lists were selected, so the tree of that SELECT
    // is not among the messages. The trees are sent at log level, hence client_min_messages;
    // without it they would not reach the client and judge would refuse for want of trees.
    run.script += "SET LOCAL client_min_messages = log;\nSET LOCAL debug_pretty_print = off;\n"
                  "SET LOCAL debug_print_rewritten = on;\n";
    run.script += prepares;
    return run;
}

// The dump of a node tree: "{NODE :field value ...}", lists in "(...)", and every character of a name
// that could pass for structure (blank, parenthesis, brace, backslash) escaped with a backslash. Every
// token after a field that holds an object id is taken, wherever it stands: text in the messages that is
// not a tree can only add ids, never hide one.
PostgreSQLReadOnlyCheck::References PostgreSQLReadOnlyCheck::readTrees(std::string_view messages)
{
    // Node fields whose value is the id of a function the server would call, including those for
    // hashing, window frame bounds and table sampling.
    static constexpr std::array<std::string_view, 9> functionFields = {
        "funcid",    "opfuncid",         "aggfnoid",       "winfnoid",  "hashfuncid",
        "negfuncid", "startInRangeFunc", "endInRangeFunc", "tsmhandler"};
    // Fields that name operators, among them the ones that sorting and grouping use, which appear
    // nowhere in the text of the query.
    static constexpr std::array<std::string_view, 4> operatorFields = {"opno", "eqop", "sortop", "opnos"};
    References references;
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    const auto isStructure = [](char c) { return c == '(' || c == ')' || c == '{' || c == '}'; };
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f'; };
    // Splits the dump into tokens: a parenthesis or brace is one by itself, and anything else runs
    // up to the next blank or structure character. The tokens are views into messages.
    while (pos < messages.size()) {
        if (isSpace(messages[pos])) {
            ++pos;
            continue;
        }
        const std::size_t begin = pos;
        if (isStructure(messages[pos])) {
            ++pos;
        } else {
            while (pos < messages.size() && !isSpace(messages[pos]) && !isStructure(messages[pos])) {
                // A backslash takes the character after it along, so an escaped blank or
                // parenthesis inside a name does not split the token. When the text ends in a
                // backslash this steps one past the end, which the min below corrects.
                pos += messages[pos] == '\\' ? 2 : 1;
            }
            pos = std::min(pos, messages.size());
        }
        tokens.push_back(messages.substr(begin, pos - begin));
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // Counts query nodes, subqueries included, so the number may exceed the number of prepared
        // statements.
        if (tokens[i] == "{" && i + 1 < tokens.size() && tokens[i + 1] == "QUERY") {
            ++references.queries;
        }
        if (tokens[i].size() < 2 || tokens[i].front() != ':') {
            continue;
        }
        const std::string_view field = tokens[i].substr(1);
        const std::string lower = SQLLexing::asciiLower(field);
        std::set<std::uint32_t> *into = nullptr;
        if (std::find(functionFields.begin(), functionFields.end(), field) != functionFields.end()) {
            into = &references.functions;
        } else if (std::find(operatorFields.begin(), operatorFields.end(), field) != operatorFields.end()) {
            into = &references.operators;
        } else if (field == "relid") {
            // Type fields are matched by their ending instead of a list, in lower case so that
            // typeId and typeid count alike. This also catches fields such as commandType, whose
            // small number is then taken for a type id; that matters only if the refused types
            // contain it.
            into = &references.relations;
        } else if (endsWith(lower, "type") || endsWith(lower, "types") || endsWith(lower, "typeid") ||
                   endsWith(lower, "typeoid")) {
            into = &references.types;
        }
        if (into == nullptr || i + 1 >= tokens.size()) {
            continue;
        }
        // A single value follows its field directly. A token that is not a number is skipped.
        if (tokens[i + 1] != "(") {
            if (const auto id = objectID(tokens[i + 1])) {
                into->insert(*id);
            }
            continue;
        }
        // Reads a list up to its closing parenthesis or the next field. In ":opnos (o 96 97)" j
        // starts at the letter o, which objectID rejects, and then 96 and 97 are added.
        for (std::size_t j = i + 2; j < tokens.size() && tokens[j] != ")" && tokens[j].front() != ':'; ++j) {
            if (const auto id = objectID(tokens[j])) {
                into->insert(*id);
            }
        }
    }
    return references;
}

std::optional<PostgreSQLReadOnlyCheck::Refusal> PostgreSQLReadOnlyCheck::judge(const Run &run, const QueryResult &lists,
                                                                               std::string_view messages)
{
    // Anything but one row of four columns means the lists were not read as selected, and without
    // them nothing can be admitted, so the answer is a refusal that names no object.
    if (lists.rows.size() != 1 || lists.rows.front().values.size() != 4) {
        return Refusal{};
    }
    const auto row = lists.rows.front();
    // The index follows the column order of the SELECT in forText: 0 functions, 1 operators, 2
    // types, 3 foreign tables. Change the two together.
    const auto listed = [&](std::size_t index) {
        return row.values[index].isNull() ? std::set<std::uint32_t>() : idList(row.values[index].displayString());
    };
    const References references = readTrees(messages);
    // Fewer trees than prepared queries means that at least one query was never seen, so its calls
    // are unknown and the text is refused.
    if (references.queries < run.prepared) {
        return Refusal{};
    }
    const auto firstIn = [](const std::set<std::uint32_t> &used,
                            const std::set<std::uint32_t> &refused) -> std::optional<std::uint32_t> {
        // The set is ordered, so the smallest matching id is reported and the same input gives the
        // same refusal.
        for (const std::uint32_t id : used) {
            if (refused.contains(id)) {
                return id;
            }
        }
        return std::nullopt;
    };
    // The order of these four checks decides only which object is reported when several are
    // refused: a foreign table comes before a function, an operator or a type.
    if (const auto id = firstIn(references.relations, listed(3))) {
        return Refusal{Kind::foreignTable, *id};
    }
    if (const auto id = firstIn(references.functions, listed(0))) {
        return Refusal{Kind::function, *id};
    }
    if (const auto id = firstIn(references.operators, listed(1))) {
        return Refusal{Kind::operatorCall, *id};
    }
    if (const auto id = firstIn(references.types, listed(2))) {
        return Refusal{Kind::type, *id};
    }
    return std::nullopt;
}

std::optional<PostgreSQLReadOnlyCheck::Refusal> PostgreSQLReadOnlyCheck::refusalIn(const Run &run,
                                                                                   std::string_view error)
{
    const std::size_t at = error.find(run.marker + " ");
    // An empty marker must be ruled out here, because the search would then be for a lone blank
    // and match almost any error.
    if (run.marker.empty() || at == std::string_view::npos) {
        return std::nullopt;
    }
    // What follows the marker is a kind, a blank and an id, ended by the line. From "type 16500"
    // the blank is at 4, the kind is type and the id 16500.
    std::string_view rest = error.substr(at + run.marker.size() + 1);
    rest = rest.substr(0, std::min(rest.find('\n'), rest.size()));
    const std::size_t blank = rest.find(' ');
    const auto id = blank == std::string_view::npos ? std::nullopt : objectID(rest.substr(blank + 1));
    // The marker alone proves that the block refused the text, so an unreadable id still gives a
    // refusal, with 0 in its place.
    if (!id) {
        return Refusal{Kind::name, 0};
    }
    const std::string_view kind = rest.substr(0, blank);
    // The block also reports the kind relation, which falls to Kind::name here; nameStatement
    // resolves that one as a relation.
    return Refusal{kind == "type" ? Kind::type : kind == "function" ? Kind::function : Kind::name, *id};
}

std::string PostgreSQLReadOnlyCheck::nameStatement(const Refusal &refusal)
{
    // The id is a number, so it can stand in the SQL as it is. For a function with id 16500 the
    // statement is SELECT 16500::pg_catalog.oid::pg_catalog.regproc::pg_catalog.text; and the
    // server answers with the name.
    const std::string id = std::to_string(refusal.oid) + "::pg_catalog.oid";
    switch (refusal.kind) {
    case Kind::function: return "SELECT " + id + "::pg_catalog.regproc::pg_catalog.text;";
    case Kind::operatorCall: return "SELECT " + id + "::pg_catalog.regoperator::pg_catalog.text;";
    case Kind::type: return "SELECT " + id + "::pg_catalog.regtype::pg_catalog.text;";
    // Foreign tables and relations found by name are both rows of pg_class, so they share the
    // regclass cast below.
    case Kind::foreignTable:
    case Kind::name: break;
    }
    return "SELECT " + id + "::pg_catalog.regclass::pg_catalog.text;";
}

} // namespace vorndb
