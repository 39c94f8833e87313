/*
 * Exercises SQLiteNativeDriver::createEmptyDatabase on real files in a temporary folder, and the
 * side files that a read-only session leaves behind. Each test prepares a state on disk, makes the
 * call, then opens a fresh read-only SQLiteSession to see the schema and journal mode that were
 * really stored. Sessions used for preparation are temporaries or sit in their own block, because
 * they must be closed before the files are replaced or checked.
 */
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteNativeDriver.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vorndb {
namespace {

namespace fs = std::filesystem;

// Asks through a read-only session, so the check reports the mode stored in the file without
// setting it. The text is copied into the returned string while the temporary query result is
// still alive.
std::string journalMode(const fs::path &path)
{
    SQLiteSession session(path.string(), true);
    return std::string(*session.execute("PRAGMA journal_mode").rows.at(0).values.at(0).textValue());
}

TEST(SQLiteNativeDriverTest, CreatesAnEmptyWALDatabaseWithItsFolders)
{
    vorn::test::TempDir dir;
    const fs::path path = dir / "a" / "b" / "new.sqlite";
    SQLiteNativeDriver::createEmptyDatabase(path);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(journalMode(path), "wal");
    EXPECT_TRUE(SQLiteSession(path.string(), true).listSchemaObjects().empty());
}

TEST(SQLiteNativeDriverTest, ReplacesAnExistingDatabase)
{
    vorn::test::TempDir dir;
    const fs::path path = dir / "old.sqlite";
    // The temporary session ends with this statement, so no connection is open when the file is
    // replaced.
    SQLiteSession(path.string(), false).executeMultiStatement("CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    SQLiteNativeDriver::createEmptyDatabase(path);
    EXPECT_TRUE(SQLiteSession(path.string(), true).listSchemaObjects().empty());
    EXPECT_EQ(journalMode(path), "wal");
}

TEST(SQLiteNativeDriverTest, StaleSideFilesOfTheOldFileAreRemoved)
{
    vorn::test::TempDir dir;
    const fs::path source = dir / "source.sqlite";
    const fs::path path = dir / "target.sqlite";

    // A real journal and WAL of another database, holding a table named "old".
    {
        // Automatic checkpoints are off so the inserted row stays in the WAL. The copies are made
        // while the writer is open, since closing the last connection would checkpoint and delete
        // that file.
        SQLiteSession writer(source.string(), false);
        writer.executeMultiStatement("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                     "CREATE TABLE old (secret); INSERT INTO old VALUES ('kept');");
        fs::copy_file(source.string() + "-wal", path.string() + "-wal");
        fs::copy_file(source.string() + "-shm", path.string() + "-shm");
    }
    {
        // The update touches 300 rows of 800 hex digits, about 240,000 bytes, far more than a
        // cache of two pages holds. SQLite therefore has to write the rollback journal to disk
        // before the transaction ends, and the copy is taken at that point.
        SQLiteSession writer(source.string(), false);
        writer.executeMultiStatement("PRAGMA journal_mode=DELETE; PRAGMA cache_size=2;"
                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
                                     "  INSERT INTO old SELECT hex(randomblob(400)) FROM n;"
                                     "BEGIN; UPDATE old SET secret = 'changed';");
        fs::copy_file(source.string() + "-journal", path.string() + "-journal");
        writer.execute("ROLLBACK");
    }
    // Copied after the rollback, so the target is a complete database that merely has another
    // moment's journal and WAL beside it.
    fs::copy_file(source, path);

    SQLiteNativeDriver::createEmptyDatabase(path);
    EXPECT_FALSE(fs::exists(path.string() + "-journal"));
    EXPECT_FALSE(fs::exists(path.string() + "-wal"));
    EXPECT_TRUE(SQLiteSession(path.string(), true).listSchemaObjects().empty());
    EXPECT_EQ(journalMode(path), "wal");
}

// A read-only session over a link to a WAL database sweeps the side files SQLite made beside the real file.
TEST(SQLiteNativeDriverTest, AReadOnlySessionThroughALinkLeavesNoSideFileBesideTheRealFile)
{
    vorn::test::TempDir dir;
    const fs::path real = dir / "real.sqlite";
    const fs::path link = dir / "link.sqlite";
    SQLiteSession(real.string(), false).executeMultiStatement("PRAGMA journal_mode=WAL; CREATE TABLE t (x);");
    ASSERT_FALSE(fs::exists(real.string() + "-wal"));
    fs::create_symlink(real, link);
    {
        // The block closes the reader before the side files are looked for. Its path stays the
        // link as given, although SQLite works beside the link's target.
        SQLiteSession reader(link.string(), true);
        EXPECT_EQ(reader.execute("SELECT count(*) FROM t").rows.size(), 1U);
        EXPECT_EQ(reader.path(), link.string());
    }
    EXPECT_FALSE(fs::exists(real.string() + "-wal"));
    EXPECT_FALSE(fs::exists(real.string() + "-shm"));
}

TEST(SQLiteNativeDriverTest, FileSystemFailuresPassThrough)
{
    vorn::test::TempDir dir;
    vorn::test::writeFile(dir / "plain-file", "x");
    // A plain file stands where a parent folder is needed. The error must arrive as
    // filesystem_error, not wrapped in a DatabaseDriverError.
    EXPECT_THROW(SQLiteNativeDriver::createEmptyDatabase(dir / "plain-file" / "db.sqlite"), fs::filesystem_error);

    // The folder is not empty, so a refusal can be told from a deletion: its content must still be
    // there afterwards.
    fs::create_directories(dir / "folder" / "inside");
    EXPECT_THROW(SQLiteNativeDriver::createEmptyDatabase(dir / "folder"), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(dir / "folder" / "inside"));
}

} // namespace
} // namespace vorndb
