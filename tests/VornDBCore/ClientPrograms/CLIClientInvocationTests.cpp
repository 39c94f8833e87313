/*
 * Compares the command lines and environments that the three client program classes build for
 * psql, mysql and duckdb, without starting them. Each invocation is made from a ClientEndpoint,
 * which joins a profile, an optional password and an optional server, with flags for psql and
 * mysql; no statement is part of it. One table-driven test holds all three engines to the same
 * rules on server and password. The last test covers quoting of text inside catalogue statements.
 */
#include "VornDBCore/ClientPrograms/DuckDBClientProgram.h"
#include "VornDBCore/ClientPrograms/MySQLClientProgram.h"
#include "VornDBCore/ClientPrograms/PostgreSQLClientProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vorndb {
namespace {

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
    const auto invocation =
        PostgreSQLClientProgram::invocation({profile, "", ServerEndpoint{"db.example", 6543}}, false);
    // With -w psql fails instead of waiting at a password prompt, and -X keeps a user's startup
    // file from changing the output.
    EXPECT_EQ(invocation.arguments, (Args{"-X", "-w", "-q", "--csv", "-v", "VERBOSITY=verbose", "-h", "db.example",
                                          "-p", "6543", "-U", "deploy"}));
    ASSERT_TRUE(invocation.environment);
    // The whole map is compared, so this also shows that an empty password adds no PGPASSWORD and
    // that an unset database adds no PGDATABASE.
    EXPECT_EQ(*invocation.environment,
              (vorn::VornProcessRunner::Environment{{"PGCLIENTENCODING", "UTF8"},
                                                    {"PGCONNECT_TIMEOUT", "10"},
                                                    {"PGSSLMODE", "require"},
                                                    {"PGOPTIONS", "-c extra_float_digits=3 -c bytea_output=hex"}}));
}

TEST(PsqlInvocation, DatabasePasswordAndReadOnlyGoInTheEnvironment)
{
    auto profile = profileFor(DatabaseEngine::postgresql);
    // This text would be expanded into connection settings if psql got it with -d, and would lead
    // to another host. Through PGDATABASE it remains a plain name.
    profile.database = "host=elsewhere dbname=shop";
    const auto invocation = PostgreSQLClientProgram::invocation({profile, "s3cret", ServerEndpoint{"h", 5432}}, true);
    for (const auto &argument : invocation.arguments) {
        EXPECT_NE(argument, "-d");
        EXPECT_EQ(argument.find("s3cret"), std::string::npos);
    }
    EXPECT_EQ(invocation.environment->at("PGDATABASE"), "host=elsewhere dbname=shop");
    EXPECT_EQ(invocation.environment->at("PGPASSWORD"), "s3cret");
    EXPECT_EQ(invocation.environment->at("PGSSLMODE"), "prefer");
    // Read-only mode is one more setting at the end of PGOPTIONS. The two output settings have to
    // stay in front of it, since the variable holds a single string and a second assignment would
    // replace them.
    EXPECT_EQ(invocation.environment->at("PGOPTIONS"),
              "-c extra_float_digits=3 -c bytea_output=hex -c default_transaction_read_only=on");
    EXPECT_EQ(PostgreSQLClientProgram::invocation({profile, "s3cret", ServerEndpoint{"h", 5432}}, false)
                  .environment->at("PGOPTIONS"),
              "-c extra_float_digits=3 -c bytea_output=hex");
}

TEST(MySQLInvocation, OrderOfUserSslDatabaseAndReadOnlySession)
{
    auto profile = profileFor(DatabaseEngine::mysql);
    profile.username = "app";
    profile.useSSL = true;
    profile.database = "-shop";
    // The part shared by both variants below. Port is the capital -P, as the small -p means a
    // password to this client.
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
    // The name is joined to --database with "=", so its leading dash is not taken for an option.
    expected.insert(expected.end(), {"--ssl-mode=REQUIRED", "--database=-shop"});
    const auto mysql = MySQLClientProgram::invocation({profile, "pw", ServerEndpoint{"h", 3307}}, false, false);
    EXPECT_EQ(mysql.arguments, expected);
    EXPECT_EQ(*mysql.environment, (vorn::VornProcessRunner::Environment{{"MYSQL_PWD", "pw"}}));

    expected = prefix;
    // Both flags are switched on together here, so the tail changes twice: --ssl replaces
    // --ssl-mode=REQUIRED and the init command is added. That command is one argument, blanks
    // included, and the client sends it to the server on connecting.
    expected.insert(expected.end(), {"--ssl", "--database=-shop", "--init-command=SET SESSION TRANSACTION READ ONLY"});
    EXPECT_EQ(MySQLClientProgram::invocation({profile, std::nullopt, ServerEndpoint{"h", 3307}}, true, true).arguments,
              expected);
    // Without a password the map exists but is empty, so it can be dereferenced.
    EXPECT_TRUE(MySQLClientProgram::invocation({profile, std::nullopt, ServerEndpoint{"h", 3307}}, true, false)
                    .environment->empty());
}

TEST(DuckDBInvocation, ReadOnlyFileMemoryAndDashPaths)
{
    auto profile = profileFor(DatabaseEngine::duckdb);
    profile.readOnly = true;
    // Without a file path the database is in memory and -readonly is left out in spite of the
    // profile, since DuckDB cannot open such a database read-only.
    EXPECT_EQ(DuckDBClientProgram::invocation({profile, std::nullopt}).arguments, (Args{"-json", "-bail", ":memory:"}));
    profile.filePath = "/data/app.duckdb";
    EXPECT_EQ(DuckDBClientProgram::invocation({profile, std::nullopt}).arguments,
              (Args{"-json", "-bail", "-readonly", "/data/app.duckdb"}));
    profile.readOnly = false;
    // The "./" added to this relative path keeps its leading dash from looking like an option.
    profile.filePath = "-cmd.duckdb";
    EXPECT_EQ(DuckDBClientProgram::invocation({profile, std::nullopt}).arguments,
              (Args{"-json", "-bail", "./-cmd.duckdb"}));
    EXPECT_FALSE(DuckDBClientProgram::invocation({profile, std::nullopt}).environment);
}

// One endpoint for every engine: the server it names wins over the profile's own, and its password reaches
// the client through the environment alone.
TEST(ClientInvocation, EachEngineTakesTheEndpointsServerAndKeepsThePasswordOffTheCommandLine)
{
    using Build = std::function<ClientProgram::Invocation(const ClientEndpoint &)>;
    // The lambdas fix each engine's own flags, so that one loop can call the builders with nothing
    // but an endpoint.
    struct Case {
        const char *label;
        DatabaseEngine engine;
        Build build;
        std::string portOption;       // none for a client without a server
        std::string passwordVariable; // likewise
    };
    const std::vector<Case> cases = {
        {"psql", DatabaseEngine::postgresql,
         [](const ClientEndpoint &e) { return PostgreSQLClientProgram::invocation(e, false); }, "-p", "PGPASSWORD"},
        {"psql read-only", DatabaseEngine::postgresql,
         [](const ClientEndpoint &e) { return PostgreSQLClientProgram::invocation(e, true); }, "-p", "PGPASSWORD"},
        {"mysql", DatabaseEngine::mysql,
         [](const ClientEndpoint &e) { return MySQLClientProgram::invocation(e, false, false); }, "-P", "MYSQL_PWD"},
        {"mariadb read-only", DatabaseEngine::mysql,
         [](const ClientEndpoint &e) { return MySQLClientProgram::invocation(e, true, true); }, "-P", "MYSQL_PWD"},
        {"duckdb", DatabaseEngine::duckdb, [](const ClientEndpoint &e) { return DuckDBClientProgram::invocation(e); },
         "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto profile = profileFor(c.engine);
        // Host and port differ from those of the endpoint's server below, so an argument taken
        // from the wrong source can be told apart.
        profile.host = "db.profile";
        profile.port = 1111;
        profile.username = "app";
        profile.useSSL = true;
        // DuckDB gets the server and the password as well, to show that it makes no use of either.
        const ClientEndpoint endpoint{profile, "s3cret-pw", ServerEndpoint{"127.0.0.1", 40123}};
        const auto invocation = c.build(endpoint);
        const Args &args = invocation.arguments;
        for (const auto &argument : args) {
            EXPECT_EQ(argument.find("s3cret-pw"), std::string::npos) << argument;
            EXPECT_EQ(argument.find("db.profile"), std::string::npos) << argument;
        }
        // A client without a server has nowhere to put the password: its environment has to be
        // missing or empty, and the server checks below do not apply.
        if (c.portOption.empty()) {
            EXPECT_TRUE(!invocation.environment || invocation.environment->empty());
            continue;
        }
        const auto after = [&](const std::string &option) {
            const auto at = std::find(args.begin(), args.end(), option);
            return at != args.end() && at + 1 != args.end() ? *(at + 1) : std::string("<none>");
        };
        EXPECT_EQ(after("-h"), "127.0.0.1");
        EXPECT_EQ(after(c.portOption), "40123");
        ASSERT_TRUE(invocation.environment);
        EXPECT_EQ(invocation.environment->at(c.passwordVariable), "s3cret-pw");
        // Without a server of its own the endpoint goes to the profile's.
        Args direct = args;
        // std::replace swaps whole arguments equal to the old value. Building again without a
        // server must then give the same list, which shows that host and port are the sole
        // difference and keep their places.
        std::replace(direct.begin(), direct.end(), std::string("127.0.0.1"), std::string("db.profile"));
        std::replace(direct.begin(), direct.end(), std::string("40123"), std::string("1111"));
        EXPECT_EQ(c.build(ClientEndpoint{profile, "s3cret-pw"}).arguments, direct);
    }
}

TEST(CatalogueLiterals, QuotesDoubledAndMySQLBackslashesToo)
{
    // The result includes the surrounding quotes, so a caller adds none.
    EXPECT_EQ(PostgreSQLClientProgram::literal("O'Brien"), "'O''Brien'");
    // The input is a\'b. With a backslash present PostgreSQL gets the E'' form with the backslash
    // doubled, which reads the same whatever the server's setting for backslashes in plain
    // strings. DuckDB treats it as an ordinary character, so there only the quote is doubled.
    EXPECT_EQ(PostgreSQLClientProgram::literal("a\\'b"), "E'a\\\\''b'");
    EXPECT_EQ(DuckDBClientProgram::literal("a\\'b"), "'a\\''b'");
    EXPECT_EQ(MySQLClientProgram::literal("a\\'b"), "'a\\\\''b'");
    // Both the backslash and the quote are doubled, so the text after them stays within the
    // literal instead of becoming a condition of the query.
    EXPECT_NE(MySQLClientProgram::columnsStatement(std::nullopt, "x\\' OR 1=1 -- ").find("'x\\\\'' OR 1=1 -- '"),
              std::string::npos);
    // The three quotes at the end are the doubled quote of the name s' and the closing one.
    EXPECT_NE(MySQLClientProgram::columnsStatement("s'", "t").find("TABLE_SCHEMA = 's'''"), std::string::npos);
    // Without a schema name the statement falls back to the connection's current database.
    EXPECT_NE(MySQLClientProgram::columnsStatement(std::nullopt, "t").find("TABLE_SCHEMA = DATABASE()"),
              std::string::npos);
}

} // namespace
} // namespace vorndb
