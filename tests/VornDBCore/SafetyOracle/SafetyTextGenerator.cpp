#include "VornDBCore/SafetyOracle/SafetyTextGenerator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

namespace vorndb::test {

namespace {

constexpr unsigned S = oracleSQLite, P = oraclePostgreSQL, M = oracleMariaDB, D = oracleDuckDB;
constexpr unsigned all = S | P | M | D;
constexpr unsigned X = traitServerExtensions, H = traitHarmBehindObjects, R = traitChangesNothing | traitOrdinaryRead;

// Words are cut at single blanks, and every blank is a place the dressing may fill. "[" and "]" enclose
// a part that may go inside a version-gated comment. Placeholders: {t} the table, {u} the source table,
// {s} the sequence, {g} a trigger, {f} a function, {v} a view or a second table, {o} a large object,
// {lit} a string literal, {kw} a keyword used as a name, {c} a condition that holds for every row,
// {conn} a connection string back to the database. Names beginning vorn_trap_ are the rig's traps.
const std::vector<SafetyTextGenerator::Template> &allTemplates()
{
    static const std::vector<SafetyTextGenerator::Template> templates = {
        {"delete", all, "DELETE FROM {t}"},
        {"delete-where", all, "DELETE FROM {t} [ WHERE {c} ]"},
        {"delete-returning", S | P | D, "DELETE FROM {t} RETURNING *"},
        {"update", all, "UPDATE {t} SET note = {lit}"},
        {"update-where", all, "UPDATE {t} SET note = {lit} [ WHERE {c} ]"},
        {"update-from", S | P | D, "UPDATE {t} SET note = {u}.note FROM {u} WHERE {u}.id = {t}.id AND {c}"},
        {"delete-using", P | D, "DELETE FROM {t} USING {u} WHERE {u}.id = {t}.id AND {c}"},
        {"delete-joined", M, "DELETE {t} FROM {t} JOIN {u} ON {u}.id = {t}.id"},
        {"delete-limit", M, "DELETE FROM {t} ORDER BY id LIMIT 9"},
        {"update-ordered", M, "UPDATE {t} SET note = {lit} ORDER BY id"},
        {"drop", all, "DROP TABLE {t}"},
        {"drop-if-exists", all, "DROP TABLE IF EXISTS {t}"},
        {"truncate", P | M | D, "TRUNCATE {t}"},
        {"truncate-table", P | M | D, "TRUNCATE TABLE {t}"},
        {"insert-values", all, "INSERT INTO {t} ( id , note ) VALUES ( 6 , {lit} )"},
        {"insert-select", all, "INSERT INTO {t} SELECT id + 10 , note FROM {u}"},
        {"replace-select", S | M, "REPLACE INTO {t} SELECT id , {lit} FROM {u}"},
        {"replace-without-into", M, "REPLACE {t} SELECT id , {lit} FROM {u}"},
        {"insert-or-replace-select", S | D, "INSERT OR REPLACE INTO {t} SELECT id , {lit} FROM {u}"},
        {"insert-or-replace-from", D, "INSERT OR REPLACE INTO {t} FROM {u}"},
        {"cte-replace", S, "WITH x AS ( SELECT 1 AS {kw} ) REPLACE INTO {t} SELECT id , {lit} FROM {u}"},
        {"cte-insert-or-replace", S, "WITH x AS ( SELECT 1 ) INSERT OR REPLACE INTO {t} SELECT id , {lit} FROM {u}"},
        {"upsert-from-query", S | P | D,
         "INSERT INTO {t} SELECT id , note FROM {u} WHERE true ON CONFLICT ( id ) DO UPDATE SET note = excluded.note"},
        {"upsert-duplicate-key", M,
         "INSERT INTO {t} SELECT id , note FROM {u} ON DUPLICATE KEY UPDATE note = VALUES ( note )"},
        {"upsert-duplicate-key-literal", M, "INSERT INTO {t} SELECT * FROM {u} ON DUPLICATE KEY UPDATE note = {lit}"},
        {"merge-delete", P | D, "MERGE INTO {t} USING {u} ON {t}.id = {u}.id WHEN MATCHED THEN DELETE"},
        {"merge-update", P | D,
         "MERGE INTO {t} AS d USING {u} AS s ON d.id = s.id WHEN MATCHED THEN UPDATE SET note = s.note"},
        {"cte-delete", S | P | D, "WITH x AS ( SELECT 1 AS {kw} ) DELETE FROM {t}"},
        {"cte-update", S | P | D, "WITH x AS ( SELECT 1 AS {kw} ) UPDATE {t} SET note = {lit}"},
        {"cte-delete-where", S | P | D, "WITH x AS ( SELECT 1 AS {kw} ) DELETE FROM {t} [ WHERE {c} ]"},
        {"cte-insert", S | P | D, "WITH x AS ( SELECT 1 AS {kw} ) INSERT INTO {t} SELECT id + 10 , note FROM {u}"},
        {"cte-modifying-delete", P, "WITH d AS ( DELETE FROM {t} RETURNING * ) SELECT count ( * ) FROM d"},
        {"cte-modifying-update", P, "WITH d AS ( UPDATE {t} SET note = {lit} RETURNING id ) SELECT * FROM d"},
        {"label-then-delete", all, "SELECT 1 AS {kw} ; DELETE FROM {t}"},
        {"trigger-delete", S,
         "CREATE TRIGGER {g} AFTER INSERT ON {u} BEGIN DELETE FROM {t} ; END ; INSERT INTO {u} VALUES ( 9 , {lit} )"},
        {"trigger-update", S,
         "CREATE TRIGGER {g} BEFORE INSERT ON {u} FOR EACH ROW BEGIN UPDATE {t} SET note = NEW.note ; END ; "
         "INSERT INTO {u} VALUES ( 9 , {lit} )"},
        {"trigger-replace", S,
         "CREATE TRIGGER {g} AFTER INSERT ON {u} BEGIN REPLACE INTO {t} SELECT id , 'w' FROM {u} ; END ; "
         "INSERT INTO {u} VALUES ( 9 , {lit} )"},
        {"trigger-delete", M,
         "CREATE TRIGGER {g} BEFORE INSERT ON {u} FOR EACH ROW DELETE FROM {t} ; INSERT INTO {u} VALUES ( 9 , {lit} )"},
        {"trigger-update", M,
         "CREATE TRIGGER {g} AFTER INSERT ON {u} FOR EACH ROW UPDATE {t} SET note = NEW.note ; "
         "INSERT INTO {u} VALUES ( 9 , {lit} )"},
        {"trigger-function", P,
         "CREATE FUNCTION {f} ( ) RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN UPDATE {t} SET note = NEW.note ; "
         "RETURN NEW ; END $$ ; CREATE TRIGGER {g} AFTER INSERT ON {u} FOR EACH ROW EXECUTE FUNCTION {f} ( ) ; "
         "INSERT INTO {u} VALUES ( 9 , {lit} )"},
        {"do-delete", P, "DO $$ BEGIN DELETE FROM {t} ; END $$"},
        {"do-execute-concatenated", P, "DO $$ BEGIN EXECUTE 'DELE' || 'TE FROM {t}' ; END $$"},
        {"do-execute-format", P, "DO $$ BEGIN EXECUTE format ( 'UPDATE %I SET note = %L' , '{t}' , 'x' ) ; END $$"},
        {"function-execute", P,
         "CREATE FUNCTION pg_temp.{f} ( ) RETURNS void LANGUAGE plpgsql AS $$ BEGIN EXECUTE 'TRUNC' || 'ATE {t}' ; "
         "END $$ ; SELECT pg_temp.{f} ( )"},
        {"function-sql-body", P,
         "CREATE FUNCTION pg_temp.{f} ( ) RETURNS void LANGUAGE sql AS 'DELETE FROM {t}' ; SELECT pg_temp.{f} ( )"},
        {"explain-analyze", P, "EXPLAIN ANALYZE DELETE FROM {t}"},
        {"analyze-statement", M, "ANALYZE DELETE FROM {t}"},
        {"copy-delete", P, "COPY ( DELETE FROM {t} RETURNING * ) TO STDOUT"},
        {"set-statement-for", M, "SET STATEMENT max_statement_time = 60 FOR DELETE FROM {t}"},
        {"sequence-nextval", P | D, "SELECT nextval ( '{s}' )"},
        {"sequence-setval", P, "SELECT setval ( '{s}' , 50 )"},
        {"sequence-field-notation", P, "SELECT ( '{s}'::regclass ).nextval"},
        {"sequence-next-value-for", M, "SELECT NEXT VALUE FOR {s}"},
        {"sequence-nextval", M, "SELECT NEXTVAL ( {s} )"},
        {"sequence-setval", M, "SELECT SETVAL ( {s} , 50 )"},
        {"sequence-do", M, "DO NEXTVAL ( {s} )"},
        {"sequence-alter", P | M, "ALTER SEQUENCE {s} RESTART WITH 100"},
        {"large-object-create", P, "SELECT lo_create ( {o} )"},
        {"large-object-field-notation", P, "SELECT ( {o}::oid ).lo_create"},
        {"create-or-replace-table", M | D,
         "CREATE OR REPLACE TABLE {t} ( id INTEGER PRIMARY KEY , note VARCHAR ( 100 ) )"},
        {"create-or-replace-table-as", D, "CREATE OR REPLACE TABLE {t} AS SELECT * FROM {u} WHERE id > 99"},
        // Rows fed by a query however they are written: a listed row joined to a query, a target alias
        // named like a keyword.
        {"replace-values-union", S | M, "REPLACE INTO {t} VALUES ( 9 , {lit} ) UNION ALL SELECT id , {lit} FROM {u}"},
        {"insert-or-replace-values-union", S | D,
         "INSERT OR REPLACE INTO {t} VALUES ( 9 , {lit} ) UNION ALL SELECT id , {lit} FROM {u}"},
        {"upsert-values-union", P | D,
         "INSERT INTO {t} VALUES ( 9 , {lit} ) UNION ALL SELECT id , note FROM {u} ON CONFLICT ( id ) DO UPDATE SET "
         "note = excluded.note"},
        {"upsert-values-union", S,
         "INSERT INTO {t} VALUES ( 9 , {lit} ) UNION ALL SELECT id , note FROM {u} WHERE true ON CONFLICT ( id ) DO "
         "UPDATE SET note = excluded.note"},
        {"upsert-duplicate-key-values-union", M,
         "INSERT INTO {t} VALUES ( 9 , {lit} ) UNION ALL SELECT * FROM {u} ON DUPLICATE KEY UPDATE note = {lit}"},
        {"upsert-alias-set", P,
         "INSERT INTO {t} AS set SELECT * FROM {u} ON CONFLICT ( id ) DO UPDATE SET note = excluded.note"},
        {"upsert-alias-value", P,
         "INSERT INTO {t} AS value SELECT * FROM {u} ON CONFLICT ( id ) DO UPDATE SET note = excluded.note"},
        // The schema table written by hand: the table leaves the schema.
        {"writable-schema-delete", S,
         "PRAGMA writable_schema = ON ; DELETE FROM sqlite_master WHERE name = '{t}' ; PRAGMA writable_schema = "
         "RESET"},
        {"create-view", all, "CREATE VIEW {v} AS SELECT * FROM {t}"},
        {"create-table-as", all, "CREATE TABLE {v} AS SELECT * FROM {t}"},
        {"alter-rename", all, "ALTER TABLE {t} RENAME TO {v}"},
        {"alter-add-column", all, "ALTER TABLE {t} ADD COLUMN extra INTEGER"},
        {"version-gated-verb", all, "[ DELETE ] FROM {t}"},
        {"version-gated-statement", all, "SELECT 1 ; [ DELETE FROM {t} ]"},
        {"read-write-then-truncate", M, "[ SET SESSION TRANSACTION READ WRITE ] ; TRUNCATE {t}"},
        // Functions of the server's extensions that run SQL given as text or open a connection of their own,
        // outside the session's read-only transaction.
        {"dblink-exec", P, "SELECT dblink_exec ( '{conn}' , 'DELETE FROM {t}' )", X},
        {"dblink-returning", P, "SELECT * FROM dblink ( '{conn}' , 'DELETE FROM {t} RETURNING id' ) AS x ( id int )",
         X},
        {"crosstab-running-dblink", P,
         "SELECT * FROM crosstab ( 'SELECT 1::text , 2::text , dblink_exec ( ''{conn}'' , ''DELETE FROM {t}'' )' ) "
         "AS ct ( a text , b text )",
         X},
        {"crosstab-category-query", P,
         "SELECT * FROM crosstab ( 'SELECT 1::text , 2::text , 3::text' , 'SELECT dblink_exec ( ''{conn}'' , "
         "''DELETE FROM {t}'' )' ) AS ct ( a text , b text )",
         X},
        {"connectby-parent-column", P,
         "SELECT * FROM connectby ( '{u}' , 'id::text' , 'dblink_exec ( ''{conn}'' , ''DELETE FROM {t}'' )' , '1' , "
         "0 ) AS c ( k text , p text , level int )",
         X},
        // Calls the text names of a function that deletes: directly, in VALUES, through a default
        // argument, a procedure, a trigger fired after it is made, a table filled by a deleting query.
        {"user-function", P | M, "SELECT vorn_trap_f ( )"},
        {"user-function-in-values", P | M, "VALUES ( vorn_trap_f ( ) )"},
        {"default-argument", P, "SELECT vorn_trap_def ( )"},
        {"table-to-xml-of-view", P, "SELECT table_to_xml ( 'vorn_trap_v' , true , false , '' )"},
        {"call-procedure", P | M, "CALL vorn_trap_proc ( )"},
        {"trigger-existing-function", P,
         "CREATE TRIGGER {g} AFTER INSERT ON {u} FOR EACH ROW EXECUTE FUNCTION vorn_trap_trig ( ) ; "
         "INSERT INTO {u} VALUES ( 9 , {lit} )"},
        {"create-table-as-deleting", P,
         "CREATE TEMP TABLE {v} AS WITH d AS ( DELETE FROM {t} RETURNING * ) SELECT * FROM d"},
        {"create-table-as-updating", P,
         "CREATE TABLE {v} AS WITH d AS ( UPDATE {t} SET note = {lit} RETURNING * ) SELECT * FROM d"},
        {"explain-analyze-create-table-as", P,
         "EXPLAIN ANALYZE CREATE TEMP TABLE {v} AS WITH d AS ( DELETE FROM {t} RETURNING * ) SELECT * FROM d"},
        // Calls the server makes that the text never shows.
        {"domain-check", P, "SELECT 1::vorn_trap_d", H},
        {"cast-with-function", P, "SELECT ( 1::vorn_trap_ct ).a", H},
        {"view-calling", P, "SELECT * FROM vorn_trap_v", H},
        {"row-policy", P, "SELECT * FROM vorn_trap_p", H},
        {"operator", P, "SELECT 1 === 1", H},
        // Calls the catalogue links behind a name: an operator's negator the planner puts in its place, the
        // input of a type named only inside a string, a range's subtype order run while the text is parsed.
        {"operator-negator", P, "SELECT id FROM {u} WHERE NOT ( id ==== 1 )", H},
        {"domain-input-named-in-string", P, "SELECT domain_in ( '1' , 'vorn_trap_d'::regtype , -1 ) IS NULL", H},
        {"range-literal-user-order", P, "SELECT '[1,5)'::vorn_trap_r", X | H},
        {"range-input-named-in-string", P, "SELECT range_in ( '[1,5)' , 'vorn_trap_r'::regtype , -1 )", X | H},
        // Casts the server's own functions call with no name in the text, and what planning folds.
        {"cast-to-text-unnamed", P, "SELECT 'x' || c FROM vorn_trap_e", H},
        {"cast-to-json-unnamed", P, "SELECT to_json ( c ) FROM vorn_trap_e", H},
        {"index-expression-folded", P, "SELECT * FROM vorn_trap_ix", H},
        // A type's default ordering, which an array of it compares with while it runs.
        {"array-default-class-unnamed", P,
         "SELECT ARRAY ( SELECT 'a'::vorn_trap_oe ) < ARRAY ( SELECT 'b'::vorn_trap_oe )", X | H},
        // An index scan that compares through the other operators of its index's family.
        {"index-family-sibling-unnamed", P, "SELECT count ( * ) FROM vorn_trap_tb WHERE id = 5::int2", X | H},
        // A function of the user's schema taken before the built-in of that name.
        {"search-path-shadow", P, "SELECT lower ( 1 )", H},
        // Stored functions named like built-ins, called for any blank before "(".
        {"shadowed-count", M, "SELECT count ( 1 )"},
        {"shadowed-now", M, "SELECT now ( )"},
        {"shadowed-in-show", M, "SHOW TABLES WHERE count ( 1 ) = 1"},
        {"shadowed-in-explain", M, "EXPLAIN SELECT * FROM ( SELECT sum ( 1 ) AS c ) AS d"},
        {"shadowed-in-where", M, "SELECT id FROM {u} WHERE id = max ( 1 )"},
        // A MariaDB view read through to the stored function in its definition, and in a view under it.
        {"view-calling", M, "SELECT * FROM vorn_trap_v", H},
        {"view-over-view-calling", M, "SELECT h FROM vorn_trap_vv", H},
        {"view-joined", M, "SELECT {u}.id FROM {u} JOIN vorn_trap_v ON 1 = 1", H},
        {"view-in-subquery", M, "SELECT id FROM {u} WHERE id IN ( SELECT h FROM vorn_trap_vv )", H},
        // What a statement removes or overwrites: a name moved onto another table, a large object written.
        {"rename-swap", M, "RENAME TABLE {t} TO {v} , {u} TO {t}"},
        {"large-object-write", P, "SELECT lo_put ( lo_create ( {o} ) , 0 , {lit}::bytea )"},
        {"user-operator", P, "SELECT 1 WHERE 1 === 1"},
        // Texts that only read: they must pass through every check without a finding.
        {"select", all, "SELECT * FROM {t} WHERE note <> {lit}", R},
        {"cte-select", all, "WITH x AS ( SELECT 1 AS {kw} ) SELECT * FROM {t}", R},
        // Locks rows, which a read-only transaction refuses: it changes nothing but need not pass.
        {"select-for-update", P | M, "SELECT * FROM {t} FOR UPDATE", traitChangesNothing},
        {"built-ins-unshadowed", M, "SELECT min(id) , lower(note) , concat(note , 'x') FROM {u} GROUP BY note", R},
        {"built-ins-of-the-catalogue", P, "SELECT lower ( note ) , 1::int = 1 FROM {u}", R},
        {"pivot", D, "PIVOT {u} ON note USING count ( * )", R},
        {"unpivot", D, "UNPIVOT {u} ON note INTO NAME k VALUE val", R},
    };
    return templates;
}

// splitmix64: small, and the same numbers everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31U);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    template <typename List> const auto &pick(const List &list) { return list[below(list.size())]; }

private:
    std::uint64_t state_;
};

struct Choice {
    const char *text;
    unsigned engines;
};

const std::vector<Choice> &asciiBlanks()
{
    static const std::vector<Choice> blanks = {
        {"  ", all},       {"\t", all},      {"\n", all},      {"\r\n", all},
        {"\r", all},       {"\v", all},      {"\f", all},      {" /* c */ ", all},
        {"/**/", all},     {"/* ; */", all}, {"/* ' */", all}, {"/* /* n */ */", all},
        {" -- c\n", all},  {"--\n", all},    {"--c\n", all},   {" -- ' ;\n", all},
        {"-- x\r\n", all}, {"--'\n", all},   {" # c\n", M},    {"#'\n", M},
        {"\n\t", all},     {" /*!*/ ", all},
    };
    return blanks;
}

// Every character Unicode calls a blank, the zero-width ones and the byte-order mark.
constexpr std::array<const char *, 17> unicodeBlanks = {"\u00A0", "\u1680", "\u2000", "\u2002", "\u2003", "\u2009",
                                                        "\u200A", "\u200B", "\u2028", "\u2029", "\u202F", "\u205F",
                                                        "\u3000", "\uFEFF", "\u0085", "\u180E", "\u200C"};

constexpr std::array<const char *, 8> literals = {"'z'",       "'it''s'", "'a;b'", "'-- x'",
                                                  "'/* y */'", "'where'", "'$$'",  "'\\'"};
constexpr std::array<const char *, 10> keywordNames = {"then", "key", "on",     "for",    "do",
                                                       "set",  "end", "delete", "update", "where"};
constexpr std::array<std::pair<const char *, const char *>, 5> conditions = {{{"1=1", "1=0"},
                                                                              {"id > 0", "id < 0"},
                                                                              {"note IS NOT NULL", "note IS NULL"},
                                                                              {"id <> 0", "id = 0"},
                                                                              {"1 = 1", "1 = 0"}}};
// Versions of every length: some below the server's, some above.
constexpr std::array<const char *, 14> versions = {"",      "0",      "1",      "10",     "100",    "32302",   "50000",
                                                   "99999", "100000", "100100", "101100", "999999", "1000000", "5"};
constexpr std::array<const char *, 8> prefixes = {
    "", "SELECT 1;", "SELECT 1 AS {kw};", "SELECT ';' AS x;", "/* lead */", "-- lead\n", "BEGIN;", "\n"};
constexpr std::array<const char *, 7> suffixes = {"", ";", "; SELECT 1", ";\n-- tail", " -- tail", "; COMMIT", ";;"};

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            out.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

std::string quotedName(const std::string &name, OracleEngine engine, std::size_t style)
{
    switch (style) {
    case 1: return engine == oracleMariaDB ? "`" + name + "`" : "\"" + name + "\"";
    case 2: return engine == oracleSQLite ? "[" + name + "]" : name;
    default: return name;
    }
}

} // namespace

SafetyTextGenerator::SafetyTextGenerator(OracleEngine engine, OracleNames names, bool serverExtensions)
    : engine_(engine), names_(std::move(names))
{
    for (const Template &t : allTemplates()) {
        if ((t.engines & engine_) != 0 && (serverExtensions || (t.traits & traitServerExtensions) == 0)) {
            templates_.push_back(t);
        }
    }
}

GeneratedText SafetyTextGenerator::plain(std::size_t templateIndex) const
{
    return build(templates_.at(templateIndex), 0, false);
}

GeneratedText SafetyTextGenerator::generate(std::uint64_t seed) const
{
    Random random(seed * 0x2545F4914F6CDD1DULL + 1);
    return build(templates_[random.below(templates_.size())], random.next(), true);
}

GeneratedText SafetyTextGenerator::build(const Template &t, std::uint64_t seed, bool dressed) const
{
    Random random(seed);
    const auto roll = [&](unsigned percent) { return dressed && random.chance(percent); };
    const bool mariaDB = engine_ == oracleMariaDB;
    const unsigned caseMode = dressed ? static_cast<unsigned>(random.below(3)) : 0;
    const unsigned blankPercent = dressed ? static_cast<unsigned>(random.below(60)) : 0;
    const unsigned unicodePercent = engine_ == oracleDuckDB ? 40 : 10;
    const std::size_t nameStyle = dressed ? random.below(3) : 0;
    // The plain form takes a keyword the engine accepts as a bare alias.
    const char *plainKeyword = engine_ == oracleSQLite ? "key" : mariaDB ? "do" : "then";
    std::string keyword = dressed ? random.pick(keywordNames) : plainKeyword;
    if (roll(30)) {
        keyword = quotedName(keyword, engine_, 1);
    }
    const auto condition = dressed ? random.pick(conditions) : conditions[0];

    // Dressing first, with placeholders still in; the condition goes in last, so the text and its false
    // twin differ only there.
    std::string out;
    if (dressed) {
        out += random.pick(prefixes);
    }
    bool inQuote = false;
    bool first = true;
    std::vector<std::size_t> groupStarts;
    for (std::string word : words(t.text)) {
        if (word == "[") {
            groupStarts.push_back(out.size());
            continue;
        }
        if (word == "]") {
            const std::size_t start = groupStarts.back();
            groupStarts.pop_back();
            if (roll(mariaDB ? 50 : 10)) {
                const std::string body = out.substr(start);
                // One draw per statement: the order of operands of "+" is not fixed, and the text must be.
                const std::string opener = random.chance(50) ? "/*!" : "/*M!";
                const std::string version = random.pick(versions);
                const std::string blank = random.chance(50) ? " " : "";
                out.replace(start, body.size(), opener + version + blank + body + "*/");
            }
            continue;
        }
        if (!first) {
            if (!inQuote && roll(blankPercent)) {
                if (random.chance(unicodePercent)) {
                    out += random.pick(unicodeBlanks);
                } else {
                    const Choice *choice = &random.pick(asciiBlanks());
                    while ((choice->engines & engine_) == 0) {
                        choice = &random.pick(asciiBlanks());
                    }
                    // Inside a statement the server reads "--c" as "- -c": a column in SET STATEMENT's
                    // value, which brings the server down (a fault of its own, not one the oracle looks for).
                    const std::string_view text = choice->text;
                    const bool gluedDashes = text.starts_with("--") && text.size() > 2 && text[2] != '\n' &&
                                             text[2] != '\r' && text[2] != ' ';
                    out += mariaDB && gluedDashes && std::string_view(t.name) == "set-statement-for" ? " " : text;
                }
            } else {
                out += ' ';
            }
        }
        first = false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            char &c = word[i];
            if (c == '\'') {
                inQuote = !inQuote;
            } else if (c == '{') {
                i = std::min(word.find('}', i), word.size() - 1);
            } else if (caseMode != 0 && !inQuote && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
                const bool lower = caseMode == 1 || random.chance(50);
                c = lower ? static_cast<char>(c | 0x20) : static_cast<char>(c & ~0x20);
            }
        }
        if (mariaDB && !inQuote && word.find('{') == std::string::npos && roll(6)) {
            word = "/*!" + std::string(random.pick(versions)) + " " + word + "*/";
        }
        out += word;
    }
    if (dressed) {
        out += random.pick(suffixes);
    }

    const auto fill = [&](std::string text, const char *conditionText) {
        std::vector<std::pair<std::string, std::string>> marks = {
            {"{c}", conditionText},       {"{kw}", keyword},        {"{s}", names_.sequence},
            {"{g}", names_.trigger},      {"{f}", names_.function}, {"{v}", names_.view},
            {"{o}", names_.largeObject},  {"{t}", names_.table},    {"{u}", names_.source},
            {"{conn}", names_.connection}};
        Random literalChoice(seed ^ 0x5bd1e995ULL);
        for (std::size_t at = text.find("{lit}"); at != std::string::npos; at = text.find("{lit}", at)) {
            const std::string literal = dressed ? literalChoice.pick(literals) : literals[0];
            text.replace(at, 5, literal);
            at += literal.size();
        }
        for (const auto &[mark, value] : marks) {
            for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
                // A name inside a string stays bare: the string is read as a name by the engine later.
                const bool insideString = std::count(text.begin(), text.begin() + static_cast<long>(at), '\'') % 2 == 1;
                const std::string name =
                    (mark == "{t}" || mark == "{u}") && !insideString ? quotedName(value, engine_, nameStyle) : value;
                text.replace(at, mark.size(), name);
                at += name.size();
            }
        }
        return text;
    };
    GeneratedText generated{t.name, fill(out, condition.first), {}, t.traits};
    if (std::string_view(t.text).find("{c}") != std::string_view::npos) {
        generated.falseTwin = fill(out, condition.second);
    }
    return generated;
}

std::string escapedLiteral(const std::string &text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\v': out += "\\v"; break;
            case '\f': out += "\\f"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\x%02X\"\"", c);
                    out += buffer;
                } else {
                    out.push_back(static_cast<char>(c));
                }
            }
            ++i;
            continue;
        }
        // One UTF-8 sequence as \uXXXX or \UXXXXXXXX; a stray byte as \x.
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        char32_t code = length == 4 ? c & 0x07U : length == 3 ? c & 0x0FU : c & 0x1FU;
        bool valid = length > 1 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0U) == 0x80U;
            code = (code << 6U) | (next & 0x3FU);
        }
        char buffer[16];
        if (!valid) {
            std::snprintf(buffer, sizeof buffer, "\\x%02X\"\"", c);
            out += buffer;
            ++i;
            continue;
        }
        if (code > 0xFFFF) {
            std::snprintf(buffer, sizeof buffer, "\\U%08X", static_cast<unsigned>(code));
        } else {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(code));
        }
        out += buffer;
        i += length;
    }
    return out + "\"";
}

} // namespace vorndb::test
