/*
 * Compares the arguments and environment that CLIProcessDatabaseDriver builds for the psql, mysql
 * and duckdb clients, without starting a program. Each builder takes a profile and the statement,
 * which becomes the value of -c or -e at the end of the command line; psql and mysql also take
 * host, port, password and a flag. The last test covers how names are escaped inside catalogue
 * queries.
 */
#include "VornDBCore/CLIDriver/CLIProcessDatabaseDriver.h"

#include "VornDBCore/CLIDriver/CLISchemaStatements.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

using Driver = CLIProcessDatabaseDriver;
using Args = std::vector<std::string>;

DatabaseConnectionProfile profileFor(DatabaseEngine engine)
{
    DatabaseConnectionProfile profile;
    profile.engine = engine;
    return profile;
}

TEST(PsqlInvocation, FixedOptionsThenEndpointUserAndStatement)
{
    auto profile = profileFor(DatabaseEngine::postgresql);
    profile.username = "deploy";
    profile.useSSL = true;
    // The password is empty, so the environment compared below has no PGPASSWORD entry.
    const auto invocation = Driver::postgreSQLInvocation(profile, "db.example", 6543, "SELECT 1;", "", false);
    EXPECT_EQ(invocation.arguments, (Args{"-X",
                                          "-v",
                                          "ON_ERROR_STOP=1",
                                          "-A",
                                          "-P",
                                          "footer=off",
                                          "-P",
                                          "null=\aVORNDB_NULL\a",
                                          "-F",
                                          "\x1f",
                                          "-R",
                                          "\x1e",
                                          "-h",
                                          "db.example",
                                          "-p",
                                          "6543",
                                          "-U",
                                          "deploy",
                                          "-c",
                                          "SELECT 1;"}));
    // Five characters of "null=", a bell, the eleven of VORNDB_NULL and another bell make 18. This
    // shows that each bell is one real character and not a backslash followed by a letter.
    EXPECT_EQ(invocation.arguments[7].size(), 18U);
    ASSERT_TRUE(invocation.environment);
    EXPECT_EQ(*invocation.environment,
              (vorn::VornProcessRunner::Environment{{"PGCONNECT_TIMEOUT", "10"}, {"PGSSLMODE", "require"}}));
}

TEST(PsqlInvocation, DatabasePasswordAndReadOnlyGoInTheEnvironment)
{
    auto profile = profileFor(DatabaseEngine::postgresql);
    // psql would expand such text given with -d into connection settings and go to another host.
    // In PGDATABASE it is taken as a plain database name.
    profile.database = "host=elsewhere dbname=shop";
    const auto invocation = Driver::postgreSQLInvocation(profile, "h", 5432, "q", "s3cret", true);
    for (const auto &argument : invocation.arguments) {
        EXPECT_NE(argument, "-d");
        EXPECT_EQ(argument.find("s3cret"), std::string::npos);
    }
    EXPECT_EQ(invocation.environment->at("PGDATABASE"), "host=elsewhere dbname=shop");
    EXPECT_EQ(invocation.environment->at("PGPASSWORD"), "s3cret");
    // Without useSSL the mode is "prefer", not "disable": the client still tries an encrypted
    // connection first.
    EXPECT_EQ(invocation.environment->at("PGSSLMODE"), "prefer");
    EXPECT_EQ(invocation.environment->at("PGOPTIONS"), "-c default_transaction_read_only=on");
}

TEST(MySQLInvocation, OrderOfUserSslDatabaseAndStatement)
{
    auto profile = profileFor(DatabaseEngine::mysql);
    profile.username = "app";
    profile.useSSL = true;
    profile.database = "-shop";
    const Args prefix{
        "--batch", "--default-character-set=utf8mb4", "--connect-timeout=10", "-h", "h", "-P", "3307", "-u", "app"};
    // The last parameter decides how SSL is requested: false gives --ssl-mode=REQUIRED, true gives
    // --ssl. The database is joined to its option by "=", so the leading dash in "-shop" cannot be
    // read as an option.
    auto expected = prefix;
    expected.insert(expected.end(), {"--ssl-mode=REQUIRED", "--database=-shop", "-e", "SELECT 1;"});
    const auto mysql = Driver::mySQLInvocation(profile, "h", 3307, "SELECT 1;", "pw", false);
    EXPECT_EQ(mysql.arguments, expected);
    EXPECT_EQ(*mysql.environment, (vorn::VornProcessRunner::Environment{{"MYSQL_PWD", "pw"}}));

    expected = prefix;
    expected.insert(expected.end(), {"--ssl", "--database=-shop", "-e", "SELECT 1;"});
    EXPECT_EQ(Driver::mySQLInvocation(profile, "h", 3307, "SELECT 1;", std::nullopt, true).arguments, expected);
    // Without a password the environment is present but empty, unlike DuckDB's, which is not set
    // at all.
    EXPECT_TRUE(Driver::mySQLInvocation(profile, "h", 3307, "q", std::nullopt, true).environment->empty());
}

TEST(DuckDBInvocation, ReadOnlyFileMemoryAndDashPaths)
{
    auto profile = profileFor(DatabaseEngine::duckdb);
    profile.readOnly = true;
    // No file path means an in-memory database, and -readonly is left out although the profile
    // asks for it, because DuckDB cannot open one read-only.
    EXPECT_EQ(Driver::duckDBInvocation(profile, "q").arguments, (Args{"-json", ":memory:", "-c", "q"}));
    profile.filePath = "/data/app.duckdb";
    EXPECT_EQ(Driver::duckDBInvocation(profile, "q").arguments,
              (Args{"-json", "-readonly", "/data/app.duckdb", "-c", "q"}));
    profile.readOnly = false;
    // A relative path that starts with a dash gets "./" in front, or the client would take it for
    // an option.
    profile.filePath = "-cmd.duckdb";
    EXPECT_EQ(Driver::duckDBInvocation(profile, "q").arguments, (Args{"-json", "./-cmd.duckdb", "-c", "q"}));
    EXPECT_FALSE(Driver::duckDBInvocation(profile, "q").environment);
}

TEST(CatalogueLiterals, QuotesDoubledAndMySQLBackslashesToo)
{
    EXPECT_EQ(CLISchemaStatements::literalBody("O'Brien", DatabaseEngine::postgresql), "O''Brien");
    // The input is a\'b once C++ has read the escapes. PostgreSQL keeps the backslash and doubles
    // the quote; MySQL, where a backslash escapes by default, needs both doubled.
    EXPECT_EQ(CLISchemaStatements::literalBody("a\\'b", DatabaseEngine::postgresql), "a\\''b");
    EXPECT_EQ(CLISchemaStatements::literalBody("a\\'b", DatabaseEngine::mysql), "a\\\\''b");
    // Doubling the quote alone would leave x\'' , where MySQL reads \' as an escaped quote and the
    // second quote ends the literal. With the backslash doubled as well, the rest of the name
    // stays inside.
    EXPECT_NE(CLISchemaStatements::mySQLColumns("x\\' OR 1=1 -- ").find("'x\\\\'' OR 1=1 -- '"), std::string::npos);
}

} // namespace
} // namespace vorndb
