// libFuzzer target: the SQLite dialect must cut a text into statements exactly where SQLite does.
// Two references from SQLite itself: sqlite3_complete() says after every ";" whether a statement ends
// there, and sqlite3_prepare_v2() compiles statement after statement, its tail marking each end.

#include "VornDBCore/SQLTools/SQLLexing.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace vorndb;

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// After every ";": sqlite3_complete() calls the text up to and including it complete exactly when the
// dialect ends a piece there (an empty piece included).
void compareWithComplete(const std::string &sql, const std::vector<std::size_t> &ends)
{
    std::size_t next = 0;
    for (std::size_t at = sql.find(';'); at != std::string::npos; at = sql.find(';', at + 1)) {
        const bool ours = next < ends.size() && ends[next] == at;
        next += ours ? 1 : 0;
        require((sqlite3_complete(sql.substr(0, at + 1).c_str()) != 0) == ours);
    }
    require(next == ends.size());
}

// Statement by statement as sqlite3_prepare_v2() compiles them, until the first it refuses (a missing
// table, a syntax error): each compiled statement holds exactly one statement of ours.
void compareWithPrepare(sqlite3 *db, const std::string &sql, const std::vector<SQLStatementRange> &statements)
{
    const char *begin = sql.c_str();
    const char *at = begin;
    std::size_t ours = 0;
    while (*at != '\0') {
        sqlite3_stmt *statement = nullptr;
        const char *tail = nullptr;
        const int code = sqlite3_prepare_v2(db, at, -1, &statement, &tail);
        sqlite3_finalize(statement);
        if (code != SQLITE_OK) {
            return;
        }
        const auto from = static_cast<std::size_t>(at - begin);
        const auto to = static_cast<std::size_t>(tail - begin);
        if (statement == nullptr) {
            require(ours == statements.size() || statements[ours].begin >= to);
            if (tail == at) {
                break;
            }
        } else {
            require(ours < statements.size());
            require(statements[ours].begin >= from && statements[ours].end <= to);
            ++ours;
            require(ours == statements.size() || statements[ours].begin >= to);
        }
        at = tail;
    }
    require(ours == statements.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static sqlite3 *db = [] {
        sqlite3 *opened = nullptr;
        require(sqlite3_open(":memory:", &opened) == SQLITE_OK);
        require(sqlite3_exec(opened, "CREATE TABLE t(a, b); CREATE TABLE u(x)", nullptr, nullptr, nullptr) ==
                SQLITE_OK);
        return opened;
    }();
    // SQLite reads C strings: what follows a NUL byte is never seen.
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::string sql(bytes.substr(0, bytes.find('\0')));
    const SQLLexicalRules &rules = primaryReadingOf(SQLDialect::sqlite);
    const auto statements = SQLLexing::cut(sql, rules);
    compareWithComplete(sql, SQLLexing::statementEnds(sql, rules));
    compareWithPrepare(db, sql, statements);
    return 0;
}
