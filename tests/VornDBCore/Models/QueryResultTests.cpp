#include "VornDBCore/Models/QueryResult.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorndb;

namespace {

QueryResult sampleResult()
{
    return QueryResult{
        .columns = {QueryColumn{.index = 0, .name = "id", .dataType = "INTEGER", .isPrimaryKey = true},
                    QueryColumn{.index = 1, .name = "email", .dataType = "", .isPrimaryKey = false}},
        .rows = {QueryRow{.id = 0, .values = {DBCellValue::integer(1), DBCellValue::text("a@b.c")}}},
        .affectedRows = 1,
        .executionMs = 1.25,
        .executedSQL = "SELECT id, email FROM users",
    };
}

} // namespace

TEST(QueryResult, DefaultsAndTabularity)
{
    const QueryResult changed{.affectedRows = 12, .executedSQL = "DELETE FROM t"};
    EXPECT_FALSE(changed.isTabular()) << "no columns: not tabular, whatever affectedRows says";
    EXPECT_EQ(changed.warning, std::nullopt);
    EXPECT_EQ(changed.totalRowCount, std::nullopt);

    QueryResult emptyPage = sampleResult();
    emptyPage.rows.clear();
    EXPECT_TRUE(emptyPage.isTabular()) << "columns without rows are still a table";
}

TEST(QueryResult, EqualityCoversEveryField)
{
    const QueryResult base = sampleResult();
    EXPECT_EQ(base, sampleResult());
    std::vector<QueryResult> variants(7, base);
    variants[0].columns[1].isPrimaryKey = true;
    variants[1].rows[0].values[1] = DBCellValue::text("other");
    variants[2].affectedRows = 2;
    variants[3].executionMs = 1.5;
    variants[4].executedSQL += " ";
    variants[5].warning = "";
    variants[6].totalRowCount = 1;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        EXPECT_NE(variants[i], base) << "variant " << i;
    }
}

TEST(QueryColumn, IdIsIndexColonName)
{
    EXPECT_EQ((QueryColumn{.index = 3, .name = "email"}).id(), "3:email");
    EXPECT_EQ((QueryColumn{.index = 0, .name = ""}).id(), "0:");
}

TEST(QueryColumnAndRow, JSONRoundTripsAndStrictReading)
{
    const QueryColumn column{.index = 2, .name = "n", .dataType = "TEXT", .isPrimaryKey = false};
    const nlohmann::json columnJSON = column;
    EXPECT_EQ(columnJSON, nlohmann::json::parse(R"({"index":2,"name":"n","dataType":"TEXT","isPrimaryKey":false})"));
    EXPECT_EQ(columnJSON.get<QueryColumn>(), column);
    for (const char *key : {"index", "name", "dataType", "isPrimaryKey"}) {
        nlohmann::json missing = columnJSON;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<QueryColumn>(), nlohmann::json::exception) << key;
    }

    const QueryRow plain{.id = 4, .values = {DBCellValue::null(), DBCellValue::real(0.5)}};
    const nlohmann::json rowJSON = plain;
    EXPECT_FALSE(rowJSON.contains("rowID"));
    EXPECT_EQ(rowJSON.get<QueryRow>(), plain);
    QueryRow withRowID = plain;
    withRowID.rowID = 99;
    EXPECT_EQ(nlohmann::json(withRowID).at("rowID"), 99);
    EXPECT_EQ(nlohmann::json(withRowID).get<QueryRow>(), withRowID);

    nlohmann::json nullRowID = rowJSON;
    nullRowID["rowID"] = nullptr;
    EXPECT_EQ(nullRowID.get<QueryRow>(), plain);
    nlohmann::json noValues = rowJSON;
    noValues.erase("values");
    EXPECT_THROW((void)noValues.get<QueryRow>(), nlohmann::json::exception);
    nlohmann::json fractionalID = rowJSON;
    fractionalID["id"] = 1.5;
    EXPECT_THROW((void)fractionalID.get<QueryRow>(), nlohmann::json::exception);
}
