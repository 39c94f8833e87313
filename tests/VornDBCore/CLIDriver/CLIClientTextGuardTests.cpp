/*
 * Checks the guard that inspects text before it goes to a database's command-line client. A page
 * filter has to be one expression and comes back wrapped in a WHERE clause; a statement must not
 * carry commands meant for the client itself. The engine selects the quoting and comment rules.
 * The helpers turn the guard's exception into a bool, so the cases can be written as tables of
 * text and expected outcome.
 */
#include "VornDBCore/CLIDriver/CLIClientTextGuard.h"

#include "VornDBCore/Models/DatabaseDriverError.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

// True needs a DatabaseDriverError of kind queryFailed. No exception and a driver error of another
// kind both give false, while other exception types pass through and fail the test.
bool refused(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DatabaseDriverError &error) {
        return error.kind() == DatabaseDriverError::Kind::queryFailed;
    }
    return false;
}

bool filterRefused(const std::string &filter, DatabaseEngine engine)
{
    return refused([&] { CLIClientTextGuard::whereClause(filter, engine); });
}

bool statementRefused(const std::string &sql, DatabaseEngine engine)
{
    return refused([&] { CLIClientTextGuard::refuseClientCommands(sql, engine); });
}

constexpr DatabaseEngine pg = DatabaseEngine::postgresql;
constexpr DatabaseEngine my = DatabaseEngine::mysql;
constexpr DatabaseEngine duck = DatabaseEngine::duckdb;

TEST(PageFilter, OneExpressionIsWrappedAndTrimmed)
{
    EXPECT_EQ(CLIClientTextGuard::whereClause("  id > 3 \n", pg), " WHERE (id > 3)");
    EXPECT_EQ(CLIClientTextGuard::whereClause(" \n\t ", pg), "");
    // A line break goes before the closing parenthesis, because the trailing comment would
    // otherwise swallow it. The ";" is inside quotes and does not count.
    EXPECT_EQ(CLIClientTextGuard::whereClause("name = 'a;b' -- note", pg), " WHERE (name = 'a;b' -- note\n)");
    EXPECT_EQ(CLIClientTextGuard::whereClause("x = 1 # note", my), " WHERE (x = 1 # note\n)");
}

TEST(PageFilter, TerminatorsOutsideQuotesAreRefusedUnderEveryReading)
{
    struct Case {
        std::string filter;
        DatabaseEngine engine;
        bool refused;
    };
    const Case cases[] = {
        {"1=1; DROP TABLE t", pg, true},
        {"1=1; DROP TABLE t", my, true},
        {"1=1; DROP TABLE t", duck, true},
        {"name = 'a;b'", pg, false},
        {"name = 'a;b'", my, false},
        {"body = $$x;y$$", pg, false},
        {"name = \"a;b\"", my, false},
        {"`we;ird` = 1", my, false},
        {"x = 1 /* ; */", pg, false},
        // Backslash escapes read differently by server setting: refused when any reading ends the statement.
        {"x = 'a\\'; DROP TABLE t; --'", pg, true},
        {"x = 'a\\''; DROP TABLE t; --'", my, true},
        {"x = E'a\\'; DROP TABLE t; --'", pg, false},
        // MySQL needs a blank after "--": here the ";" is code.
        {"1 --x ; DROP TABLE t", my, true},
        {"1 -- x ; DROP TABLE t", my, false},
        // MySQL runs the content of executable comments.
        {"1 /*! ; DROP TABLE t */", my, true},
        // PostgreSQL and psql nest block comments: the ";" is inside one. MySQL does not nest them.
        {"1 /* /* */ ; */", pg, false},
        {"1 /* /* */ ; */", my, true},
        {"x = 'open", pg, true},
        {"x = 1 /* open", my, true},
        {"x = $$open", pg, true},
        {"x = \\N", my, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(filterRefused(c.filter, c.engine), c.refused) << c.filter << " (" << rawValue(c.engine) << ")";
    }
}

TEST(ClientCommands, LeadingCommandMarkersAreRefused)
{
    EXPECT_TRUE(statementRefused("  \\! touch /tmp/x", pg));
    EXPECT_TRUE(statementRefused("\\copy t to '/tmp/x'", pg));
    EXPECT_TRUE(statementRefused("\n.shell touch /tmp/x", duck));
    EXPECT_TRUE(statementRefused("\\! id", my));
    // psql reads its standard input: a meta-command runs wherever a "\\" stands outside quotes.
    EXPECT_TRUE(statementRefused("SELECT 1 \\! id", pg));
    // If the backslash is an ordinary character the string ends at the second quote, and \! then
    // stands outside quotes.
    EXPECT_TRUE(statementRefused("SELECT '\\'; \\! id; --'", pg));
    EXPECT_FALSE(statementRefused("SELECT '.x'", duck));
    EXPECT_FALSE(statementRefused("SELECT 'a\\b'", pg));
}

TEST(ClientCommands, TheMySQLClientsCommandsAnywhereAreRefused)
{
    // Command words count at the start of any line, after indentation and in either case;
    // backslash commands count anywhere outside quotes.
    for (std::string sql :
         {"system touch /tmp/x", "SOURCE /tmp/x.sql", "select 1;\nsystem touch /tmp/x", "select 1 \\! touch /tmp/x",
          "select 1;\n  connect shop 192.0.2.1", "select 1;\nEDIT", "select 1 \\G", "select 'a\\'; \\! id'"}) {
        EXPECT_TRUE(statementRefused(sql, my)) << sql;
    }
    // The same words pass inside a comment or a string, even at the start of a line, and as part
    // of a longer word such as "systematic".
    for (const std::string &sql :
         std::vector<std::string>{"select 'a\\\\b', \"c\\\\d\"", "select 1 /*\nsystem x */", "select 'x\nsystem y'",
                                  "select systematic from t", "select 1;\n-- system x"}) {
        EXPECT_FALSE(statementRefused(sql, my)) << sql;
    }
}

} // namespace
} // namespace vorndb
