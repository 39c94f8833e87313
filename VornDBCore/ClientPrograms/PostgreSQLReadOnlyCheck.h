#pragma once

#include "VornDBCore/ClientPrograms/ClientProgram.h"
#include "VornDBCore/Models/QueryResult.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// What the PostgreSQL server will run for a read-only text, asked of the server itself before anything of
// the text is planned. The first client run, read-only and rolled back, takes the catalogue's closure of
// what each object may call (operators through their negators, commutators, estimators, btree and hash
// families, and the user code of any index family they are in; types through their input and output,
// domain checks, range orderings and the types built on them; arrays, rows and ranges through their
// members' default btree and hash classes; relations through their children and partitions, policies,
// defaults, rules and partition keys; aggregates through their support functions) and keeps whatever
// reaches code that is not the server's own reading code. Then each statement is prepared, never planned
// nor run: the server resolves its names into query trees and reports them with the object ids they
// call. Preparing runs only the input of literals, so a text naming anything whose types reach such code
// is refused before it is prepared. A second run plans each statement (EXPLAIN without running it) and
// checks the plan, child scans included, against the same lists.
class PostgreSQLReadOnlyCheck {
public:
    // The whole check of `sql`: throws a DatabaseDriverError refusal that names what it refused and what
    // that would call (English or Turkish, as the interface speaks), readOnlyConnection where the server's
    // answer cannot be read.
    static void admit(const ClientProgram::MessagesRunner &inspect, const ClientProgram::StatementRunner &runner,
                      std::string_view sql);

    // The client run for the statements of `sql`; `prepared` is 0 when no statement has a query to read
    // (SHOW), and no run is needed then.
    struct Run {
        std::string script;
        std::vector<std::string> queries;
        std::size_t prepared = 0;
        std::string marker; // in the error of a refusal before preparing
    };
    static Run forText(std::string_view sql);
    // The second run: each query planned, not run, its plan reported.
    static std::string planScript(const Run &run);

    // What the catalogue lists of the first run keep: each object with the first function it reaches
    // that is not known to change nothing (0: none, for a foreign table), a relation also with the child,
    // partition or itself that reaches it.
    struct Lists {
        std::set<std::uint32_t> functions;
        std::map<std::uint32_t, std::uint32_t> operators;
        std::map<std::uint32_t, std::uint32_t> types;
        std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> relations;
        // Functions that take the type whose input they run as an argument; none when no type reaches
        // such code.
        std::set<std::uint32_t> pickers;
        // Types whose default btree or hash class reaches such code: rows built of them call it.
        std::map<std::uint32_t, std::uint32_t> members;
    };
    static std::optional<Lists> readLists(const QueryResult &lists);

    // The object ids the server's query or plan trees in `messages` name, by kind.
    struct References {
        std::set<std::uint32_t> functions;
        std::set<std::uint32_t> operators;
        std::set<std::uint32_t> types;
        std::set<std::uint32_t> relations;
        // Calls of `pickers` with a type given as a constant, and those with an argument that is none.
        std::set<std::uint32_t> pickedTypes;
        std::set<std::uint32_t> unreadPickers;
        std::size_t queries = 0;
    };
    static References readTrees(std::string_view messages, const std::set<std::uint32_t> &pickers = {});

    enum class Kind { function, operatorCall, type, foreignTable, relation, typeFromArgument, unreadableName };
    struct Refusal {
        Kind kind = Kind::function;
        std::uint32_t oid = 0;
        std::uint32_t calls = 0; // the function it reaches, 0 for none
        std::uint32_t via = 0;   // a relation: the child, partition or itself that reaches it
    };
    // The first object the trees call that the lists keep. Trees missing for a prepared or planned
    // statement refuse the text with no object (oid 0). `trees` counts "{QUERY" or "{PLANNEDSTMT" nodes.
    static std::optional<Refusal> judge(const Run &run, const Lists &lists, std::string_view messages);
    // The refusal a failed check run reports before preparing, read from its error.
    static std::optional<Refusal> refusalIn(const Run &run, std::string_view error);

    // A statement of one row: the refused object's name, the function's and the relation's through
    // which it is reached, as the server prints them.
    static std::string nameStatement(const Refusal &refusal);
};

} // namespace vorndb
