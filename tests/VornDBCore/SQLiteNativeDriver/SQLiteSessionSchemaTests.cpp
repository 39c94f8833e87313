/*
 * Builds one small database per test and compares what SQLiteSession reports about its tables,
 * views, indexes and triggers with exact expected values. The fixture opens a writable session on
 * a file in its own temporary directory, then runs the shared script and adds a trigger, so a test
 * body starts with the same objects. Listing gives names, kinds and SQL text; describing one table
 * adds columns, keys, indexes and a row count. Changing the script shifts the expected lists and
 * positions in several tests at once.
 */
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace vorndb {
namespace {

// AUTOINCREMENT makes SQLite create its internal table sqlite_sequence, and UNIQUE and the
// two-column key make it create automatic indexes. The listing must leave these out, while a table
// description must show the indexes.
constexpr const char *schemaScript = R"sql(
CREATE TABLE authors (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL DEFAULT 'anon',
    email TEXT UNIQUE,
    note
);
CREATE TABLE books (
    id INTEGER PRIMARY KEY,
    author_id INTEGER REFERENCES authors(id) ON DELETE CASCADE,
    editor_id REFERENCES authors,
    title TEXT
);
CREATE TABLE tags (book INTEGER, tag TEXT, PRIMARY KEY (book, tag));
CREATE INDEX books_title ON books (title, lower(title));
CREATE VIEW author_names AS SELECT name FROM authors;
CREATE TABLE sqlitex (x);
CREATE TABLE "Weird ""Name""" (x);
INSERT INTO authors (name, email) VALUES ('Ada', 'ada@example.org'), ('Bo', NULL);
INSERT INTO books (author_id, title) VALUES (1, 'One');
)sql";

class SQLiteSessionSchemaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.executeMultiStatement(schemaScript);
        // A trigger body holds ";" of its own, which the splitter cannot know about.
        session.execute("CREATE TRIGGER authors_touch AFTER UPDATE ON authors BEGIN SELECT 1; END;");
    }

    // The session's initializer reads dir, so dir must be declared first. Destruction runs in
    // reverse, which ends the session before its directory object.
    vorn::test::TempDir dir;
    SQLiteSession session{(dir / "schema.sqlite").string(), false};
};

TEST_F(SQLiteSessionSchemaTest, ListsObjectsByKindThenNameWithoutCountingRows)
{
    // Within a kind the order ignores letter case: by bytes "Weird" (W is 0x57) would come before
    // "authors" (a is 0x61), yet it is last.
    std::vector<std::string> ids;
    for (const SchemaObject &object : session.listSchemaObjects()) {
        ids.push_back(object.id());
        EXPECT_EQ(object.schema, "main");
    }
    // sqlite_sequence and sqlitex match the pattern sqlite_% (its "_" is any character).
    EXPECT_EQ(ids, (std::vector<std::string>{"main.table.authors", "main.table.books", "main.table.tags",
                                             "main.table.Weird \"Name\"", "main.view.author_names",
                                             "main.index.books_title", "main.trigger.authors_touch"}));

    // Counting every table would read every row of a large file; a description counts its own table.
    const auto objects = session.listSchemaObjects();
    EXPECT_TRUE(std::none_of(objects.begin(), objects.end(),
                             [](const SchemaObject &object) { return object.estimatedRowCount.has_value(); }));
    // Four tables fill positions 0 to 3, so the view is at 4 and the index at 5. The stored SQL
    // has no closing semicolon.
    EXPECT_EQ(objects[4].sql, "CREATE VIEW author_names AS SELECT name FROM authors");
    EXPECT_EQ(objects[5].sql, "CREATE INDEX books_title ON books (title, lower(title))");
}

TEST_F(SQLiteSessionSchemaTest, DescribesColumnsKeysAndIndexes)
{
    const TableSchema authors = session.describeTable("authors");
    EXPECT_EQ(authors.schema, "main");
    EXPECT_EQ(authors.kind, SchemaObjectKind::table);
    EXPECT_EQ(authors.rowCount, 2);
    ASSERT_TRUE(authors.ddl.has_value());
    EXPECT_EQ(authors.ddl->rfind("CREATE TABLE authors (", 0), 0U);
    // The first flag means nullable: id has no NOT NULL of its own, so it is true even for the
    // key. A default stays SQL text with its quotes, and a column without a declared type reads as
    // ANY.
    EXPECT_EQ(authors.columns, (std::vector<TableColumnInfo>{{"id", "INTEGER", true, std::nullopt, true, true},
                                                             {"name", "TEXT", false, "'anon'", false, false},
                                                             {"email", "TEXT", true, std::nullopt, false, false},
                                                             {"note", "ANY", true, std::nullopt, false, false}}));
    // An INTEGER PRIMARY KEY is the rowid itself and needs no index, so only the one behind UNIQUE
    // remains. That one has no CREATE text.
    ASSERT_EQ(authors.indexes.size(), 1U);
    EXPECT_EQ(authors.indexes[0], (IndexInfo{"sqlite_autoindex_authors_1", {"email"}, true, false, std::nullopt}));

    const TableSchema books = session.describeTable("books");
    EXPECT_FALSE(books.columns[0].isAutoIncrement); // a key without the keyword
    // SQLite lists the last declared foreign key first. The editor_id reference names no column,
    // so the expected target is filled in from the primary key of authors.
    EXPECT_EQ(books.foreignKeys, (std::vector<ForeignKeyInfo>{{"editor_id", "authors", "id", "NO ACTION", "NO ACTION"},
                                                              {"author_id", "authors", "id", "NO ACTION", "CASCADE"}}));
    ASSERT_EQ(books.indexes.size(), 1U);
    // The expression part of the index has no column name and is left out.
    EXPECT_EQ(
        books.indexes[0],
        (IndexInfo{"books_title", {"title"}, false, false, "CREATE INDEX books_title ON books (title, lower(title))"}));

    // Both parts of a composite key are marked, not just the first one, and the index keeps their
    // declared order.
    const TableSchema tags = session.describeTable("tags");
    EXPECT_TRUE(tags.columns[0].isPrimaryKey);
    EXPECT_TRUE(tags.columns[1].isPrimaryKey);
    EXPECT_EQ(tags.indexes.at(0).columns, (std::vector<std::string>{"book", "tag"}));
    EXPECT_TRUE(tags.indexes.at(0).isPrimary);
}

TEST_F(SQLiteSessionSchemaTest, DescribesViewsOddNamesAndMissingTables)
{
    const TableSchema view = session.describeTable("author_names");
    EXPECT_EQ(view.kind, SchemaObjectKind::view);
    ASSERT_EQ(view.columns.size(), 1U);
    EXPECT_EQ(view.columns[0].name, "name");

    const TableSchema weird = session.describeTable("Weird \"Name\"");
    EXPECT_EQ(weird.columns.size(), 1U);
    EXPECT_EQ(weird.rowCount, 0);

    // The pragmas ignore letter case, the catalogue lookup does not.
    const TableSchema upper = session.describeTable("AUTHORS");
    // Without the catalogue's CREATE text there is no AUTOINCREMENT keyword to find, so id loses
    // the flag it has under the exact name.
    EXPECT_EQ(upper.columns.size(), 4U);
    EXPECT_FALSE(upper.ddl.has_value());
    EXPECT_FALSE(upper.columns[0].isAutoIncrement);

    // An unknown name throws nothing: the result carries the requested name, the kind table and
    // otherwise empty fields.
    const TableSchema missing = session.describeTable("nothing here");
    EXPECT_EQ(missing, (TableSchema{"main", "nothing here", SchemaObjectKind::table, {}, {}, {}, {}, {}}));

    // A quote in a name stays inside the identifier.
    const TableSchema injected = session.describeTable("authors\"); DROP TABLE books; --");
    EXPECT_TRUE(injected.columns.empty());
    EXPECT_EQ(session.describeTable("books").columns.size(), 4U);
}

// A table named "main.books" is a table of its own, not the schema main's books.
TEST_F(SQLiteSessionSchemaTest, ADottedNameIsOneName)
{
    session.executeMultiStatement(
        R"(CREATE TABLE "main.books" (dotted INTEGER); INSERT INTO "main.books" VALUES (7);)");
    const TableSchema dotted = session.describeTable("main.books");
    ASSERT_EQ(dotted.columns.size(), 1U);
    EXPECT_EQ(dotted.columns[0].name, "dotted");
    // Paging must quote the name in the same way: splitting it at the dot would read books, whose
    // row holds no 7.
    const QueryResult page = session.fetchTablePage("main.books", 10, 0, std::nullopt, true, std::nullopt);
    ASSERT_EQ(page.rows.size(), 1U);
    EXPECT_EQ(page.rows[0].values.at(0).displayString(), "7");
}

TEST_F(SQLiteSessionSchemaTest, DescribesAllTablesInListingOrder)
{
    std::vector<std::string> names;
    for (const TableSchema &table : session.describeAllTables()) {
        names.push_back(table.name);
    }
    // The view is absent, although describeTable accepts one.
    EXPECT_EQ(names, (std::vector<std::string>{"authors", "books", "tags", "Weird \"Name\""}));
}

} // namespace
} // namespace vorndb
