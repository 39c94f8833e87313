#pragma once

#include "VornDBCore/ClientPrograms/ClientProgram.h"
#include "VornDBCore/Models/QueryResult.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vorndb {

// What the PostgreSQL server will run for a read-only text, asked of the server itself in one client run
// inside a read-only transaction that is rolled back. Each statement is prepared, never planned nor run:
// the server resolves its names, views, operators, casts and row policies into a query tree and reports
// it with the object ids it will call; the catalogue gives, in the same run, every function, operator,
// type and relation that is not the server's own reading code. Preparing evaluates nothing but the
// input functions of literals, so names in the text whose types check values with such code are refused
// before anything is prepared.
class PostgreSQLReadOnlyCheck {
public:
    // The whole check of `sql`: throws a DatabaseDriverError refusal that names what it refused (English
    // or Turkish, as the interface speaks), readOnlyConnection where the server's answer cannot be read.
    static void admit(const ClientProgram::MessagesRunner &inspect, const ClientProgram::StatementRunner &runner,
                      std::string_view sql);

    // The client run for the statements of `sql`; `prepared` is 0 when no statement has a query to read
    // (SHOW), and no run is needed then.
    struct Run {
        std::string script;
        std::size_t prepared = 0;
        std::string marker; // in the error of a refusal before preparing
    };
    static Run forText(std::string_view sql);

    // The object ids the server's query trees in `messages` name, by kind.
    struct References {
        std::set<std::uint32_t> functions;
        std::set<std::uint32_t> operators;
        std::set<std::uint32_t> types;
        std::set<std::uint32_t> relations;
        std::size_t queries = 0;
    };
    static References readTrees(std::string_view messages);

    enum class Kind { function, operatorCall, type, foreignTable, name };
    struct Refusal {
        Kind kind = Kind::function;
        std::uint32_t oid = 0;
    };
    // The first object the trees call that the catalogue lists (the run's result) do not know to change
    // nothing. Trees missing for a prepared statement, or lists not in the run's form, refuse the text
    // with no object (oid 0).
    static std::optional<Refusal> judge(const Run &run, const QueryResult &lists, std::string_view messages);
    // The refusal a failed check run reports before preparing, read from its error.
    static std::optional<Refusal> refusalIn(const Run &run, std::string_view error);

    // A statement whose one cell is the refused object's name as the server prints it.
    static std::string nameStatement(const Refusal &refusal);
};

} // namespace vorndb
