/*
 * Drives a StagedChangeSet through staging, lookup, delete toggling and clearing, and checks the
 * contents after each step. Updates to one cell collapse into a single entry that keeps the first
 * old value and the latest new one, and the entry disappears when the two become equal. Cells and
 * rows are matched by typed key value, not by displayed text. Staging an update or toggling a
 * delete returns false when the key cannot name one row. Updates, deletes and inserts are kept
 * apart, so a delete mark neither removes an edit nor counts as one.
 */
#include "VornDBCore/SQLTools/StagedChangeSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vorndb {
namespace {

using V = DBCellValue;

// Table and key column are fixed here, so two edits built by this helper address the same cell
// exactly when their key and column agree.
StagedCellUpdate edit(const V &key, const std::string &column, const V &oldValue, const V &newValue)
{
    return {"users", "id", key, column, oldValue, newValue, 3};
}

TEST(StagedChangeSetTest, EditingACellAndBackLeavesNothingStaged)
{
    StagedChangeSet set;
    EXPECT_TRUE(set.stageUpdate(edit(V::integer(7), "age", V::integer(1), V::integer(2))));
    ASSERT_EQ(set.updates.size(), 1U);
    // The claimed old value 99 is ignored: staging 1 to 2 and then 99 to 3 leaves one entry, 1 to
    // 3, so the value first seen stays the baseline.
    EXPECT_TRUE(set.stageUpdate(edit(V::integer(7), "age", V::integer(99), V::integer(3))));
    ASSERT_EQ(set.updates.size(), 1U);
    EXPECT_EQ(set.updates[0].oldValue, V::integer(1));
    EXPECT_EQ(set.updates[0].newValue, V::integer(3));
    EXPECT_EQ(set.stagedValue("users", "id", V::integer(7), "age"), V::integer(3));
    // The new value 1 equals the kept baseline 1, so the entry is dropped rather than stored as a
    // change from 1 to 1.
    EXPECT_TRUE(set.stageUpdate(edit(V::integer(7), "age", V::integer(3), V::integer(1))));
    EXPECT_TRUE(set.isEmpty());

    // A true result means the edit was accepted, not that an entry exists: equal old and new
    // values stage nothing.
    EXPECT_TRUE(set.stageUpdate(edit(V::integer(7), "age", V::text("x"), V::text("x"))));
    EXPECT_TRUE(set.isEmpty());
}

TEST(StagedChangeSetTest, RowsAreTellApartByTheirTypedKeyValue)
{
    // Each pair shows the same grid text but names two different rows.
    const std::vector<std::pair<V, V>> distinct = {
        {V::integer(5), V::text("5")},
        {V::integer(5), V::real(5.0)},
        {V::text("NULL"), V::text("null")},
        {V::blob(std::vector<std::uint8_t>(20, 0xAA)), V::blob([] {
             // The two blobs share their first 19 bytes and differ in the last, so a comparison
             // that stopped early would merge the rows.
             std::vector<std::uint8_t> bytes(20, 0xAA);
             bytes.back() = 0xBB;
             return bytes;
         }())},
    };
    for (const auto &[a, b] : distinct) {
        StagedChangeSet set;
        EXPECT_TRUE(set.stageUpdate(edit(a, "name", V::text("old"), V::text("A"))));
        EXPECT_TRUE(set.stageUpdate(edit(b, "name", V::text("old"), V::text("B"))));
        EXPECT_EQ(set.updates.size(), 2U) << a.displayString();
        EXPECT_EQ(set.stagedValue("users", "id", a, "name"), V::text("A"));
        EXPECT_EQ(set.stagedValue("users", "id", b, "name"), V::text("B"));
        EXPECT_TRUE(set.toggleDelete({"users", "id", a, 0}));
        EXPECT_TRUE(set.isMarkedForDelete("users", "id", a));
        EXPECT_FALSE(set.isMarkedForDelete("users", "id", b));
    }

    // Names holding ":" or "=" cannot make two cells meet either.
    StagedChangeSet set;
    // Joined as text, both cells read a:b:c=1:d, so an index keyed by id() would fold the second
    // update into the first.
    EXPECT_TRUE(set.stageUpdate({"a:b", "c", V::integer(1), "d", V::null(), V::integer(1), 0}));
    EXPECT_TRUE(set.stageUpdate({"a", "b:c", V::integer(1), "d", V::null(), V::integer(2), 0}));
    EXPECT_EQ(set.updates.size(), 2U);
    // The ids views show keep their texts.
    EXPECT_EQ(set.updates[0].id(), "a:b:c=1:d");
}

TEST(StagedChangeSetTest, RefusesRowsWhoseKeyValueNamesNoSingleRow)
{
    // NULL equals no value in SQL, not even itself, and NaN and infinity are turned away in the
    // same manner. The refusal must leave the set untouched.
    for (const V &key : {V::null(), V::real(std::numeric_limits<double>::quiet_NaN()),
                         V::real(std::numeric_limits<double>::infinity())}) {
        StagedChangeSet set;
        EXPECT_FALSE(set.stageUpdate(edit(key, "age", V::integer(1), V::integer(2)))) << key.displayString();
        EXPECT_FALSE(set.toggleDelete({"users", "id", key, 0})) << key.displayString();
        EXPECT_TRUE(set.isEmpty());
    }
    EXPECT_FALSE(StagedChangeSet::nullKeyRefusalMessage().empty());
}

TEST(StagedChangeSetTest, DeletesToggleAndLeaveEditsAlone)
{
    StagedChangeSet set;
    EXPECT_TRUE(set.stageUpdate(edit(V::integer(1), "age", V::integer(1), V::integer(2))));
    EXPECT_TRUE(set.toggleDelete({"users", "id", V::integer(1), 4}));
    EXPECT_TRUE(set.isMarkedForDelete("users", "id", V::integer(1)));
    EXPECT_EQ(set.updates.size(), 1U);
    // The last field differs from the first call (9 against 4) and the mark is still removed, so
    // matching a delete rests on table, key column and key value.
    EXPECT_TRUE(set.toggleDelete({"users", "id", V::integer(1), 9}));
    EXPECT_FALSE(set.isMarkedForDelete("users", "id", V::integer(1)));
    EXPECT_EQ(set.totalCount(), 1U);
    EXPECT_EQ(set.deletes.size(), 0U);
}

TEST(StagedChangeSetTest, InsertsAreKeptAsGivenAndCounted)
{
    const UUID id = UUID::random();
    // With no column order given, the names of the values are sorted: b, a becomes a, b.
    const StagedRowInsert sorted(id, "users", {}, {{"b", V::integer(2)}, {"a", V::integer(1)}});
    EXPECT_EQ(sorted.orderedColumns, (std::vector<std::string>{"a", "b"}));
    // A given order is taken as it stands, even though zz has no value.
    const StagedRowInsert given(id, "users", {"b", "zz"}, {{"b", V::integer(2)}});
    EXPECT_EQ(given.orderedColumns, (std::vector<std::string>{"b", "zz"}));

    StagedChangeSet set;
    set.stageInsert(sorted);
    // Inserts are not merged, even with the same id: two inserts and one delete make the total of
    // 3.
    set.stageInsert(sorted);
    EXPECT_TRUE(set.toggleDelete({"users", "id", V::integer(1), 0}));
    EXPECT_EQ(set.totalCount(), 3U);
    // The staged inserts hold a value for column a, but this lookup answers from updates, and none
    // is staged for the row.
    EXPECT_EQ(set.stagedValue("users", "id", V::integer(1), "a"), std::nullopt);

    set.clear();
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(set.totalCount(), 0U);
    EXPECT_FALSE(set.isMarkedForDelete("users", "id", V::integer(1)));
    EXPECT_EQ(set, StagedChangeSet{});
}

} // namespace
} // namespace vorndb
