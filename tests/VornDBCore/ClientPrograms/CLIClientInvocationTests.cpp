#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"

#include "VornDBCore/ClientPrograms/DuckDBClientProgram.h"
#include "VornDBCore/ClientPrograms/MySQLClientProgram.h"
#include "VornDBCore/ClientPrograms/PostgreSQLClientProgram.h"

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

TEST(PsqlInvocation, FixedOptionsThenEndpointAndUser)
{
    auto profile = profileFor(DatabaseEngine::postgresql);
    profile.username = "deploy";
    profile.useSSL = true;
    const auto invocation = Driver::postgreSQLInvocation(profile, "db.example", 6543, "", false);
    EXPECT_EQ(invocation.arguments, (Args{"-X", "-w", "-q", "--csv", "-v", "ON_ERROR_STOP=1", "-v", "VERBOSITY=verbose",
                                          "-h", "db.example", "-p", "6543", "-U", "deploy"}));
    ASSERT_TRUE(invocation.environment);
    EXPECT_EQ(*invocation.environment,
              (vorn::VornProcessRunner::Environment{{"PGCLIENTENCODING", "UTF8"},
                                                    {"PGCONNECT_TIMEOUT", "10"},
                                                    {"PGSSLMODE", "require"},
                                                    {"PGOPTIONS", "-c extra_float_digits=3 -c bytea_output=hex"}}));
}

TEST(PsqlInvocation, DatabasePasswordAndReadOnlyGoInTheEnvironment)
{
    auto profile = profileFor(DatabaseEngine::postgresql);
    profile.database = "host=elsewhere dbname=shop";
    const auto invocation = Driver::postgreSQLInvocation(profile, "h", 5432, "s3cret", true);
    for (const auto &argument : invocation.arguments) {
        EXPECT_NE(argument, "-d");
        EXPECT_EQ(argument.find("s3cret"), std::string::npos);
    }
    EXPECT_EQ(invocation.environment->at("PGDATABASE"), "host=elsewhere dbname=shop");
    EXPECT_EQ(invocation.environment->at("PGPASSWORD"), "s3cret");
    EXPECT_EQ(invocation.environment->at("PGSSLMODE"), "prefer");
    EXPECT_EQ(invocation.environment->at("PGOPTIONS"),
              "-c extra_float_digits=3 -c bytea_output=hex -c default_transaction_read_only=on");
    EXPECT_EQ(Driver::postgreSQLInvocation(profile, "h", 5432, "s3cret", false).environment->at("PGOPTIONS"),
              "-c extra_float_digits=3 -c bytea_output=hex");
}

TEST(MySQLInvocation, OrderOfUserSslDatabaseAndReadOnlySession)
{
    auto profile = profileFor(DatabaseEngine::mysql);
    profile.username = "app";
    profile.useSSL = true;
    profile.database = "-shop";
    const Args prefix{"--batch",
                      "--xml",
                      "--binary-mode",
                      "--binary-as-hex",
                      "--local-infile=0",
                      "--default-character-set=utf8mb4",
                      "--connect-timeout=10",
                      "-h",
                      "h",
                      "-P",
                      "3307",
                      "-u",
                      "app"};
    auto expected = prefix;
    expected.insert(expected.end(), {"--ssl-mode=REQUIRED", "--database=-shop"});
    const auto mysql = Driver::mySQLInvocation(profile, "h", 3307, "pw", false, false);
    EXPECT_EQ(mysql.arguments, expected);
    EXPECT_EQ(*mysql.environment, (vorn::VornProcessRunner::Environment{{"MYSQL_PWD", "pw"}}));

    expected = prefix;
    expected.insert(expected.end(), {"--ssl", "--database=-shop", "--init-command=SET SESSION TRANSACTION READ ONLY"});
    EXPECT_EQ(Driver::mySQLInvocation(profile, "h", 3307, std::nullopt, true, true).arguments, expected);
    EXPECT_TRUE(Driver::mySQLInvocation(profile, "h", 3307, std::nullopt, true, false).environment->empty());
}

TEST(DuckDBInvocation, ReadOnlyFileMemoryAndDashPaths)
{
    auto profile = profileFor(DatabaseEngine::duckdb);
    profile.readOnly = true;
    EXPECT_EQ(Driver::duckDBInvocation(profile).arguments, (Args{"-json", "-bail", ":memory:"}));
    profile.filePath = "/data/app.duckdb";
    EXPECT_EQ(Driver::duckDBInvocation(profile).arguments, (Args{"-json", "-bail", "-readonly", "/data/app.duckdb"}));
    profile.readOnly = false;
    profile.filePath = "-cmd.duckdb";
    EXPECT_EQ(Driver::duckDBInvocation(profile).arguments, (Args{"-json", "-bail", "./-cmd.duckdb"}));
    EXPECT_FALSE(Driver::duckDBInvocation(profile).environment);
}

TEST(CatalogueLiterals, QuotesDoubledAndMySQLBackslashesToo)
{
    EXPECT_EQ(PostgreSQLClientProgram::literal("O'Brien"), "'O''Brien'");
    EXPECT_EQ(PostgreSQLClientProgram::literal("a\\'b"), "E'a\\\\''b'");
    EXPECT_EQ(DuckDBClientProgram::literal("a\\'b"), "'a\\''b'");
    EXPECT_EQ(MySQLClientProgram::literal("a\\'b"), "'a\\\\''b'");
    EXPECT_NE(MySQLClientProgram::columnsStatement(std::nullopt, "x\\' OR 1=1 -- ").find("'x\\\\'' OR 1=1 -- '"),
              std::string::npos);
    EXPECT_NE(MySQLClientProgram::columnsStatement("s'", "t").find("TABLE_SCHEMA = 's'''"), std::string::npos);
    EXPECT_NE(MySQLClientProgram::columnsStatement(std::nullopt, "t").find("TABLE_SCHEMA = DATABASE()"),
              std::string::npos);
}

} // namespace
} // namespace vorndb
