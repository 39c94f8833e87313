/*
 * Checks the error value that database drivers throw: its text in English and Turkish, its use as
 * a standard exception, and its equality. An error holds one case with that case's data, and the
 * description is built from both for a given language or for the current one. The current language
 * is shared state, so the last test, which changes it, saves it first and puts it back at the end.
 */
#include "VornDBCore/Models/DatabaseDriverError.h"

#include <gtest/gtest.h>

using vorn::VornLanguage;
using vorndb::DatabaseDriverError;
using vorndb::DatabaseEngine;

TEST(DatabaseDriverError, DescriptionsInEnglishAndTurkish)
{
    struct Case {
        DatabaseDriverError error;
        std::string english;
        std::string turkish;
    };
    // Messages passed in by the caller come out unchanged in both languages; translation touches
    // only the fixed sentences, such as the missing-binary and read-only texts. Empty data is not
    // treated specially: the prefix stays with its trailing blank, as in "SQLite (-7): ".
    const std::vector<Case> cases = {
        {DatabaseDriverError::invalidConfiguration("SSH host is empty."), "SSH host is empty.", "SSH host is empty."},
        {DatabaseDriverError::binaryNotInstalled(DatabaseEngine::postgresql, "psql", "brew install libpq"),
         "PostgreSQL CLI 'psql' was not found. Install via: brew install libpq",
         "PostgreSQL CLI aracı 'psql' bulunamadı. Kurulum: brew install libpq"},
        {DatabaseDriverError::binaryNotInstalled(DatabaseEngine::duckdb, "duckdb", ""),
         "DuckDB CLI 'duckdb' was not found. Install via: ", "DuckDB CLI aracı 'duckdb' bulunamadı. Kurulum: "},
        {DatabaseDriverError::binaryNotInstalled(DatabaseEngine::mysql, "mysql", "apt install mariadb-client"),
         "MySQL / MariaDB CLI 'mysql' was not found. Install via: apt install mariadb-client",
         "MySQL / MariaDB CLI aracı 'mysql' bulunamadı. Kurulum: apt install mariadb-client"},
        {DatabaseDriverError::sqliteError(1, "no such table: t"), "SQLite (1): no such table: t",
         "SQLite (1): no such table: t"},
        {DatabaseDriverError::sqliteError(-7, ""), "SQLite (-7): ", "SQLite (-7): "},
        {DatabaseDriverError::queryFailed("ERROR:  syntax error"), "ERROR:  syntax error", "ERROR:  syntax error"},
        {DatabaseDriverError::protocolError(""), "Protocol error: ", "Protocol error: "},
        {DatabaseDriverError::protocolError("bad length"), "Protocol error: bad length", "Protocol error: bad length"},
        {DatabaseDriverError::networkError("Connection refused"), "Connection refused", "Connection refused"},
        {DatabaseDriverError::timeout("Redis read timed out."), "Redis read timed out.", "Redis read timed out."},
        {DatabaseDriverError::unsupportedOperation("nope"), "nope", "nope"},
        {DatabaseDriverError::notConnected(), "No active database connection.", "Aktif veritabanı bağlantısı yok."},
        {DatabaseDriverError::readOnlyConnection(), "This connection is set to Read-Only mode.",
         "Bu bağlantı Salt Okunur (Read-Only) modda."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.errorDescription(VornLanguage::en), c.english);
        EXPECT_EQ(c.error.errorDescription(VornLanguage::tr), c.turkish);
        // Compared with the current language rather than a fixed one, so the check holds whichever
        // language the test process starts in.
        EXPECT_EQ(c.error.errorDescription(), c.error.errorDescription(VornLanguage::current()));
    }
}

TEST(DatabaseDriverError, IsThrownAndCaughtAsAStandardException)
{
    try {
        throw DatabaseDriverError::sqliteError(19, "UNIQUE constraint failed: t.id");
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "SQLite (19): UNIQUE constraint failed: t.id");
    }
    try {
        throw DatabaseDriverError::notConnected();
    } catch (const DatabaseDriverError &error) {
        EXPECT_EQ(error.kind(), DatabaseDriverError::Kind::notConnected);
        // Both texts are read under the same current language, so this makes no assumption about
        // which one it is.
        EXPECT_EQ(std::string(error.what()), error.errorDescription());
    }
}

TEST(DatabaseDriverError, EqualityBySameCaseAndPayload)
{
    // The case is compared as well as the data: timeout and networkError with the same "a" differ,
    // and so do two cases that carry no data at all.
    EXPECT_NE(DatabaseDriverError::timeout("a"), DatabaseDriverError::timeout("b"));
    EXPECT_EQ(DatabaseDriverError::timeout("a"), DatabaseDriverError::timeout("a"));
    EXPECT_NE(DatabaseDriverError::timeout("a"), DatabaseDriverError::networkError("a"));
    EXPECT_EQ(DatabaseDriverError::notConnected(), DatabaseDriverError::notConnected());
    EXPECT_NE(DatabaseDriverError::notConnected(), DatabaseDriverError::readOnlyConnection());
    EXPECT_NE(DatabaseDriverError::sqliteError(1, "x"), DatabaseDriverError::sqliteError(2, "x"));
    // Binary name and install hint are equal here, so the engine alone must make the difference.
    EXPECT_NE(DatabaseDriverError::binaryNotInstalled(DatabaseEngine::mysql, "mysql", ""),
              DatabaseDriverError::binaryNotInstalled(DatabaseEngine::postgresql, "mysql", ""));

    const DatabaseDriverError error = DatabaseDriverError::queryFailed("boom");
    (void)error.what(); // the cached description takes no part in equality
    EXPECT_EQ(error, DatabaseDriverError::queryFailed("boom"));
    // get_if gives a null pointer for another case instead of throwing, hence the ASSERT before
    // the pointer is used.
    const auto *payload = std::get_if<DatabaseDriverError::QueryFailed>(&error.value());
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->message, "boom");
}

TEST(DatabaseDriverError, DescriptionFollowsTheLanguageCurrentWhenRead)
{
    // Later tests in the same process see the same current language. The checks below are EXPECTs,
    // which do not leave the function, so the restore at the end is still reached when one of them
    // fails.
    const VornLanguage before = VornLanguage::current();
    // Created before the language is switched: a description fixed at construction would miss the
    // change to Turkish and fail below.
    const DatabaseDriverError error = DatabaseDriverError::notConnected();
    VornLanguage::setCurrent(VornLanguage::tr);
    EXPECT_EQ(error.errorDescription(), "Aktif veritabanı bağlantısı yok.");
    EXPECT_STREQ(error.what(), "Aktif veritabanı bağlantısı yok.");
    VornLanguage::setCurrent(VornLanguage::en);
    EXPECT_EQ(error.errorDescription(), "No active database connection.");
    // The SQLite text has no translated part, so it reads the same in either language.
    EXPECT_EQ(DatabaseDriverError::sqliteError(1, "no such table: t").errorDescription(),
              "SQLite (1): no such table: t");
    VornLanguage::setCurrent(before);
}
