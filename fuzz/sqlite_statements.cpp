// libFuzzer target: the SQLite dialect must cut a text into statements exactly where SQLite does.
// Two references from SQLite itself: sqlite3_complete() says after every ";" whether a statement ends
// there, and sqlite3_prepare_v2() compiles statement after statement, its tail marking each end.

#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"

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

// sqlite3_complete()'s question for a text: does it end with a complete statement, only blanks and
// comments after it, and no quote, bracket or block comment left open?
bool endsComplete(std::string_view sql, const SQLLexicalRules &rules)
{
    const std::vector<std::size_t> ends = SQLLexing::statementEnds(sql, rules);
    if (ends.empty()) {
        return false;
    }
    SQLScanner scanner(sql, rules);
    while (auto segment = scanner.next()) {
        using Kind = SQLScanner::SegmentKind;
        if (!segment->closed && segment->kind != Kind::lineComment) {
            return false;
        }
        const bool blankOrComment =
            segment->kind == Kind::blank || segment->kind == Kind::lineComment || segment->kind == Kind::blockComment;
        if (segment->begin > ends.back() && !blankOrComment) {
            return false;
        }
    }
    return true;
}

// After every ";": sqlite3_complete() and the dialect agree on whether the text up to there is complete.
void compareWithComplete(const std::string &sql, const SQLLexicalRules &rules)
{
    // sqlite3_complete() reads a vertical tab and a byte-order mark as characters; SQLite's tokenizer,
    // which the session follows, skips both (the tab inside a run of blanks, the mark where a token starts).
    if (sql.find('\v') != std::string::npos || sql.find("\xEF\xBB\xBF") != std::string::npos) {
        return;
    }
    for (std::size_t at = sql.find(';'); at != std::string::npos; at = sql.find(';', at + 1)) {
        const std::string prefix = sql.substr(0, at + 1);
        require((sqlite3_complete(prefix.c_str()) != 0) == endsComplete(prefix, rules));
    }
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
    compareWithComplete(sql, rules);
    compareWithPrepare(db, sql, statements);
    return 0;
}
