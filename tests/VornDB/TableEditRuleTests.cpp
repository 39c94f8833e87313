// What the Data view may change of a page, and the reason a binary value is only shown, for every kind of
// page: a table's own rows with and without a key, a view's, on a read-only connection, and none at all.
#include "VornDB/ViewModel/TableEditRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorndb {
namespace {

using Refusal = TableEditRule::Refusal;

TEST(TableEditRule, SaysWhatAPageMayChangeAndWhyNot)
{
    struct Case {
        std::string name;
        TableEditRule::Page page;
        bool rowsEditable;
        bool keylessTable;
        Refusal bytes; // of a small value on a row not staged for deletion
    };
    const std::vector<Case> cases = {
        {"a keyed table",
         {.shown = true, .ownTable = true, .readOnly = false, .keyed = true},
         true,
         false,
         Refusal::none},
        {"a keyless table",
         {.shown = true, .ownTable = true, .readOnly = false, .keyed = false},
         false,
         true,
         Refusal::keyless},
        {"a keyed table, read-only",
         {.shown = true, .ownTable = true, .readOnly = true, .keyed = true},
         false,
         false,
         Refusal::readOnly},
        {"a keyless table, read-only",
         {.shown = true, .ownTable = true, .readOnly = true, .keyed = false},
         false,
         false,
         Refusal::readOnly},
        {"a view",
         {.shown = true, .ownTable = false, .readOnly = false, .keyed = false},
         false,
         false,
         Refusal::notInFull},
        {"a view, read-only",
         {.shown = true, .ownTable = false, .readOnly = true, .keyed = false},
         false,
         false,
         Refusal::readOnly},
        {"no page yet",
         {.shown = false, .ownTable = true, .readOnly = false, .keyed = false},
         false,
         false,
         Refusal::notInFull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TableEditRule rule(c.page);
        EXPECT_EQ(rule.rowsEditable(), c.rowsEditable);
        EXPECT_EQ(rule.keylessTable(), c.keylessTable);
        EXPECT_EQ(rule.cellEditable(false), c.rowsEditable);
        EXPECT_FALSE(rule.cellEditable(true)); // a row staged for deletion takes no edit
        EXPECT_EQ(rule.bytesRefusal(false, 3), c.bytes);
    }
}

TEST(TableEditRule, BinaryValuesAreEditedAsDigitsUpToTheirLimitOnRowsThatMayChange)
{
    const TableEditRule keyed({.shown = true, .ownTable = true, .readOnly = false, .keyed = true});
    struct Case {
        bool rowDeleted;
        std::size_t size;
        Refusal refusal;
    };
    const std::vector<Case> cases = {
        {false, 0, Refusal::none},
        {false, TableEditRule::editableBytes, Refusal::none},
        {false, TableEditRule::editableBytes + 1, Refusal::tooLarge},
        {true, 3, Refusal::notInFull},
        {true, TableEditRule::editableBytes + 1, Refusal::notInFull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.rowDeleted ? " deleted" : ""));
        EXPECT_EQ(keyed.bytesRefusal(c.rowDeleted, c.size), c.refusal);
    }
}

} // namespace
} // namespace vorndb
