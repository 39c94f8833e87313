// The history file after ConnectionStore::saveHistory: statements that set passwords, in every string
// form, and the error messages real servers and clients gave for them.
#include "../ClientPrograms/CLIDriverTestSupport.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>

namespace vorndb {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vorn::test::readFile;
using vorn::test::TempDir;

constexpr const char *secret = "s3cret";

QueryHistoryEntry entryOf(DatabaseEngine engine, std::string sql, std::optional<std::string> errorMessage = {})
{
    QueryHistoryEntry entry;
    entry.id = UUID::random();
    entry.connectionName = "P";
    entry.engine = engine;
    entry.sql = std::move(sql);
    entry.succeeded = !errorMessage.has_value();
    entry.errorMessage = std::move(errorMessage);
    return entry;
}

// Saves the entries, checks the file holds no secret, and gives the entries read back.
std::vector<QueryHistoryEntry> savedAndReloaded(const std::vector<QueryHistoryEntry> &entries)
{
    TempDir dir;
    ConnectionStore store(dir.path());
    store.saveHistory(entries, 250);
    const std::string file = readFile(store.historyURL());
    EXPECT_THAT(file, Not(HasSubstr(secret)));
    EXPECT_THAT(file, Not(HasSubstr("cret")));
    auto reloaded = store.loadHistory();
    store.saveHistory(reloaded, 250);
    EXPECT_EQ(readFile(store.historyURL()), file) << "saving the kept history again changes nothing";
    return reloaded;
}

TEST(HistoryRedaction, EachPasswordFormIsStoredWithoutItsSecret)
{
    const struct {
        DatabaseEngine engine;
        const char *sql;
        const char *stored;
    } cases[] = {
        {DatabaseEngine::postgresql, "ALTER USER app WITH PASSWORD $$s3cret$$",
         "ALTER USER app WITH PASSWORD [REDACTED]"},
        {DatabaseEngine::postgresql, "ALTER ROLE app PASSWORD $k$s3cret$k$", "ALTER ROLE app PASSWORD [REDACTED]"},
        {DatabaseEngine::postgresql, "CREATE ROLE app PASSWORD E's3\\'cret'", "CREATE ROLE app PASSWORD [REDACTED]"},
        {DatabaseEngine::mysql, "SET PASSWORD = PASSWORD('s3cret')", "SET PASSWORD = PASSWORD([REDACTED])"},
        {DatabaseEngine::mysql, "SET PASSWORD FOR app = 's3\\'cret'", "SET PASSWORD FOR app = [REDACTED]"},
        {DatabaseEngine::mysql, "GRANT ALL ON shop.* TO app IDENTIFIED BY \"s3cret\"",
         "GRANT ALL ON shop.* TO app IDENTIFIED BY [REDACTED]"},
        {DatabaseEngine::mysql, "ALTER USER app IDENTIFIED VIA ed25519 USING PASSWORD('s3cret')",
         "ALTER USER app IDENTIFIED VIA ed25519 USING PASSWORD([REDACTED])"},
        {DatabaseEngine::mysql, "CREATE USER app IDENTIFIED BY PASSWORD 's3cret'",
         "CREATE USER app IDENTIFIED BY PASSWORD [REDACTED]"},
        {DatabaseEngine::duckdb, "CREATE SECRET (TYPE s3, KEY_ID 'k', SECRET 's3cret')",
         "CREATE SECRET (TYPE s3, KEY_ID [REDACTED], SECRET [REDACTED])"},
        {DatabaseEngine::sqlite, "SELECT * FROM users WHERE password = 's3cret'",
         "SELECT * FROM users WHERE password = [REDACTED]"},
        {DatabaseEngine::redis, "AUTH default s3cret", "AUTH [REDACTED]"},
        {DatabaseEngine::redis, "HELLO 3 AUTH default s3cret SETNAME c",
         "HELLO 3 AUTH [REDACTED] [REDACTED] SETNAME c"},
    };
    std::vector<QueryHistoryEntry> entries;
    for (const auto &c : cases) {
        entries.push_back(entryOf(c.engine, c.sql));
    }
    const auto reloaded = savedAndReloaded(entries);
    ASSERT_EQ(reloaded.size(), std::size(cases));
    for (std::size_t i = 0; i < reloaded.size(); ++i) {
        EXPECT_EQ(reloaded[i].sql, cases[i].stored) << cases[i].sql;
    }
}

TEST(HistoryRedaction, TheEngineDecidesTheReading)
{
    // PostgreSQL reads "s3cret" as a name, MySQL as a string; SQLite has no E'...' strings.
    const auto reloaded = savedAndReloaded({
        entryOf(DatabaseEngine::postgresql, "SELECT password FROM t WHERE name = \"user\""),
        entryOf(DatabaseEngine::mysql, "CREATE USER \"app\" IDENTIFIED BY \"s3cret\""),
        entryOf(DatabaseEngine::sqlite, "SELECT E'x' AS e"),
    });
    EXPECT_EQ(reloaded[0].sql, "SELECT password FROM t WHERE name = \"user\"");
    EXPECT_EQ(reloaded[1].sql, "CREATE USER [REDACTED] IDENTIFIED BY [REDACTED]");
    EXPECT_EQ(reloaded[2].sql, "SELECT E'x' AS e");
}

// Statements that fail without changing anything, run through the real clients; their error
// messages quote the statement as the servers and clients do.
class HistoryRedactionLive : public ::testing::Test {
protected:
    static std::string errorOf(const DatabaseConnectionProfile &profile, const std::string &password,
                               const std::string &sql)
    {
        CLIProcessDatabaseDriver driver;
        const auto error = test::driverErrorOf([&] { driver.executeQuery({profile, password}, sql); });
        EXPECT_TRUE(error) << "the statement must fail: " << sql;
        return error ? test::messageOf(*error) : std::string();
    }

    // The kept messages, each still telling what went wrong.
    static void expectKeptWithoutSecret(DatabaseEngine engine, const std::vector<std::string> &statements,
                                        const DatabaseConnectionProfile &profile, const std::string &password,
                                        const std::string &explanation)
    {
        std::vector<QueryHistoryEntry> entries;
        for (const std::string &sql : statements) {
            const std::string message = errorOf(profile, password, sql);
            EXPECT_THAT(message, HasSubstr("cret")) << "the message repeats the secret: " << sql;
            entries.push_back(entryOf(engine, sql, message));
        }
        const auto reloaded = savedAndReloaded(entries);
        for (const QueryHistoryEntry &entry : reloaded) {
            EXPECT_THAT(entry.errorMessage.value_or(""), HasSubstr("[REDACTED]")) << entry.sql;
            EXPECT_THAT(entry.errorMessage.value_or(""), HasSubstr(explanation)) << entry.sql;
        }
    }
};

TEST_F(HistoryRedactionLive, PostgreSQLErrorEchoes)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    // psql shows a window of a long line: this one starts inside the literal.
    const std::string before(70, 'a');
    const std::string after(40, 'a');
    expectKeptWithoutSecret(DatabaseEngine::postgresql,
                            {
                                "ALTER USER x WITH PASSWORD $$s3cret$$ oops",
                                "ALTER ROLE x PASSWORD E's3\\'cret' oops",
                                "ALTER ROLE x oops PASSWORD 's3cret'",
                                "CREATE ROLE x PASSWORD 's3cret",
                                "ALTER USER x PASSWORD '" + before + "s3cret" + after + "' oops",
                                "ALTER USER x PASSWORD \"s3cret\"",
                            },
                            test::postgreSQLProfile(), test::envOr("PGPASSWORD"), "ERROR:  ");
}

TEST_F(HistoryRedactionLive, MariaDBErrorEchoes)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
    expectKeptWithoutSecret(DatabaseEngine::mysql,
                            {
                                "ALTER USER x IDENTIFIED BY oops 's3cret' x",
                                "SET PASSWORD = oops PASSWORD('s3\\'cret')",
                                "CREATE USER x IDENTIFIED VIA ed25519 USING oops PASSWORD('s3cret')",
                                "GRANT SELECT ON *.* TO x IDENTIFIED BY oops \"s3cret\"",
                                "ALTER USER x IDENTIFIED BY 'a\\' oops 's3cret'",
                            },
                            test::mariaDBProfile(), test::envOr("MYSQL_PWD"), "You have an error in your SQL syntax");
}

// MySQL reads a number where a text goes as that text's bytes (hexadecimal, bits) or digits, so each
// form below hands the server a password: first shown on the real server, then kept without it.
TEST_F(HistoryRedactionLive, MariaDBNumbersThatArePasswordText)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
    const struct {
        const char *literal;
        const char *text;
    } forms[] = {
        {"0x7333637265743132", "s3cret12"},
        {"0b011100110011001101100011011100100110010101110100", "s3cret"},
        {"X'73336372657431'", "s3cret1"},
        {"b'0111001100110011011000110111001001100101011101000011001000110011'", "s3cret23"},
        {"73318291", "73318291"},
        {".73318291e2", "73.318291"},
    };
    CLIProcessDatabaseDriver driver;
    std::vector<QueryHistoryEntry> entries;
    for (const auto &form : forms) {
        const std::string literal = form.literal;
        const QueryResult same =
            driver.executeQuery({test::mariaDBProfile(), test::envOr("MYSQL_PWD")},
                                "SELECT PASSWORD(" + literal + ") = PASSWORD('" + form.text + "') AS same");
        ASSERT_EQ(same.rows.size(), 1u) << literal;
        EXPECT_EQ(same.rows[0].values[0], DBCellValue::text("1")) << literal << " is read as '" << form.text << "'";
        entries.push_back(entryOf(DatabaseEngine::mysql, "SET PASSWORD FOR app = PASSWORD(" + literal + ")"));
        entries.push_back(entryOf(DatabaseEngine::mysql, "SELECT PASSWORD(" + literal + ") AS h"));
        entries.push_back(entryOf(DatabaseEngine::mysql, "SET @p = " + literal + "; SET PASSWORD = PASSWORD(@p)"));
    }
    TempDir dir;
    ConnectionStore store(dir.path());
    store.saveHistory(entries, 250);
    const std::string file = readFile(store.historyURL());
    for (const auto &form : forms) {
        const std::string_view literal = form.literal;
        // The digits of each form, without a quote or prefix a text could share.
        const std::string_view digits = literal.substr(literal.find_first_of("0123456789.") + 2, 6);
        EXPECT_THAT(file, Not(HasSubstr(digits))) << literal;
    }
    const auto reloaded = store.loadHistory();
    ASSERT_EQ(reloaded.size(), entries.size());
    EXPECT_EQ(reloaded[0].sql, "SET PASSWORD FOR app = PASSWORD([REDACTED])");
    EXPECT_EQ(reloaded[1].sql, "SELECT PASSWORD([REDACTED]) AS h");
    EXPECT_EQ(reloaded[2].sql, "SET @p = [REDACTED]; SET PASSWORD = PASSWORD(@p)");
    EXPECT_EQ(reloaded[7].sql, "SELECT PASSWORD(X[REDACTED]) AS h");
    store.saveHistory(reloaded, 250);
    EXPECT_EQ(readFile(store.historyURL()), file) << "saving the kept history again changes nothing";
}

TEST_F(HistoryRedactionLive, DuckDBErrorEchoes)
{
    std::optional<vorn::test::ScopedEnv> path;
    VORN_REQUIRE_SERVICE(test::reachDuckDB(path), "a duckdb program or its test stand-in");
    TempDir dir;
    DatabaseConnectionProfile profile;
    profile.engine = DatabaseEngine::duckdb;
    profile.filePath = (dir.path() / "app.duckdb").string();
    expectKeptWithoutSecret(DatabaseEngine::duckdb,
                            {
                                "CREATE SECRET s (TYPE s3, KEY_ID 'k', SECRET $$s3cret$$) oops",
                                "CREATE SECRET s (TYPE s3, SECRET E's3\\'cret') oops",
                                "ATTACH 'dbname=x password=s3cret' AS p (TYPE postgres) oops",
                            },
                            profile, "", "Error");
}

} // namespace
} // namespace vorndb
