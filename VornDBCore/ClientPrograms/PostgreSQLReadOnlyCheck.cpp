/*
 * Decides whether SQL may run on a read-only PostgreSQL connection by comparing the object ids in
 * the server's own node trees with lists of objects that may run code not known to only read.
 * admit drives it: forText builds a script that collects the lists and then prepares the
 * statements, readLists takes the lists from the result, and readTrees takes the ids from the
 * messages. judge compares the two; if nothing matches, planScript has the same queries planned
 * and judge looks again with the same lists. Lists or trees that cannot be read count as a
 * refusal.
 */
#include "VornDBCore/ClientPrograms/PostgreSQLReadOnlyCheck.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/Models/UUID.h"
#include "VornDBCore/SQLTools/EngineSQL.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"
#include "VornKit/Localization/VornText.h"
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

// Where a node tree names a function or an operator.
constexpr std::string_view callFields = "':(funcid|opfuncid|aggfnoid|winfnoid|opno) ([0-9]+)'";

// Runs first, under a search path of the catalogue alone, so no name or operator of ours resolves to a
// user's object. It keeps the closure's lists for the statement after it, and refuses names in the text
// whose literals would meet such code while the statements are prepared: a type, a relation with a
// column of it, a function taking or giving it, an operator on it.
std::string listsBlock(const std::string &tag, const std::string &marker, const std::string &words,
                       const std::string &symbols, bool unreadable)
{
    // The block works on object ids in two steps: it finds the objects that name a listed function
    // directly, then a LOOP or a recursive query adds what is built on them until nothing new
    // turns up. Arrays run in pairs, such as bad_type with bad_type_fn and bad_op with bad_op_fn:
    // the same position holds the object and the function it leads to, so a change must extend
    // both from one query. In bad_rel an entry is "relation:function:via", with function 0 for a
    // foreign table.
    std::string block = R"SQL(DO @tag
DECLARE
    old_path pg_catalog.text := pg_catalog.current_setting('search_path');
    words pg_catalog.text[];
    symbols pg_catalog.text[];
    bad_fn pg_catalog.oid[];
    alien_fn pg_catalog.oid[];
    user_fn pg_catalog.oid[];
    bad_op pg_catalog.oid[];
    bad_op_fn pg_catalog.oid[];
    bad_type pg_catalog.oid[];
    bad_type_fn pg_catalog.oid[];
    more_type pg_catalog.oid[];
    more_type_fn pg_catalog.oid[];
    member_type pg_catalog.oid[];
    member_fn pg_catalog.oid[];
    held_type pg_catalog.oid[] := '{}';
    held_fn pg_catalog.oid[] := '{}';
    bad_rel pg_catalog.text;
    pickers pg_catalog.oid[] := '{}';
    hit pg_catalog.text;
BEGIN
    PERFORM pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true);
    PERFORM set_config('jit', 'off', true);
    words := ARRAY[@words]::text[];
    symbols := ARRAY[@symbols]::text[];
    -- The server's own functions and whether each only reads; a function of the language "internal"
    -- made later runs the code of the server's functions it names, and reads if they all do.
    WITH own AS (
        SELECT p.oid, p.prosrc, p.prolang, p.prokind,
            (p.provolatile IN ('i', 's') OR p.proname IN (@readers))
            AND p.proname !~ '@runners'
            AND p.oid NOT IN (SELECT a.aggfnoid FROM pg_aggregate a, pg_proc s WHERE s.provolatile = 'v'
                AND s.oid = ANY (ARRAY[a.aggtransfn, a.aggfinalfn, a.aggcombinefn, a.aggserialfn,
                    a.aggdeserialfn, a.aggmtransfn, a.aggminvtransfn, a.aggmfinalfn]::oid[])) AS reads
        FROM pg_proc p WHERE p.oid < 16384 AND p.pronamespace = 'pg_catalog'::regnamespace
            AND p.oid NOT IN (SELECT e.objid FROM pg_depend e
                WHERE e.classid = 'pg_proc'::regclass AND e.deptype = 'e')),
    alias AS (
        SELECT p.oid, bool_and(o.reads) AS reads FROM pg_proc p JOIN own o ON o.prolang = 12
            AND o.prokind = 'f' AND o.prosrc = p.prosrc
        WHERE p.oid >= 16384 AND p.prolang = 12 AND p.prokind = 'f' GROUP BY p.oid)
    -- Of those that do not only read, the ones written in SQL or a procedural language, or in C outside an
    -- extension: code a user wrote, as against an installed extension's compiled code.
    SELECT coalesce(array_agg(p.oid) FILTER (WHERE NOT coalesce(o.reads, a.reads, false)), '{}'),
        coalesce(array_agg(p.oid) FILTER (WHERE o.oid IS NULL AND a.oid IS NULL), '{}'),
        coalesce(array_agg(p.oid) FILTER (WHERE NOT coalesce(o.reads, a.reads, false)
            AND NOT (p.prolang = 13 AND p.oid IN (SELECT e.objid FROM pg_depend e
                WHERE e.classid = 'pg_proc'::regclass AND e.deptype = 'e'))), '{}')
    INTO bad_fn, alien_fn, user_fn
    FROM pg_proc p LEFT JOIN own o ON o.oid = p.oid LEFT JOIN alias a ON a.oid = p.oid;
    -- An operator calls its function and estimators, and those of its negator and commutator, which the
    -- planner may put in its place; sorting, grouping and hashing call its btree and hash families' support;
    -- an index scan of any method calls its family's support and the other operators the family holds (a
    -- BRIN summary is compared through them), where user code there is a call.
    WITH direct AS (
        SELECT o.oid, u.fn FROM pg_operator o, unnest(ARRAY[o.oprcode, o.oprrest, o.oprjoin]::oid[]) u(fn)
        WHERE u.fn IN (SELECT unnest(bad_fn))
        UNION ALL SELECT m.amopopr, r.amproc FROM pg_amop m JOIN pg_am am ON am.oid = m.amopmethod
            AND am.amname IN ('btree', 'hash') JOIN pg_amproc r ON r.amprocfamily = m.amopfamily
        WHERE r.amproc IN (SELECT unnest(bad_fn))
        UNION ALL SELECT m.amopopr, f.fn FROM pg_amop m JOIN (
            SELECT r.amprocfamily, r.amproc FROM pg_amproc r WHERE r.amproc IN (SELECT unnest(user_fn))
            UNION ALL SELECT s.amopfamily, o.oprcode FROM pg_amop s JOIN pg_operator o ON o.oid = s.amopopr
            WHERE o.oprcode IN (SELECT unnest(user_fn))) f(family, fn) ON f.family = m.amopfamily),
    first AS (SELECT DISTINCT ON (oid) oid, fn FROM direct ORDER BY oid, fn)
    SELECT coalesce(array_agg(o.oid), '{}'), coalesce(array_agg(coalesce(a.fn, b.fn, c.fn)), '{}')
    INTO bad_op, bad_op_fn
    FROM pg_operator o LEFT JOIN first a ON a.oid = o.oid LEFT JOIN first b ON b.oid = o.oprnegate
        LEFT JOIN first c ON c.oid = o.oprcom
    WHERE coalesce(a.fn, b.fn, c.fn) IS NOT NULL;
    -- A type calls its input, output, send, receive, modifier, subscript and analyze functions, its casts
    -- to text and JSON (the server's own SQL functions and JSON builders call those unnamed), a domain
    -- its checks, a range its subtype's ordering and its canonical and difference functions; a domain,
    -- array, range, multirange or composite type built on such a type calls what that one calls.
    SELECT coalesce(array_agg(oid), '{}'), coalesce(array_agg(fn), '{}') INTO bad_type, bad_type_fn FROM (
        SELECT DISTINCT ON (oid) oid, fn FROM (
            SELECT y.oid, u.fn FROM pg_type y, unnest(ARRAY[y.typinput, y.typoutput, y.typreceive, y.typsend,
                y.typmodin, y.typmodout, y.typanalyze, y.typsubscript]::oid[]) u(fn)
            WHERE u.fn IN (SELECT unnest(bad_fn))
            UNION ALL SELECT c.castsource, c.castfunc FROM pg_cast c
            WHERE c.castfunc IN (SELECT unnest(bad_fn)) AND c.casttarget IN ('pg_catalog.text'::pg_catalog.regtype,
                'pg_catalog.json'::pg_catalog.regtype, 'pg_catalog.jsonb'::pg_catalog.regtype)
            UNION ALL SELECT r.rngtypid, u.fn FROM pg_range r, LATERAL (SELECT a.amproc FROM pg_opclass c
                    JOIN pg_amproc a ON a.amprocfamily = c.opcfamily WHERE c.oid = r.rngsubopc
                UNION ALL SELECT r.rngcanonical UNION ALL SELECT r.rngsubdiff) u(fn)
            WHERE u.fn IN (SELECT unnest(bad_fn))
            UNION ALL SELECT c.contypid, CASE WHEN m[1] = 'opno' THEN bad_op_fn[array_position(bad_op, m[2]::oid)]
                ELSE m[2]::oid END
            FROM pg_constraint c, regexp_matches(c.conbin::text, @calls, 'g') m
            WHERE c.contypid <> 0 AND ((m[1] = 'opno' AND m[2]::oid = ANY (bad_op))
                OR (m[1] <> 'opno' AND m[2]::oid IN (SELECT unnest(bad_fn))))) s
        ORDER BY oid, fn) d;
    LOOP
        SELECT coalesce(array_agg(oid), '{}'), coalesce(array_agg(fn), '{}') INTO more_type, more_type_fn FROM (
            SELECT DISTINCT ON (y.oid) y.oid, bad_type_fn[array_position(bad_type, x.t)] AS fn
            FROM pg_type y, LATERAL (SELECT t FROM unnest(ARRAY[y.typbasetype, y.typelem,
                    (SELECT r.rngsubtype FROM pg_range r WHERE r.rngtypid = y.oid),
                    (SELECT r.rngtypid FROM pg_range r WHERE r.rngmultitypid = y.oid)]) t WHERE t = ANY (bad_type)
                UNION ALL SELECT a.atttypid FROM pg_attribute a WHERE y.typrelid <> 0 AND a.attrelid = y.typrelid
                    AND a.attnum > 0 AND NOT a.attisdropped AND a.atttypid = ANY (bad_type)
                LIMIT 1) x
            WHERE y.oid <> ALL (bad_type)
            UNION ALL SELECT DISTINCT ON (c.contypid) c.contypid, bad_type_fn[array_position(bad_type, m[1]::oid)]
            FROM pg_constraint c, regexp_matches(c.conbin::text, ':[a-z]*typ[a-z]* ([0-9]+)', 'gi') m
            WHERE c.contypid <> 0 AND c.contypid <> ALL (bad_type) AND m[1]::oid = ANY (bad_type)) n;
        EXIT WHEN more_type = '{}';
        bad_type := bad_type || more_type;
        bad_type_fn := bad_type_fn || more_type_fn;
    END LOOP;
    IF bad_type <> '{}' THEN
        SELECT bad_op || coalesce(array_agg(o.oid), '{}'),
            bad_op_fn || coalesce(array_agg(bad_type_fn[array_position(bad_type, x.y)]), '{}')
        INTO bad_op, bad_op_fn
        FROM pg_operator o, LATERAL (SELECT y FROM unnest(ARRAY[o.oprleft, o.oprright, o.oprresult]) y
            WHERE y = ANY (bad_type) LIMIT 1) x WHERE o.oid <> ALL (bad_op);
        -- Functions that run the input of a type given as an argument.
        SELECT coalesce(array_agg(p.oid), '{}') INTO pickers FROM pg_proc p
        WHERE p.pronargs >= 2 AND p.proargtypes[1] = 'oid'::regtype
            AND p.oid IN (SELECT typinput FROM pg_type UNION SELECT typreceive FROM pg_type);
    END IF;
    -- A relation calls what its columns' types, row policies, defaults and generated expressions (the
    -- server's own code only), rules and partition key call, and what planning folds: its index expressions
    -- and predicates, its statistics' expressions and its CHECK constraints; it reads what its inheritance
    -- children and partitions read; a foreign table is filled from outside the database.
    WITH RECURSIVE direct(oid, fn) AS (
        SELECT c.oid, 0::oid FROM pg_class c WHERE c.relkind = 'f'
        UNION ALL SELECT a.attrelid, bad_type_fn[array_position(bad_type, a.atttypid)] FROM pg_attribute a
            WHERE a.atttypid = ANY (bad_type) AND NOT a.attisdropped
        UNION ALL SELECT x.rel, CASE WHEN m[1] = 'opno' THEN bad_op_fn[array_position(bad_op, m[2]::oid)]
            ELSE m[2]::oid END
        FROM (SELECT p.polrelid, concat(p.polqual, p.polwithcheck), false FROM pg_policy p
            UNION ALL SELECT d.adrelid, d.adbin::text, true FROM pg_attrdef d WHERE d.adrelid >= 16384
            UNION ALL SELECT w.ev_class, concat(w.ev_qual, w.ev_action), false FROM pg_rewrite w
                WHERE w.ev_class >= 16384
            UNION ALL SELECT k.partrelid, k.partexprs::text, false FROM pg_partitioned_table k
            UNION ALL SELECT i.indrelid, concat(i.indexprs, i.indpred), false FROM pg_index i
            UNION ALL SELECT s.stxrelid, s.stxexprs::text, false FROM pg_statistic_ext s
            UNION ALL SELECT c.conrelid, c.conbin::text, false FROM pg_constraint c
                WHERE c.conrelid <> 0 AND c.contype = 'c') x(rel, tree, written),
            regexp_matches(x.tree, @calls, 'g') m
        WHERE CASE WHEN m[1] = 'opno' THEN NOT x.written AND m[2]::oid = ANY (bad_op)
            WHEN x.written THEN m[2]::oid = ANY (alien_fn) ELSE m[2]::oid IN (SELECT unnest(bad_fn)) END
        UNION ALL SELECT k.partrelid, a.amproc FROM pg_partitioned_table k, unnest(k.partclass::oid[]) pc
            JOIN pg_opclass c ON c.oid = pc JOIN pg_amproc a ON a.amprocfamily = c.opcfamily
        WHERE a.amproc IN (SELECT unnest(bad_fn))),
    up(oid, fn, via) AS (
        SELECT d.oid, d.fn, d.oid FROM direct d
        UNION SELECT i.inhparent, u.fn, u.via FROM pg_inherits i JOIN up u ON u.oid = i.inhrelid)
    SELECT string_agg(oid || ':' || fn || ':' || via, ' ') INTO bad_rel
    FROM (SELECT DISTINCT ON (oid) oid, fn, via FROM up ORDER BY oid, fn, via) d;
    -- Arrays, rows and ranges compare and hash their members through the members' default btree and hash
    -- classes while they run, with no operator of the member's in the text; a domain compares as its base
    -- type. A member whose class calls code not known to only read makes every array, row and range built
    -- on it call that code, and so does a row the statement builds of it.
    SELECT coalesce(array_agg(oid), '{}'), coalesce(array_agg(fn), '{}') INTO member_type, member_fn FROM (
        SELECT DISTINCT ON (c.opcintype) c.opcintype AS oid, u.fn FROM pg_opclass c
            JOIN pg_am am ON am.oid = c.opcmethod AND am.amname IN ('btree', 'hash'),
            LATERAL (SELECT r.amproc FROM pg_amproc r WHERE r.amprocfamily = c.opcfamily
                UNION ALL SELECT o.oprcode FROM pg_amop m JOIN pg_operator o ON o.oid = m.amopopr
                WHERE m.amopfamily = c.opcfamily) u(fn)
        WHERE c.opcdefault AND u.fn IN (SELECT unnest(bad_fn))
        ORDER BY c.opcintype, u.fn) d;
    IF member_type <> '{}' THEN
        LOOP
            SELECT coalesce(array_agg(y.oid), '{}'),
                coalesce(array_agg(member_fn[array_position(member_type, y.typbasetype)]), '{}')
            INTO more_type, more_type_fn FROM pg_type y
            WHERE y.typbasetype = ANY (member_type) AND y.oid <> ALL (member_type);
            EXIT WHEN more_type = '{}';
            member_type := member_type || more_type;
            member_fn := member_fn || more_type_fn;
        END LOOP;
        LOOP
            SELECT coalesce(array_agg(oid), '{}'), coalesce(array_agg(fn), '{}') INTO more_type, more_type_fn FROM (
                SELECT DISTINCT ON (y.oid) y.oid, coalesce(held_fn[array_position(held_type, x.t)],
                    member_fn[array_position(member_type, x.t)]) AS fn
                FROM pg_type y, LATERAL (SELECT t FROM unnest(ARRAY[y.typbasetype, y.typelem,
                        (SELECT r.rngsubtype FROM pg_range r WHERE r.rngtypid = y.oid),
                        (SELECT r.rngtypid FROM pg_range r WHERE r.rngmultitypid = y.oid)]) t
                    WHERE t = ANY (member_type || held_type)
                    UNION ALL SELECT a.atttypid FROM pg_attribute a WHERE y.typrelid <> 0
                        AND a.attrelid = y.typrelid AND a.attnum > 0 AND NOT a.attisdropped
                        AND a.atttypid = ANY (member_type || held_type)
                    LIMIT 1) x
                WHERE y.oid <> ALL (member_type || held_type)) n;
            EXIT WHEN more_type = '{}';
            held_type := held_type || more_type;
            held_fn := held_fn || more_type_fn;
        END LOOP;
    END IF;
    PERFORM set_config('vorndb.functions', array_to_string(bad_fn, ' '), true);
    PERFORM set_config('vorndb.operators', coalesce((SELECT string_agg(o || ':' || f, ' ')
        FROM unnest(bad_op, bad_op_fn) x(o, f)), ''), true);
    PERFORM set_config('vorndb.types', coalesce((SELECT string_agg(o || ':' || f, ' ')
        FROM unnest(bad_type || held_type, bad_type_fn || held_fn) x(o, f)), ''), true);
    PERFORM set_config('vorndb.members', coalesce((SELECT string_agg(o || ':' || f, ' ')
        FROM unnest(member_type, member_fn) x(o, f)), ''), true);
    PERFORM set_config('vorndb.relations', coalesce(bad_rel, ''), true);
    PERFORM set_config('vorndb.pickers', array_to_string(pickers, ' '), true);
    IF bad_type <> '{}' THEN
        SELECT x.kind || ' ' || x.oid || ' ' || x.fn INTO hit FROM (
            SELECT 'type' AS kind, y.oid, bad_type_fn[array_position(bad_type, y.oid)] AS fn FROM pg_type y
            WHERE y.oid = ANY (bad_type) AND y.typname = ANY (words)
            UNION ALL SELECT 'relation', a.attrelid, bad_type_fn[array_position(bad_type, a.atttypid)]
            FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
            WHERE c.relname = ANY (words) AND a.atttypid = ANY (bad_type) AND NOT a.attisdropped
            UNION ALL SELECT 'function', p.oid, p.oid FROM pg_proc p WHERE p.proname = ANY (words)
                AND (p.prorettype = ANY (bad_type) OR p.proargtypes::oid[] && bad_type
                    OR coalesce(p.proallargtypes && bad_type, false))
            UNION ALL SELECT 'operator', o.oid, bad_op_fn[array_position(bad_op, o.oid)] FROM pg_operator o
            WHERE o.oid = ANY (bad_op) AND ARRAY[o.oprleft, o.oprright, o.oprresult] && bad_type
                AND EXISTS (SELECT FROM unnest(symbols) s WHERE strpos(s, o.oprname) > 0)
            UNION ALL SELECT 'unreadable', 0, 0 WHERE @unreadable) x LIMIT 1;
        IF hit IS NOT NULL THEN
            RAISE EXCEPTION '@marker %', hit;
        END IF;
    END IF;
    PERFORM set_config('search_path', old_path, true);
END @tag;
)SQL";
    // The block is a template because its SQL is full of quotes, percent signs and dollar signs
    // that a format string would trip over. No key is the beginning of another, and no value holds
    // a key, so the order of the fills does not matter. The value for @calls brings its own
    // quotes, while @runners stands inside quotes in the template; an edit to either has to keep
    // that difference.
    const std::vector<std::pair<std::string_view, std::string>> fills = {{"@tag", tag},
                                                                         {"@words", words},
                                                                         {"@symbols", symbols},
                                                                         {"@readers", std::string(volatileReaders)},
                                                                         {"@runners", std::string(queryRunners)},
                                                                         {"@calls", std::string(callFields)},
                                                                         {"@unreadable", unreadable ? "true" : "false"},
                                                                         {"@marker", marker}};
    for (const auto &[key, value] : fills) {
        // A key may occur several times (@tag opens and closes the block, @calls is used more than
        // once), so the search goes on after each replacement, past the inserted value. An empty
        // value works too: with no names, ARRAY[@words]::text[] becomes ARRAY[]::text[], which the
        // cast keeps valid.
        for (std::size_t at = 0; (at = block.find(key, at)) != std::string::npos; at += value.size()) {
            block.replace(at, key.size(), value);
        }
    }
    return block;
}

// Every name the text writes, as the server folds it, and every run of operator characters, each
// travelling as hex so that no byte of it is read as SQL; and whether it writes a name we cannot fold
// (U&"…" with its escapes), which could be any.
struct NamesInText {
    // SQL expressions separated by commas, ready to stand inside ARRAY[...]; empty when the text
    // writes no name.
    std::string words;
    std::string symbols;
    // Makes the block raise its "unreadable" refusal, but just where some type was found to call
    // listed code; with no such type the name can do no harm to the check and the statements go on
    // to be prepared.
    bool unreadable = false;
};

// Sorting comes first because std::unique drops equal neighbours alone. The items b, a, b become
// two expressions, convert_from(decode('61', 'hex'), 'UTF8') and the same with 62, joined by a
// comma.
std::string hexArray(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    std::string list;
    for (const std::string &item : items) {
        list += list.empty() ? "" : ", ";
        list += "convert_from(decode('" + vorn::hexText(item) + "', 'hex'), 'UTF8')";
    }
    return list;
}

NamesInText namesOf(std::string_view sql)
{
    // The characters PostgreSQL allows in an operator's name. A run of them is kept whole rather
    // than split as the server would split it ("=-" is read there as "=" and "-"); the block makes
    // up for this by looking for an operator's name anywhere inside a run.
    static constexpr std::string_view operatorCharacters = "+-*/<>=~!@#%^&|`?";
    NamesInText found;
    std::vector<std::string> names;
    std::vector<std::string> symbols;
    // The text can read differently under different lexical rules, for example in where a string
    // ends. Names and symbols from all the readings go into the same two lists, so a name that
    // shows up under just one of them is still looked up.
    for (const SQLLexicalRules &rules : SQLLexing::readingsFor(sql, SQLDialect::postgresql)) {
        SQLScanner scanner(sql, rules);
        std::string run;
        std::size_t runEnd = 0;
        std::string_view before;
        while (auto segment = scanner.next()) {
            const std::string_view text = segment->in(sql);
            const bool operatorCharacter =
                segment->kind == SegmentKind::symbol && operatorCharacters.find(text.front()) != std::string_view::npos;
            // A run ends at the first segment that is not an operator character or does not touch
            // the run. In "a<=b" the "=" begins where "<" ended, which gives "<="; in "a< =b" the
            // blank ends the run and gives "<" and "=". The clear() puts the moved-from string
            // back into a known state before it is filled again.
            if (!run.empty() && !(operatorCharacter && segment->begin == runEnd)) {
                symbols.push_back(std::move(run));
                run.clear();
            }
            if (operatorCharacter) {
                run += text;
                runEnd = segment->end;
            }
            if (segment->kind == SegmentKind::word) {
                // The server folds an unquoted name to lower case, and the catalogue holds it that
                // way, so MyType has to be looked up as mytype. Quoted names below keep their
                // case.
                names.push_back(SQLLexing::asciiLower(text));
            } else if (segment->kind == SegmentKind::quotedIdentifier && text.size() >= 2) {
                // In U&"..." the scanner's last segment before the quoted name is "&", and the
                // escapes inside could spell any name. Blanks do not reset `before`, so an
                // ordinary "a & "b"" sets the flag as well, which errs towards refusing.
                found.unreadable = found.unreadable || before == "&";
                std::string name;
                // Starts after the opening quote and stops before the closing one. A doubled quote
                // stands for one: for "a""b" the loop takes a, takes the first inner quote, steps
                // over the second and takes b, giving a"b.
                for (std::size_t i = 1; i + 1 < text.size(); ++i) {
                    name.push_back(text[i]);
                    if (text[i] == '"' && text[i + 1] == '"') {
                        ++i;
                    }
                }
                names.push_back(std::move(name));
            }
            if (segment->kind != SegmentKind::blank) {
                before = text;
            }
        }
        // Text that ends in an operator character has no later segment to close the run, so it is
        // stored here.
        if (!run.empty()) {
            symbols.push_back(std::move(run));
        }
    }
    found.words = hexArray(std::move(names));
    found.symbols = hexArray(std::move(symbols));
    return found;
}

// A piece of a statement together with its byte offset there, which lets queryOf cut the original
// text at a token. The text is a view, so the statement must outlive its tokens.
struct Token {
    std::string_view text;
    std::size_t begin = 0;
};

// The code tokens of one statement.
std::vector<Token> codeTokens(std::string_view statement)
{
    std::vector<Token> tokens;
    SQLScanner scanner(statement, primaryReadingOf(SQLDialect::postgresql));
    while (auto segment = scanner.next()) {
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
    // Without a query nothing is prepared and no tree is expected: forText does not count such a
    // statement, and judge's comparison of trees with prepared statements still holds.
    if (tokens.empty() || SQLLexing::equalsKeyword(tokens.front().text, "SHOW")) {
        return std::nullopt;
    }
    if (!SQLLexing::equalsKeyword(tokens.front().text, "EXPLAIN")) {
        return statement;
    }
    // EXPLAIN's options have to go, as PREPARE takes the bare query and planScript puts an EXPLAIN
    // of its own in front of it. Dropping them also drops ANALYZE, which would run the query
    // instead of just planning it.
    std::size_t index = 1;
    if (index < tokens.size() && tokens[index].text == "(") {
        // Walks to the parenthesis that closes the option list, counting depth. In "EXPLAIN
        // (ANALYZE, VERBOSE) SELECT 1" the list opens at token 1 with depth 1, closes at token 5
        // with depth 0, and index ends at 6, the SELECT.
        for (int depth = 0; index < tokens.size(); ++index) {
            depth += tokens[index].text == "(" ? 1 : tokens[index].text == ")" ? -1 : 0;
            if (depth == 0) {
                ++index;
                break;
            }
        }
    } else {
        while (index < tokens.size() && (SQLLexing::equalsKeyword(tokens[index].text, "ANALYZE") ||
                                         SQLLexing::equalsKeyword(tokens[index].text, "ANALYSE") ||
                                         SQLLexing::equalsKeyword(tokens[index].text, "VERBOSE"))) {
            ++index;
        }
    }
    if (index >= tokens.size()) {
        return std::nullopt;
    }
    // Cut from the original text, not joined from tokens, so comments, spacing and literals in the
    // query reach the server as they were written.
    return statement.substr(tokens[index].begin);
}

// The whole text must be one decimal number that fits the 32 bits of an object id. "4294967295" is
// taken; "4294967296", "12a", "-1" and an empty text give nothing. Reading into 64 bits first lets
// the range be tested explicitly.
std::optional<std::uint32_t> objectID(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// 32 hex digits that are new for each check. The hyphens go because the tag of a dollar quote
// follows the rules for an identifier, where a hyphen is not allowed. The text checked cannot
// foresee the value, so it neither closes the block's quote nor imitates the marker.
std::string randomTag()
{
    std::string text = UUID::random().lowercasedUUIDString();
    std::erase(text, '-');
    return text;
}

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Each argument is a fragment that must fit its sentence: the English one starts with a verb and
// follows "the statement", the Turkish one ends with its verb after the word for statement.
DatabaseDriverError refused(const std::string &english, const std::string &turkish)
{
    return DatabaseDriverError::queryFailed(
        vorn::vornText("This connection is set to Read-Only mode: the statement " + english + ", so it was not run.",
                       "Bu bağlantı Salt Okunur (Read-Only) modda: ifade " + turkish + "; bu yüzden çalıştırılmadı."));
}

// The refusal naming the object, what it calls and through which relation.
DatabaseDriverError refusedObject(const PostgreSQLReadOnlyCheck::Refusal &refusal, const std::string &name,
                                  const std::string &calls, const std::string &via)
{
    using Kind = PostgreSQLReadOnlyCheck::Kind;
    // English puts what the object calls after its name, Turkish before it, so the two clauses are
    // built apart and joined at opposite ends below. Both are empty when no called function is
    // known.
    const std::string callsEN = calls.empty() ? "" : ", which calls " + calls + ", not known to change nothing";
    const std::string callsTR =
        calls.empty() ? "" : ", hiçbir şeyi değiştirmediği bilinmeyen " + calls + " işlevini çağıran";
    // The relation that leads to the refusal can be a partition or inheritance child of the one
    // the statement reads. It is mentioned when the two names differ; when they are equal, the
    // relation itself is the cause and naming it twice would say nothing.
    const bool through = !via.empty() && via != name;
    switch (refusal.kind) {
    case Kind::function:
        return refused("calls " + name + ", which is not known to change nothing",
                       "hiçbir şeyi değiştirmediği bilinmeyen " + name + " işlevini çağırıyor");
    case Kind::operatorCall:
        return refused("uses the operator " + name + callsEN, callsTR + " " + name + " işlecini kullanıyor");
    case Kind::type: return refused("uses the type " + name + callsEN, callsTR + " " + name + " türünü kullanıyor");
    // Here `via` is the foreign table and `name` the relation in the statement, which may be its
    // parent, so the sentence is built around `via`.
    case Kind::foreignTable:
        return refused("reads " + (through ? name + " and with it " : std::string()) + "the foreign table " + via +
                           ", which the server fills from outside the database",
                       (through ? name + " ve onunla birlikte " : std::string()) +
                           "sunucunun veritabanı dışından doldurduğu " + via + " yabancı tablosunu okuyor");
    case Kind::relation:
        return refused("reads " + name + (through ? " and with it " + via : std::string()) + callsEN,
                       callsTR + " " + name + (through ? " (" + via + " üzerinden)" : std::string()) +
                           " ilişkisini okuyor");
    case Kind::typeFromArgument:
        return refused("calls " + name +
                           " with a type known only when it runs, where some type calls code not known to change "
                           "nothing",
                       "hiçbir şeyi değiştirmediği bilinmeyen kod çağıran bir türün bulunduğu yerde " + name +
                           " işlevini ancak çalışırken belli olan bir türle çağırıyor");
    // Leaves the switch for the sentence below, as this kind has no object to name.
    case Kind::unreadableName: break;
    }
    return refused("writes a name with escapes (U&\"…\") where a type calls code not known to change nothing",
                   "hiçbir şeyi değiştirmediği bilinmeyen kod çağıran bir türün bulunduğu yerde kaçışlı bir ad "
                   "(U&\"…\") içeriyor");
}

// The server's error of a check run without the query trees reported before it.
DatabaseDriverError withoutTrees(const DatabaseDriverError &error)
{
    // The error of a check carries the log messages sent before it, trees included. The last
    // "ERROR:" is searched for because the trees come first and may hold that text in a constant.
    // The message is kept from the start of that line, with any prefix, to its end; an error with
    // no such line becomes the general read-only refusal.
    const std::string_view message = error.what();
    const std::size_t at = message.rfind("ERROR:");
    if (at == std::string_view::npos) {
        return DatabaseDriverError::readOnlyConnection();
    }
    const std::size_t line = message.rfind('\n', at);
    return DatabaseDriverError::queryFailed(std::string(message.substr(line == std::string_view::npos ? 0 : line + 1)));
}

// Splits at the separator and drops empty pieces, so repeated blanks do no harm and an empty text
// gives no parts. "5:7" split at ':' gives 5 and 7. The parts are views into `text`, which must
// outlive them.
std::vector<std::string_view> fields(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find(separator, pos), text.size());
        if (end > pos) {
            parts.push_back(text.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return parts;
}

// The tokens of node trees: "{NODE :field value ...}", lists in "(...)", and every character of a name
// that could pass for structure (blank, parenthesis, brace, backslash) escaped with a backslash.
std::vector<std::string_view> treeTokens(std::string_view messages)
{
    // The tokens are views into `messages` and hold at least one character each, which is what
    // lets readTrees call front() on them without a test.
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    const auto isStructure = [](char c) { return c == '(' || c == ')' || c == '{' || c == '}'; };
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f'; };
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
                pos += messages[pos] == '\\' ? 2 : 1;
            }
            pos = std::min(pos, messages.size());
        }
        tokens.push_back(messages.substr(begin, pos - begin));
    }
    return tokens;
}

// The index past the node or list that opens at `at`.
std::size_t skipNode(const std::vector<std::string_view> &tokens, std::size_t at)
{
    // `at` has to be an opening token. Braces and parentheses share one depth: for the tokens { A
    // ( b ) } opened at 0 the depth goes 1, 2, 1, 0 and the result is 6. A node cut off before its
    // end gives the number of tokens, so callers stay within the list.
    int depth = 0;
    for (std::size_t i = at; i < tokens.size(); ++i) {
        if (tokens[i] == "{" || tokens[i] == "(") {
            ++depth;
        } else if (tokens[i] == "}" || tokens[i] == ")") {
            if (--depth <= 0) {
                return i + 1;
            }
        }
    }
    return tokens.size();
}

// A constant node opening at `at` ("{CONST ... :constvalue 4 [ b0 b1 b2 b3 ... ]}", or one relabelled),
// with its value as an object id when it is a 4-byte value passed by value.
struct Constant {
    // True for any constant, a null or one of another width included; these leave hasID false, and
    // id has no meaning then.
    bool isConstant = false;
    bool hasID = false;
    std::uint32_t id = 0;
};

Constant constantAt(const std::vector<std::string_view> &tokens, std::size_t at)
{
    if (at + 1 >= tokens.size() || tokens[at] != "{") {
        return {};
    }
    // A constant whose type was merely relabelled, such as a regtype used as an oid, is still
    // known before the query runs, so the search goes on in the node's argument. Other wrappers
    // give a result that is not a constant.
    if (tokens[at + 1] == "RELABELTYPE" && at + 3 < tokens.size() && tokens[at + 2] == ":arg") {
        return constantAt(tokens, at + 3);
    }
    if (tokens[at + 1] != "CONST") {
        return {};
    }
    const std::size_t end = skipNode(tokens, at);
    Constant constant{.isConstant = true};
    // Both start at the value that blocks reading, so an id is taken just when the tree has said
    // that the constant is passed by value and is not null. This counts on the two fields standing
    // before :constvalue in the node.
    bool byValue = false;
    bool isNull = true;
    for (std::size_t i = at + 2; i + 1 < end; ++i) {
        if (tokens[i] == ":constbyval") {
            byValue = tokens[i + 1] == "true";
        } else if (tokens[i] == ":constisnull") {
            isNull = tokens[i + 1] != "false";
        } else if (tokens[i] == ":constvalue" && byValue && !isNull && i + 7 < end && tokens[i + 1] == "4" &&
                   tokens[i + 2] == "[") {
            // The lowest byte comes first. Bytes may be printed as signed numbers, hence the mask:
            // [ -46 4 0 0 ... ] gives 210 + 4 * 256 = 1234. A byte that does not parse ends the
            // reading with hasID still false.
            for (std::size_t b = 0; b < 4; ++b) {
                int byte = 0;
                const std::string_view text = tokens[i + 3 + b];
                if (std::from_chars(text.data(), text.data() + text.size(), byte).ec != std::errc()) {
                    return constant;
                }
                constant.id |= static_cast<std::uint32_t>(byte & 0xff) << (8 * b);
            }
            constant.hasID = true;
        }
    }
    return constant;
}

} // namespace

// Builds everything the first run needs. When no statement has a query, the script stays empty and
// prepared is 0, which admit takes as nothing to check.
PostgreSQLReadOnlyCheck::Run PostgreSQLReadOnlyCheck::forText(std::string_view sql)
{
    Run run;
    const std::string nonce = randomTag();
    // Stands in front of the object in the block's exception, so refusalIn can tell a refusal by
    // the block from an error of the server. The nonce keeps text in the statements from passing
    // for it.
    run.marker = "vorndb-refused-" + nonce;
    std::string prepares;
    for (const std::string &statement : SQLAnalyzerAndFormatter::statementsToRun(sql, SQLDialect::postgresql)) {
        if (const auto query = queryOf(statement)) {
            ++run.prepared;
            run.queries.emplace_back(*query);
            // The semicolon goes on a line of its own because the query may end in a line comment:
            // after "SELECT 1 -- x" a semicolon on the same line would be part of the comment.
            prepares += "PREPARE vorndb_check_" + std::to_string(run.prepared) + " AS " + std::string(*query) + "\n;\n";
        }
    }
    if (run.prepared == 0) {
        return run;
    }
    // Taken from the whole text and checked inside the block, ahead of the first PREPARE, because
    // preparing a statement already turns its literals into values and so runs a type's input
    // function. Looking at the trees afterwards would be too late for that.
    const NamesInText names = namesOf(sql);
    run.script = listsBlock("$vorndb_" + nonce + "$", run.marker, names.words, names.symbols, names.unreadable);
    // The six settings were made for the current transaction, so this has to run in the same one
    // as the block. Their order here is the order in which readLists takes the cells: functions,
    // operators, types, relations, pickers, members.
    run.script += "SELECT pg_catalog.current_setting('vorndb.functions'), "
                  "pg_catalog.current_setting('vorndb.operators'), pg_catalog.current_setting('vorndb.types'), "
                  "pg_catalog.current_setting('vorndb.relations'), pg_catalog.current_setting('vorndb.pickers'), "
                  "pg_catalog.current_setting('vorndb.members');\n";
    // At level log the server sends the trees to the client. The settings come after the block and
    // the SELECT so that the check's own queries report no trees, which would be counted among the
    // statements' and add their ids. PREPARE analyses and rewrites a query, views and policies
    // included, without planning or running it.
    run.script += "SET LOCAL client_min_messages = log;\nSET LOCAL debug_pretty_print = off;\n"
                  "SET LOCAL debug_print_rewritten = on;\n";
    run.script += prepares;
    return run;
}

// EXPLAIN without ANALYZE plans a query and does not run it. Planning may fold calls into
// constants, which executes functions, so this script is for queries that judge has already passed
// on their rewritten trees. The plan shows what those trees cannot, such as the operators chosen
// for sorting, grouping and hashing.
std::string PostgreSQLReadOnlyCheck::planScript(const Run &run)
{
    std::string script = "SET LOCAL jit = off;\nSET LOCAL client_min_messages = log;\n"
                         "SET LOCAL debug_pretty_print = off;\nSET LOCAL debug_print_plan = on;\n";
    for (const std::string &query : run.queries) {
        script += "EXPLAIN (COSTS OFF) " + query + "\n;\n";
    }
    return script;
}

// Gives nothing unless the result is one row of six cells and each entry parses. admit then
// refuses, since a list read in part could lack the object that matters.
std::optional<PostgreSQLReadOnlyCheck::Lists> PostgreSQLReadOnlyCheck::readLists(const QueryResult &result)
{
    if (result.rows.size() != 1 || result.rows.front().values.size() != 6) {
        return std::nullopt;
    }
    const auto row = result.rows.front();
    std::array<std::string, 6> cells;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i] = row.values[i].isNull() ? std::string() : row.values[i].displayString();
    }
    Lists lists;
    bool readable = true;
    // Reads entries separated by blanks, each of `count` ids joined by colons. With count 2,
    // "16390:16385" gives the pair 16390, 16385, while "16390" alone clears `readable`, and that
    // spoils the whole result however well the other cells read. An empty cell is a valid empty
    // list.
    const auto ids = [&](std::string_view text, std::size_t count) {
        std::vector<std::vector<std::uint32_t>> entries;
        for (const std::string_view entry : fields(text, ' ')) {
            std::vector<std::uint32_t> parts;
            for (const std::string_view part : fields(entry, ':')) {
                if (const auto id = objectID(part)) {
                    parts.push_back(*id);
                }
            }
            readable = readable && parts.size() == count;
            if (parts.size() == count) {
                entries.push_back(std::move(parts));
            }
        }
        return entries;
    };
    for (const auto &entry : ids(cells[0], 1)) {
        lists.functions.insert(entry[0]);
    }
    for (const auto &entry : ids(cells[1], 2)) {
        lists.operators.emplace(entry[0], entry[1]);
    }
    for (const auto &entry : ids(cells[2], 2)) {
        lists.types.emplace(entry[0], entry[1]);
    }
    // Relation, the function it calls, and the relation through which it calls it. Function 0
    // marks a foreign table, which judge turns into a kind of its own.
    for (const auto &entry : ids(cells[3], 3)) {
        lists.relations.emplace(entry[0], std::pair(entry[1], entry[2]));
    }
    for (const auto &entry : ids(cells[4], 1)) {
        lists.pickers.insert(entry[0]);
    }
    for (const auto &entry : ids(cells[5], 2)) {
        lists.members.emplace(entry[0], entry[1]);
    }
    return readable ? std::optional(std::move(lists)) : std::nullopt;
}

// Every token after a field that holds an object id is taken, wherever it stands: text in the messages
// that is not a tree can only add ids, never hide one.
PostgreSQLReadOnlyCheck::References PostgreSQLReadOnlyCheck::readTrees(std::string_view messages,
                                                                       const std::set<std::uint32_t> &pickers)
{
    // Compared exactly as the server spells them, upper and lower case included. A field left out
    // of these lists is not looked at, so a node with a new field for a function or operator needs
    // it added here.
    static constexpr std::array<std::string_view, 9> functionFields = {
        "funcid",    "opfuncid",         "aggfnoid",       "winfnoid",  "hashfuncid",
        "negfuncid", "startInRangeFunc", "endInRangeFunc", "tsmhandler"};
    // Plans name the operators they sort, group, hash and compare with in lists of their own.
    static constexpr std::array<std::string_view, 14> operatorFields = {
        "opno",          "eqop",         "sortop",         "opnos",         "sortOperators",
        "grpOperators",  "dupOperators", "uniqOperators",  "hashOperators", "hashoperators",
        "partOperators", "ordOperators", "mergeOperators", "hashOps"};
    References references;
    const std::vector<std::string_view> tokens = treeTokens(messages);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // Subqueries are QUERY nodes too, so the count can exceed the number of statements; judge
        // therefore asks for at least as many, not for the same number.
        if (tokens[i] == "{" && i + 1 < tokens.size() && (tokens[i + 1] == "QUERY" || tokens[i + 1] == "PLANNEDSTMT")) {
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
            // Type fields are known by their ending, since many node kinds have one under a name
            // of their own: ":vartype 23" adds 23 to the types. A field that happens to end alike
            // can add a number that is no type, which may cause a refusal but hides nothing.
            into = &references.relations;
        } else if (endsWith(lower, "type") || endsWith(lower, "types") || endsWith(lower, "typeid") ||
                   endsWith(lower, "typeoid")) {
            into = &references.types;
        }
        if (into == nullptr || i + 1 >= tokens.size()) {
            continue;
        }
        // A field holds either one value or a list in parentheses. A value that is not a number,
        // such as the <> of an empty field, adds nothing.
        if (tokens[i + 1] != "(") {
            const auto id = objectID(tokens[i + 1]);
            if (id) {
                into->insert(*id);
            }
            // A call that runs the input of a type it is given: every argument must be a constant.
            if (id && field == "funcid" && pickers.contains(*id)) {
                // Looks for the argument list of this same call. Nested nodes and lists are
                // stepped over whole, since they have :args fields of their own, and a closing
                // brace means that the call ended without one.
                std::size_t args = i + 2;
                while (args < tokens.size() && tokens[args] != ":args" && tokens[args] != "}") {
                    args = tokens[args] == "{" || tokens[args] == "(" ? skipNode(tokens, args) : args + 1;
                }
                // Arguments that cannot be found count as not constant: the type is unknown, so
                // the call is noted for refusal.
                if (args + 1 >= tokens.size() || tokens[args] != ":args" || tokens[args + 1] != "(") {
                    references.unreadPickers.insert(*id);
                    continue;
                }
                // skipNode gives the index past the closing parenthesis; one less is the
                // parenthesis itself, where the walk over the arguments stops.
                const std::size_t end = skipNode(tokens, args + 1) - 1;
                for (std::size_t arg = args + 2; arg < end; arg = skipNode(tokens, arg)) {
                    const Constant constant = constantAt(tokens, arg);
                    // A constant with an id is kept as a type the call may pick, and judge looks
                    // it up with the other types. The other arguments are read the same way, so a
                    // number among them may be added as well. A constant without an id, such as
                    // the text to convert or a null, names no type and is passed over.
                    if (!constant.isConstant) {
                        references.unreadPickers.insert(*id);
                    } else if (constant.hasID) {
                        references.pickedTypes.insert(constant.id);
                    }
                }
            }
            // Just the list loop below is skipped. The outer loop still goes token by token, so
            // calls nested in these arguments are read in their turn.
            continue;
        }
        // Starts after the opening parenthesis and ends at the closing one or at the next field.
        // From ":opnos (o 96 98)" it takes 96 and 98; the leading letter is not a number and is
        // ignored.
        for (std::size_t j = i + 2; j < tokens.size() && tokens[j] != ")" && tokens[j].front() != ':'; ++j) {
            if (const auto id = objectID(tokens[j])) {
                into->insert(*id);
            }
        }
    }
    return references;
}

// Called for the rewritten trees and again for the plans, with the same lists. Gives the first
// match it meets or nothing when the ids are clear of the lists. The order of the tests decides
// which object the user is told about.
std::optional<PostgreSQLReadOnlyCheck::Refusal> PostgreSQLReadOnlyCheck::judge(const Run &run, const Lists &lists,
                                                                               std::string_view messages)
{
    const References references = readTrees(messages, lists.pickers);
    // Fewer trees than statements means that some tree did not arrive, and its ids would be
    // unknown. The refusal names no object, so admit answers with the general read-only error.
    if (references.queries < run.prepared) {
        return Refusal{};
    }
    for (const std::uint32_t id : references.relations) {
        if (const auto found = lists.relations.find(id); found != lists.relations.end()) {
            const auto [calls, via] = found->second;
            return Refusal{calls == 0 ? Kind::foreignTable : Kind::relation, id, calls, via};
        }
    }
    for (const std::uint32_t id : references.functions) {
        if (lists.functions.contains(id)) {
            return Refusal{Kind::function, id, id};
        }
    }
    if (!references.unreadPickers.empty()) {
        const std::uint32_t id = *references.unreadPickers.begin();
        return Refusal{Kind::typeFromArgument, id, id};
    }
    for (const std::uint32_t id : references.operators) {
        if (const auto found = lists.operators.find(id); found != lists.operators.end()) {
            return Refusal{Kind::operatorCall, id, found->second};
        }
    }
    // The types in the trees and those handed over as constants to calls that run a type's input
    // are held against the same list, which also holds the arrays, rows and ranges built on a
    // member with listed comparison code.
    for (const auto *types : {&references.types, &references.pickedTypes}) {
        for (const std::uint32_t id : *types) {
            if (const auto found = lists.types.find(id); found != lists.types.end()) {
                return Refusal{Kind::type, id, found->second};
            }
        }
    }
    // A row the statement builds compares and hashes its columns through their types' default classes.
    static constexpr std::uint32_t record = 2249;
    static constexpr std::uint32_t recordArray = 2287;
    // The members list is asked just when the trees hold a row built on the spot: a plain column
    // of such a type is compared with operators the trees name, but a row reaches its columns'
    // comparison code unnamed. The ids are types from the same trees, not proven to be columns of
    // that row, so this may refuse more than strictly needed.
    if (references.types.contains(record) || references.types.contains(recordArray)) {
        for (const std::uint32_t id : references.types) {
            if (const auto found = lists.members.find(id); found != lists.members.end()) {
                return Refusal{Kind::type, id, found->second};
            }
        }
    }
    // An array whose element type is read from the value, where some type calls such code.
    static constexpr std::uint32_t anyArray = 2277;
    // The block fills the pickers just when it found a type that calls listed code, so a list with
    // entries doubles as the sign that such a type exists.
    if (!lists.pickers.empty() && references.types.contains(anyArray)) {
        return Refusal{Kind::type, anyArray};
    }
    return std::nullopt;
}

// Reads back the exception of the block, "marker kind object function". The ids are those of the
// database and are turned into names later by nameStatement.
std::optional<PostgreSQLReadOnlyCheck::Refusal> PostgreSQLReadOnlyCheck::refusalIn(const Run &run,
                                                                                   std::string_view error)
{
    const std::size_t at = error.find(run.marker + " ");
    // An empty marker would leave a single blank to search for and match almost any message, so a
    // run without one yields nothing.
    if (run.marker.empty() || at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = error.substr(at + run.marker.size() + 1);
    // Cuts off what the server adds on later lines. "type 16400 16390" then splits into the kind,
    // the object 16400 and the function 16390.
    rest = rest.substr(0, std::min(rest.find('\n'), rest.size()));
    const std::vector<std::string_view> parts = fields(rest, ' ');
    const auto id = parts.size() == 3 ? objectID(parts[1]) : std::nullopt;
    const auto calls = parts.size() == 3 ? objectID(parts[2]) : std::nullopt;
    // The marker alone proves a refusal, so a remainder that does not parse is still one, under
    // the kind that needs no object.
    if (!id || !calls || parts[0] == "unreadable") {
        return Refusal{Kind::unreadableName, 0};
    }
    const std::string_view kind = parts[0];
    // "relation" is the one other kind the block writes once "unreadable" has been dealt with, so
    // it needs no test of its own.
    const Kind refusedKind = kind == "type"       ? Kind::type
                             : kind == "function" ? Kind::function
                             : kind == "operator" ? Kind::operatorCall
                                                  : Kind::relation;
    // A relation found by its name in the text is its own cause, so it is given as `via` too, and
    // refusedObject then leaves out the "and with it" part.
    return Refusal{refusedKind, *id, *calls, refusedKind == Kind::relation ? *id : 0};
}

// One row of three cells: the object, the function it calls and the relation it goes through, with
// empty text where there is none. Casting an id to a reg type gives its name, for a function with
// the argument types. The type names carry their schema, so the search path of the session has no
// say in them.
std::string PostgreSQLReadOnlyCheck::nameStatement(const Refusal &refusal)
{
    const auto cast = [](std::uint32_t id, std::string_view type) {
        return "COALESCE(" + std::to_string(id) + "::pg_catalog.oid::pg_catalog." + std::string(type) +
               "::pg_catalog.text, '')";
    };
    std::string object;
    switch (refusal.kind) {
    case Kind::function:
    case Kind::typeFromArgument: object = cast(refusal.oid, "regprocedure"); break;
    case Kind::operatorCall: object = cast(refusal.oid, "regoperator"); break;
    case Kind::type: object = cast(refusal.oid, "regtype"); break;
    case Kind::foreignTable:
    case Kind::relation:
    case Kind::unreadableName: object = cast(refusal.oid, "regclass"); break;
    }
    const std::string calls = refusal.calls == 0 ? "''" : cast(refusal.calls, "regprocedure");
    const std::string via = refusal.via == 0 ? "''" : cast(refusal.via, "regclass");
    return "SELECT " + object + ", " + calls + ", " + via + ";";
}

// Returns when the statements may run and throws otherwise; the caller must not run them after an
// exception. Nothing here runs the statements themselves: they are prepared, then explained.
void PostgreSQLReadOnlyCheck::admit(const ClientProgram::MessagesRunner &inspect,
                                    const ClientProgram::StatementRunner &runner, std::string_view sql)
{
    const Run run = forText(sql);
    if (run.prepared == 0) {
        return; // SHOW: a kind of statement that reads by itself
    }
    std::string messages;
    std::optional<Refusal> refusal;
    std::optional<Lists> lists;
    try {
        const QueryResult result = inspect(run.script, messages);
        lists = readLists(result);
        // Lists that could not be read give a refusal without an object, so below this line a run
        // without a refusal has its lists, and using *lists in the second judgement is valid.
        refusal = lists ? judge(run, *lists, messages) : Refusal{};
        if (!refusal) {
            // Planned only now that nothing the planner may call is left unchecked, and checked again as planned.
            std::string planned;
            (void)inspect(planScript(run), planned);
            refusal = judge(run, *lists, planned);
        }
    } catch (const DatabaseDriverError &error) {
        // Both runs end up here on an error. With the marker in the message it is the block's
        // refusal; without it the server rejected the statement itself, for example over a syntax
        // error, and the user gets that error without the trees around it.
        refusal = refusalIn(run, error.what());
        if (!refusal) {
            throw withoutTrees(error);
        }
    }
    if (!refusal) {
        return;
    }
    // No object to look up: the lists or trees were not readable. An unreadable name has id 0 as
    // well but a sentence of its own, so it goes on.
    if (refusal->oid == 0 && refusal->kind != Kind::unreadableName) {
        throw DatabaseDriverError::readOnlyConnection();
    }
    // Starts with the bare object id, so a lookup that fails or returns another shape still leaves
    // something to name. The error of the lookup is dropped on purpose: the refusal is already
    // decided and must be what the caller sees.
    std::array<std::string, 3> names = {std::to_string(refusal->oid), std::string(), std::string()};
    try {
        const QueryResult named = runner(nameStatement(*refusal), true);
        if (!named.rows.empty() && named.rows.front().values.size() == names.size()) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                names[i] = named.rows.front().values[i].displayString();
            }
        }
    } catch (const DatabaseDriverError &) {
    }
    throw refusedObject(*refusal, names[0], names[1], names[2]);
}

} // namespace vorndb
