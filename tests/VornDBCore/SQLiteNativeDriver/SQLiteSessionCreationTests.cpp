#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

TEST(SQLiteSessionCreation, AMissingFileIsCreatedOnlyWhenAsked)
{
    vorn::test::TempDir dir;
    const auto file = dir / "new.sqlite";
    EXPECT_THROW(SQLiteSession(file.string(), false, false), DatabaseDriverError);
    EXPECT_FALSE(std::filesystem::exists(file));

    SQLiteSession(file.string(), false, true).close();
    EXPECT_TRUE(std::filesystem::exists(file));
    SQLiteSession existing(file.string(), false, false); // an existing file opens read-write
    existing.execute("CREATE TABLE t (x)");
}

} // namespace
} // namespace vorndb
