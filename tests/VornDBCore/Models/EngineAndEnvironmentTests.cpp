/*
 * Pins the constants of two enumerations, the database engines and the environment tags, together
 * with their order, their raw strings and their JSON form. Each table is walked in step with the
 * list the library returns, and each row is checked in both directions, from value to text and
 * back. Reading a raw value is exact, whereas the engine alias lookup forgives case, outer blanks
 * and several spellings.
 */
#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornDBCore/Models/EnvironmentTag.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorndb;

TEST(DatabaseEngine, ConstantsOfEveryEngineInOrder)
{
    // Rows are filled by position, so the order of the fields matters. The three flags at the end
    // have the same type, and swapping them would compile.
    struct Row {
        DatabaseEngine engine;
        const char *raw, *display, *tag, *symbol;
        std::int64_t port;
        const char *user;
        bool fileBased, sql, ssl;
    };
    // The file-based engines have port 0, no username and no SSL. Redis is the mixed case: it has
    // a port and SSL but no default username, and it does not count as SQL.
    const std::vector<Row> table = {
        {DatabaseEngine::sqlite, "sqlite", "SQLite", "SQLITE", "cylinder.split.1x2.fill", 0, "", true, true, false},
        {DatabaseEngine::postgresql, "postgresql", "PostgreSQL", "PG", "server.rack", 5432, "postgres", false, true,
         true},
        {DatabaseEngine::mysql, "mysql", "MySQL / MariaDB", "MYSQL", "externaldrive.connected.to.line.below.fill", 3306,
         "root", false, true, true},
        {DatabaseEngine::redis, "redis", "Redis", "REDIS", "bolt.horizontal.circle.fill", 6379, "", false, false, true},
        {DatabaseEngine::duckdb, "duckdb", "DuckDB", "DUCKDB", "bird.fill", 0, "", true, true, false},
    };
    // Guards the indexing in the loop. It also makes a newly added engine fail here until it gets
    // a row.
    ASSERT_EQ(allDatabaseEngines().size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Row &row = table[i];
        EXPECT_EQ(allDatabaseEngines()[i], row.engine);
        EXPECT_EQ(rawValue(row.engine), row.raw);
        EXPECT_EQ(databaseEngineFromRawValue(row.raw), row.engine);
        EXPECT_EQ(displayName(row.engine), row.display);
        EXPECT_EQ(shortTag(row.engine), row.tag);
        EXPECT_EQ(symbolName(row.engine), row.symbol);
        EXPECT_EQ(defaultPort(row.engine), row.port);
        EXPECT_EQ(defaultUsername(row.engine), row.user);
        EXPECT_EQ(isFileBased(row.engine), row.fileBased);
        EXPECT_EQ(isSQL(row.engine), row.sql);
        EXPECT_EQ(supportsSSL(row.engine), row.ssl);
        // The JSON form is the raw string, not the number behind the enumerator, so stored data
        // does not depend on the order of the enumerators.
        EXPECT_EQ(nlohmann::json(row.engine), row.raw);
        EXPECT_EQ(nlohmann::json(row.raw).get<DatabaseEngine>(), row.engine);
    }
}

TEST(DatabaseEngine, RawValuesAreExact)
{
    // "postgres" and "duck" are valid aliases but not raw values. The same bad text gives nullopt
    // from the direct lookup and an exception when read from JSON.
    for (const char *raw : {"PostgreSQL", "SQLITE", " mysql", "redis ", "", "postgres", "duck"}) {
        EXPECT_EQ(databaseEngineFromRawValue(raw), std::nullopt) << raw;
        EXPECT_THROW((void)nlohmann::json(raw).get<DatabaseEngine>(), nlohmann::json::exception) << raw;
    }
    EXPECT_THROW((void)nlohmann::json(1).get<DatabaseEngine>(), nlohmann::json::exception);
}

TEST(DatabaseEngine, FromAlias)
{
    // The alias is trimmed and lower-cased, then matched as a whole: " \tpg\n" becomes "pg" and is
    // found, while "postgre" and "sqlite3x" are not. Trimming also covers the no-break space
    // U+00A0 and the wide space U+3000. A blank inside the word stays, so "my sql" fails.
    const std::vector<std::pair<const char *, std::optional<DatabaseEngine>>> cases = {
        {"sqlite", DatabaseEngine::sqlite},
        {"SQLITE3", DatabaseEngine::sqlite},
        {"db", DatabaseEngine::sqlite},
        {" \tpg\n", DatabaseEngine::postgresql},
        {"postgres", DatabaseEngine::postgresql},
        {"PostgreSQL", DatabaseEngine::postgresql},
        {"pgsql", DatabaseEngine::postgresql},
        {"Mariadb", DatabaseEngine::mysql},
        {"mysql2", DatabaseEngine::mysql},
        {"MySQL", DatabaseEngine::mysql},
        {"rediss", DatabaseEngine::redis},
        {"Valkey", DatabaseEngine::redis},
        {"duck", DatabaseEngine::duckdb},
        {"DuckDB", DatabaseEngine::duckdb},
        {"\u00a0redis\u3000", DatabaseEngine::redis},
        {"DUC\u212A", DatabaseEngine::duckdb}, // the Kelvin sign lower-cases to k
        {"postgre", std::nullopt},
        {"maria", std::nullopt},
        {"my sql", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"sqlite3x", std::nullopt},
        {"mongodb", std::nullopt},
    };
    for (const auto &[alias, expected] : cases) {
        // The quotes in the message make blank or empty aliases visible.
        EXPECT_EQ(databaseEngineFromAlias(alias), expected) << "'" << alias << "'";
    }
}

TEST(EnvironmentTag, CasesLabelsAndBadges)
{
    struct Row {
        EnvironmentTag tag;
        const char *raw, *english, *turkish, *badge;
    };
    // The badge is a text of its own, not the raw value in capitals: staging shows STAGE and
    // production shows PROD.
    const std::vector<Row> table = {
        {EnvironmentTag::local, "local", "Local", "Yerel", "LOCAL"},
        {EnvironmentTag::staging, "staging", "Staging", "Hazırlık", "STAGE"},
        {EnvironmentTag::production, "production", "Production", "Canlı (Prod)", "PROD"},
    };
    // As with the engines, the loop indexes the library's list by row, so the sizes must agree
    // first.
    ASSERT_EQ(allEnvironmentTags().size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Row &row = table[i];
        EXPECT_EQ(allEnvironmentTags()[i], row.tag);
        EXPECT_EQ(rawValue(row.tag), row.raw);
        EXPECT_EQ(environmentTagFromRawValue(row.raw), row.tag);
        // The language is passed in, which keeps the result independent of the current one.
        EXPECT_EQ(displayName(row.tag, vorn::VornLanguage::en), row.english);
        EXPECT_EQ(displayName(row.tag, vorn::VornLanguage::tr), row.turkish);
        EXPECT_EQ(shortBadge(row.tag), row.badge);
        EXPECT_EQ(nlohmann::json(row.tag), row.raw);
        EXPECT_EQ(nlohmann::json(row.raw).get<EnvironmentTag>(), row.tag);
    }
    // Neither a display name nor a lower-cased badge is accepted in place of the raw value.
    for (const char *raw : {"Local", "prod", "", "stage"}) {
        EXPECT_EQ(environmentTagFromRawValue(raw), std::nullopt) << raw;
        EXPECT_THROW((void)nlohmann::json(raw).get<EnvironmentTag>(), nlohmann::json::exception) << raw;
    }
}
