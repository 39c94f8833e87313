#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/Models/TableSchema.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

using namespace vorndb;

TEST(SchemaObjectKind, RawValuesAndSetKeys)
{
    const std::vector<std::pair<SchemaObjectKind, const char *>> table = {{SchemaObjectKind::table, "table"},
                                                                          {SchemaObjectKind::view, "view"},
                                                                          {SchemaObjectKind::index, "index"},
                                                                          {SchemaObjectKind::trigger, "trigger"}};
    ASSERT_EQ(allSchemaObjectKinds().size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(allSchemaObjectKinds()[i], table[i].first);
        EXPECT_EQ(rawValue(table[i].first), table[i].second);
        EXPECT_EQ(schemaObjectKindFromRawValue(table[i].second), table[i].first);
    }
    for (const char *raw : {"TABLE", " table", "table ", "Table", ""}) {
        EXPECT_EQ(schemaObjectKindFromRawValue(raw), std::nullopt) << raw;
    }
    const std::set<SchemaObjectKind> kinds = {SchemaObjectKind::view, SchemaObjectKind::view};
    EXPECT_EQ(kinds.size(), 1u);
}

TEST(SchemaObject, IdAndQualifiedName)
{
    struct Case {
        std::optional<std::string> schema;
        std::string name;
        SchemaObjectKind kind;
        std::string id;
        std::string qualified;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "users", SchemaObjectKind::table, "main.table.users", "users"},
        {"main", "users", SchemaObjectKind::table, "main.table.users", "users"},
        {"public", "users", SchemaObjectKind::view, "public.view.users", "users"},
        {"sales", "users_email", SchemaObjectKind::index, "sales.index.users_email", "sales.users_email"},
        {"Public", "users", SchemaObjectKind::table, "Public.table.users", "Public.users"},
        {"MAIN", "users", SchemaObjectKind::table, "MAIN.table.users", "MAIN.users"},
        {"", "users", SchemaObjectKind::table, ".table.users", "users"},
        {"sales", "a.b", SchemaObjectKind::table, "sales.table.a.b", "sales.a.b"},
        {std::nullopt, "audit", SchemaObjectKind::trigger, "main.trigger.audit", "audit"},
    };
    for (const auto &c : cases) {
        const SchemaObject object{.schema = c.schema, .name = c.name, .kind = c.kind};
        EXPECT_EQ(object.id(), c.id);
        EXPECT_EQ(object.qualifiedName(), c.qualified);
        const TableSchema table{.schema = c.schema, .name = c.name};
        EXPECT_EQ(table.qualifiedName(), c.qualified);
        EXPECT_EQ(table.id(), c.qualified);
    }
}

TEST(SchemaObject, EqualityComparesEveryField)
{
    const SchemaObject base{.name = "t", .kind = SchemaObjectKind::table};
    EXPECT_EQ(base, (SchemaObject{.name = "t", .kind = SchemaObjectKind::table}));
    EXPECT_NE(base, (SchemaObject{.schema = "main", .name = "t"}));
    EXPECT_NE(base, (SchemaObject{.name = "t", .estimatedRowCount = 0}));
    EXPECT_NE(base, (SchemaObject{.name = "t", .kind = SchemaObjectKind::view}));
    EXPECT_NE(base, (SchemaObject{.name = "t", .sql = ""}));
    EXPECT_NE(base, (SchemaObject{.name = "t", .rowCountIsEstimate = true}));
}

// An estimate keeps its mark through JSON; a count that is not one writes no mark.
TEST(SchemaObject, AnEstimatedCountKeepsItsMarkThroughJSON)
{
    const SchemaObject estimated{.name = "t", .estimatedRowCount = 1200, .rowCountIsEstimate = true};
    const nlohmann::json json = estimated;
    EXPECT_EQ(json.at("rowCountIsEstimate"), true);
    EXPECT_EQ(json.get<SchemaObject>(), estimated);
    const nlohmann::json counted = SchemaObject{.name = "t", .estimatedRowCount = 3};
    EXPECT_FALSE(counted.contains("rowCountIsEstimate"));
}

TEST(TableSchema, PrimaryKeyColumnIsTheFirstKeyColumn)
{
    TableSchema table{.name = "members",
                      .columns = {TableColumnInfo{.name = "id"},
                                  TableColumnInfo{.name = "tenant", .isPrimaryKey = true},
                                  TableColumnInfo{.name = "user", .isPrimaryKey = true}}};
    ASSERT_TRUE(table.primaryKeyColumn());
    EXPECT_EQ(table.primaryKeyColumn()->name, "tenant");
    table.columns[1].isPrimaryKey = false;
    EXPECT_EQ(table.primaryKeyColumn()->name, "user") << "computed from the current fields";
    table.columns[2].isPrimaryKey = false;
    EXPECT_EQ(table.primaryKeyColumn(), std::nullopt);
    table.columns.clear();
    EXPECT_EQ(table.primaryKeyColumn(), std::nullopt);
}

TEST(TableSchema, SameIdDoesNotMeanEqual)
{
    const TableSchema withMain{.schema = "main", .name = "users"};
    const TableSchema without{.name = "users"};
    EXPECT_EQ(withMain.id(), without.id());
    EXPECT_NE(withMain, without);
}

TEST(SchemaRecords, ComputedIdsOfColumnsKeysAndIndexes)
{
    EXPECT_EQ((TableColumnInfo{.name = "email"}).id(), "email");
    EXPECT_EQ((IndexInfo{.name = "idx"}).id(), "idx");
    const ForeignKeyInfo key{.column = "author_id",
                             .referencedTable = "users",
                             .referencedColumn = "id",
                             .onUpdate = "CASCADE",
                             .onDelete = "SET NULL"};
    EXPECT_EQ(key.id(), "author_id->users.id");
    ForeignKeyInfo other = key;
    other.onDelete = "NO ACTION";
    EXPECT_EQ(other.id(), key.id());
    EXPECT_NE(other, key);
}

TEST(SchemaRecords, JSONRoundTripOfAFullTable)
{
    const TableSchema table{
        .schema = "sales",
        .name = "orders",
        .kind = SchemaObjectKind::view,
        .columns = {TableColumnInfo{.name = "id", .dataType = "INTEGER", .isPrimaryKey = true, .isAutoIncrement = true},
                    TableColumnInfo{.name = "note", .dataType = "TEXT", .isNullable = true, .defaultValue = "'x'"}},
        .foreignKeys = {ForeignKeyInfo{"user_id", "users", "id", "NO ACTION", "CASCADE"}},
        .indexes = {IndexInfo{.name = "orders_pk",
                              .columns = {"id", "note"},
                              .isUnique = true,
                              .isPrimary = true,
                              .sql = "CREATE INDEX ..."}},
        .ddl = "CREATE VIEW orders AS SELECT 1",
        .rowCount = 9223372036854775807,
    };
    const nlohmann::json json = table;
    EXPECT_EQ(json.at("kind"), "view");
    EXPECT_EQ(json.at("columns").at(1).at("defaultValue"), "'x'");
    EXPECT_FALSE(json.at("columns").at(0).contains("defaultValue"));
    EXPECT_FALSE(json.contains("qualifiedName"));
    EXPECT_FALSE(json.contains("id"));
    EXPECT_EQ(json.get<TableSchema>(), table);

    const TableSchema bare{.name = "t"};
    const nlohmann::json bareJSON = bare;
    EXPECT_EQ(bareJSON,
              nlohmann::json::parse(R"({"name":"t","kind":"table","columns":[],"foreignKeys":[],"indexes":[]})"));
    EXPECT_EQ(bareJSON.get<TableSchema>(), bare);
}

TEST(SchemaRecords, JSONReadingIsStrictAboutRequiredKeysAndTolerantOfOptionalOnes)
{
    EXPECT_EQ(nlohmann::json::parse(R"({"name":"users","kind":"table","extra":1})").get<SchemaObject>(),
              (SchemaObject{.name = "users", .kind = SchemaObjectKind::table}));
    EXPECT_EQ(nlohmann::json::parse(R"({"schema":null,"name":"u","kind":"index","estimatedRowCount":null,"sql":null})")
                  .get<SchemaObject>(),
              (SchemaObject{.name = "u", .kind = SchemaObjectKind::index}));

    const std::vector<std::pair<const char *, const char *>> failures = {
        {"upper-case kind", R"({"name":"users","kind":"TABLE"})"},
        {"no name", R"({"kind":"table"})"},
        {"no kind", R"({"name":"users"})"},
        {"count too big", R"({"name":"users","kind":"table","estimatedRowCount":9223372036854775808})"},
        {"fractional count", R"({"name":"users","kind":"table","estimatedRowCount":1.5})"},
        {"name not text", R"({"name":1,"kind":"table"})"},
        {"not an object", R"(["users"])"},
    };
    for (const auto &[label, text] : failures) {
        EXPECT_THROW((void)nlohmann::json::parse(text).get<SchemaObject>(), nlohmann::json::exception) << label;
    }

    const nlohmann::json column = TableColumnInfo{.name = "c", .dataType = "INT"};
    for (const char *key : {"name", "dataType", "isNullable", "isPrimaryKey", "isAutoIncrement"}) {
        nlohmann::json missing = column;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<TableColumnInfo>(), nlohmann::json::exception) << key;
    }
    nlohmann::json numericFlag = column;
    numericFlag["isNullable"] = 1;
    EXPECT_THROW((void)numericFlag.get<TableColumnInfo>(), nlohmann::json::exception);

    const nlohmann::json index = IndexInfo{.name = "i", .columns = {"a"}};
    for (const char *key : {"name", "columns", "isUnique", "isPrimary"}) {
        nlohmann::json missing = index;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<IndexInfo>(), nlohmann::json::exception) << key;
    }
    const nlohmann::json key = ForeignKeyInfo{"a", "b", "c", "d", "e"};
    for (const char *name : {"column", "referencedTable", "referencedColumn", "onUpdate", "onDelete"}) {
        nlohmann::json missing = key;
        missing.erase(name);
        EXPECT_THROW((void)missing.get<ForeignKeyInfo>(), nlohmann::json::exception) << name;
    }
    const nlohmann::json table = TableSchema{.name = "t"};
    for (const char *name : {"name", "kind", "columns", "foreignKeys", "indexes"}) {
        nlohmann::json missing = table;
        missing.erase(name);
        EXPECT_THROW((void)missing.get<TableSchema>(), nlohmann::json::exception) << name;
    }
}
