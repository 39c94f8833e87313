/*
 * Checks the diagram that ERDiagramGenerator::generate builds from table schemas: nodes placed on
 * a grid, edges taken from foreign keys, and Mermaid source text. Small helpers build the schemas,
 * and each test makes its own input, so the tests share no state. Node order ties the parts
 * together, since it decides grid position, the order of entity blocks and which table gets a bare
 * identifier when names collide. Expected sizes and texts are exact, so a change to spacing or
 * wording shows up here.
 */
#include "VornDBCore/ERDiagram/ERDiagramGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorndb {
namespace {

TableColumnInfo column(const std::string &name, const std::string &type = "INTEGER", bool primaryKey = false)
{
    // The braces fill the struct by position, so a field added or moved in TableColumnInfo changes
    // what these values mean.
    return {name, type, true, std::nullopt, primaryKey, false};
}

// The schema stays at its default here; a test that needs one assigns it afterwards.
TableSchema table(const std::string &name, std::vector<TableColumnInfo> columns = {},
                  std::vector<ForeignKeyInfo> keys = {}, SchemaObjectKind kind = SchemaObjectKind::table)
{
    TableSchema t;
    t.name = name;
    t.kind = kind;
    t.columns = std::move(columns);
    t.foreignKeys = std::move(keys);
    return t;
}

ForeignKeyInfo key(const std::string &column, const std::string &target, const std::string &targetColumn = "id")
{
    // The two rules differ on purpose of the checks below: edges must report CASCADE, the last
    // value, as onDelete.
    return {column, target, targetColumn, "NO ACTION", "CASCADE"};
}

std::vector<std::string> names(const ERDiagramGraph &graph)
{
    std::vector<std::string> out;
    for (const ERNode &node : graph.nodes) {
        out.push_back(node.tableName);
    }
    return out;
}

TEST(ERDiagramGeneratorTest, EmptyOrOnlyViews)
{
    // Views are left out of the diagram, so a list with one view must match an empty list: the
    // bare header without a newline, and a canvas of 640 by 400.
    for (const auto &input :
         {std::vector<TableSchema>{}, std::vector<TableSchema>{table("v", {}, {}, SchemaObjectKind::view)}}) {
        const ERDiagramGraph graph = ERDiagramGenerator::generate(input);
        EXPECT_TRUE(graph.nodes.empty());
        EXPECT_TRUE(graph.edges.empty());
        EXPECT_EQ(graph.mermaidSource, "erDiagram");
        EXPECT_EQ(graph.canvasWidth, 640);
        EXPECT_EQ(graph.canvasHeight, 400);
    }
}

TEST(ERDiagramGeneratorTest, GridLayout)
{
    const ERDiagramGraph one = ERDiagramGenerator::generate({table("t", {column("a"), column("b"), column("c")})});
    ASSERT_EQ(one.nodes.size(), 1U);
    // The node's own columns are put into the expected value, so this compares just the name,
    // position and size. The canvas then shows its minimum, as 48 + 230 + 48 = 326 is below 680
    // and 44 + 119 + 44 = 207 is below 420.
    EXPECT_EQ(one.nodes[0], (ERNode{"t", one.nodes[0].columns, 48, 44, 230, 119}));
    EXPECT_EQ(one.canvasWidth, 680);
    EXPECT_EQ(one.canvasHeight, 420);

    // The heights in this test fit 56 plus 21 per row: three columns give 119, a table without
    // columns still takes one row (77), and thirty columns stop at twelve rows (308).
    std::vector<TableColumnInfo> thirty;
    for (int i = 0; i < 30; ++i) {
        thirty.push_back(column("c" + std::to_string(i)));
    }
    const ERDiagramGraph four = ERDiagramGenerator::generate({table("a", thirty), table("b"), table("c"), table("d")});
    // Four tables fill two grid columns, 316 apart. Each grid column stacks on its own: c starts
    // below the tall a at 406, while d starts below the short b at 175. Tables alternate between
    // the columns even though the second has more room.
    const std::vector<std::pair<double, double>> corners = {
        {48, 44}, {364, 44}, {48, 44 + 308 + 54}, {364, 44 + 77 + 54}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(four.nodes[i].x, corners[i].first) << i;
        EXPECT_EQ(four.nodes[i].y, corners[i].second) << i;
    }
    EXPECT_EQ(four.nodes[0].height, 308);
    EXPECT_EQ(four.canvasWidth, 680); // 642 is below the minimum
    // The taller grid column sets the height: 527, which is above the minimum of 420.
    EXPECT_EQ(four.canvasHeight, 44 + 308 + 54 + 77 + 44);

    std::vector<TableSchema> ten;
    for (char c = 'a'; c < 'k'; ++c) {
        ten.push_back(table(std::string(1, c)));
    }
    // Ten tables use three grid columns, so the third node sits at 48 + 2 * 316 = 680 and the
    // fourth wraps back to 48.
    const ERDiagramGraph tenGraph = ERDiagramGenerator::generate(ten);
    EXPECT_EQ(tenGraph.nodes[2].x, 680);
    EXPECT_EQ(tenGraph.nodes[3].x, 48);
}

TEST(ERDiagramGeneratorTest, OrderAndEdges)
{
    // The repeated users key counts twice towards the node order but gives one edge. If it counted
    // once, users would tie with orders and the names would decide. The targets accounts and
    // ghosts are not in the input, so they get edges but no nodes.
    const ERDiagramGraph graph = ERDiagramGenerator::generate({
        table("alpha"),
        table("Zeta"),
        table("orders", {column("id", "INTEGER", true), column("user_id"), column("parent_id")},
              {key("user_id", "users"), key("user_id", "users"), key("user_id", "accounts"), key("parent_id", "orders"),
               key("ghost_id", "ghosts")}),
        table("users", {column("id", "INTEGER", true)}),
    });
    // users twice, orders, accounts, ghosts once each; then Zeta before alpha (code point order).
    EXPECT_EQ(names(graph), (std::vector<std::string>{"users", "orders", "Zeta", "alpha"}));
    std::vector<std::string> ids;
    for (const EREdge &edge : graph.edges) {
        ids.push_back(edge.id());
        EXPECT_EQ(edge.cardinality, "}o--||");
        EXPECT_EQ(edge.onDelete, "CASCADE");
    }
    // The id holds both ends, which keeps the two edges leaving user_id apart.
    EXPECT_EQ(ids, (std::vector<std::string>{"orders.user_id->users.id", "orders.user_id->accounts.id",
                                             "orders.parent_id->orders.id", "orders.ghost_id->ghosts.id"}));
    // Relations are written with the referenced table first, so the marker is the mirror image of
    // the edge's cardinality. The key on ghost_id names a column that orders does not list: its
    // relation appears, but no column line is made up for it.
    EXPECT_EQ(graph.mermaidSource, "erDiagram\n"
                                   "    users {\n"
                                   "        INTEGER id PK\n"
                                   "    }\n"
                                   "    orders {\n"
                                   "        INTEGER id PK\n"
                                   "        INTEGER user_id FK\n"
                                   "        INTEGER parent_id FK\n"
                                   "    }\n"
                                   "    Zeta {\n"
                                   "    }\n"
                                   "    alpha {\n"
                                   "    }\n"
                                   "    users ||--o{ orders : \"user_id\"\n"
                                   "    accounts ||--o{ orders : \"user_id\"\n"
                                   "    orders ||--o{ orders : \"parent_id\"\n"
                                   "    ghosts ||--o{ orders : \"ghost_id\"");
}

TEST(ERDiagramGeneratorTest, SanitizesNamesAndTypes)
{
    const ERDiagramGraph graph = ERDiagramGenerator::generate({table(
        "çalışan-kayıt",
        {column("order id", "VARCHAR(255)"), column("amount", "numeric(10, 2)"),
         column("kind", "character varying(20)"), column("", ""), column("!?", "   "), column("ref", "int", true)},
        {key("ref", "other")})});
    // Letters outside ASCII survive, while spaces and symbols become underscores. Types lose their
    // parenthesised part and are upper-cased. The fallbacks "entity" and "TEXT" apply to empty
    // strings alone: a type of three spaces turns into three underscores.
    EXPECT_EQ(graph.mermaidSource, "erDiagram\n"
                                   "    çalışan_kayıt {\n"
                                   "        VARCHAR order_id\n"
                                   "        NUMERIC amount\n"
                                   "        CHARACTER_VARYING kind\n"
                                   "        TEXT entity\n"
                                   "        ___ __\n"
                                   "        INT ref PK,FK\n"
                                   "    }\n"
                                   "    other ||--o{ çalışan_kayıt : \"ref\"");
}

TEST(ERDiagramGeneratorTest, LabelsAlwaysParseAndSameNamedTablesStayApart)
{
    TableSchema a = table("users", {column("id")}, {{"we\"ird\ncol", "t", "id", "", ""}});
    a.schema = "public";
    TableSchema b = table("users", {column("id")});
    b.schema = "audit";
    // The same schema and name as the first table, so it must add no third node.
    TableSchema again = a;
    const ERDiagramGraph graph = ERDiagramGenerator::generate({a, b, again});
    // The default schema is left out of qualified names.
    EXPECT_EQ(names(graph), (std::vector<std::string>{"users", "audit.users"}));
    EXPECT_NE(graph.mermaidSource.find("    users {"), std::string::npos);
    EXPECT_NE(graph.mermaidSource.find("    audit_users {"), std::string::npos);
    EXPECT_NE(graph.mermaidSource.find("    t ||--o{ users : \"we#quot;ird col\""), std::string::npos);
    // Escaping touches the Mermaid label, where the quote becomes #quot; and the newline a space.
    // The edge keeps the raw column name.
    EXPECT_EQ(graph.edges.at(0).fromColumn, "we\"ird\ncol");
}

TEST(ERDiagramGeneratorTest, TablesNamedApartBySymbolsStayDistinctEntities)
{
    // Three names collapse to order_items. The one payments refers to leads, and the unreferenced
    // ones follow by code point: a space (0x20) sorts before a hyphen (0x2D), so "order items"
    // takes suffix 2 and "order-items" 3, although the input lists them the other way round.
    // Colliding tables carry their real name as a label; payments needs none.
    const ERDiagramGraph graph = ERDiagramGenerator::generate(
        {table("order-items", {column("order_id")}, {key("order_id", "orders")}),
         table("order items", {column("product_id")}, {key("product_id", "products")}),
         table("order_items", {column("id", "INTEGER", true)}),
         table("payments", {column("item_id")}, {key("item_id", "order_items")})});
    // The referenced table comes first and keeps the bare identifier; the others take the next free suffix.
    EXPECT_EQ(graph.mermaidSource, "erDiagram\n"
                                   "    order_items[\"order_items\"] {\n"
                                   "        INTEGER id PK\n"
                                   "    }\n"
                                   "    order_items_2[\"order items\"] {\n"
                                   "        INTEGER product_id FK\n"
                                   "    }\n"
                                   "    order_items_3[\"order-items\"] {\n"
                                   "        INTEGER order_id FK\n"
                                   "    }\n"
                                   "    payments {\n"
                                   "        INTEGER item_id FK\n"
                                   "    }\n"
                                   "    products ||--o{ order_items_2 : \"product_id\"\n"
                                   "    orders ||--o{ order_items_3 : \"order_id\"\n"
                                   "    order_items ||--o{ payments : \"item_id\"");
    // The referenced orders and products are not among the given tables and add no nodes.
    EXPECT_EQ(graph.nodes.size(), 4U);
}

} // namespace
} // namespace vorndb
