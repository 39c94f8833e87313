// A refusal of a read-only profile leaves a true screen: the editor's badge says what the gate will say,
// the refusal names the statement it refused, and a refused filter is marked while the rows shown are said
// to be unfiltered. Against a real SQLite file opened read-only.
#include "StudioTestSupport.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

struct ReadOnlyItems : StudioFixture {
    ReadOnlyItems()
    {
        file = dir.path() / "items.sqlite";
        makeDatabase(file, "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT);"
                           "INSERT INTO items(name) VALUES ('a'), ('b'), ('c');");
        connected = addAndConnect(sqliteProfile("Items", file, EnvironmentTag::local, true));
    }
    void type(const std::string &sql) { model->workbench().setQueryTabSQL(model->workbench().activeQueryTabID(), sql); }
    bool run(const std::string &sql)
    {
        type(sql);
        return runToCompletion([&](auto done) { model->workbench().requestRunActiveSQL(std::move(done)); });
    }
    std::optional<std::string> badgeRefusal() const
    {
        return model->workbench().liveReadOnlyRefusal(model->workbench().activeQueryTabID());
    }
    std::int64_t count()
    {
        SQLiteSession session(file.string(), true);
        return *session.execute("select count(*) from items").rows.at(0).values.at(0).integerValue();
    }
    bool loadPage(const std::string &filter)
    {
        model->browser().setTableWhereFilter(filter);
        return runToCompletion([&](auto done) { model->browser().loadCurrentTablePage(std::move(done)); });
    }

    std::filesystem::path file;
    bool connected = false;
};

TEST(ReadOnlyRefusal, TheBadgeSaysWhatTheGateWillSayAndTheRefusalNamesTheStatement)
{
    ReadOnlyItems studio;
    ASSERT_TRUE(studio.connected);
    auto &model = *studio.model;
    struct Case {
        std::string sql;
        std::string named; // the refused statement as the message shows it
    };
    const std::vector<Case> cases = {
        {"DELETE FROM items", "DELETE FROM items"},
        {"insert into items(name) values ('x')", "insert into items(name) values ('x')"},
        {"select 1;\n  delete   from items\n\twhere id = 1;", "delete from items where id = 1"},
        {"SELECT 1; PRAGMA journal_mode = DELETE", "PRAGMA journal_mode = DELETE"},
        {"select * from items; " + std::string(300, ' ') + "update items set name = '" + std::string(200, 'x') + "'",
         "update items set name = '" + std::string(160 - 25, 'x') + "…"},
    };
    const std::string readOnly = DatabaseDriverError::readOnlyConnection().errorDescription(vorn::VornLanguage::en);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        studio.type(c.sql);
        const auto badge = studio.badgeRefusal();
        ASSERT_TRUE(badge.has_value());
        EXPECT_EQ(*badge, readOnly + " Refused as not known to change nothing: " + c.named);
        ASSERT_TRUE(studio.run(c.sql));
        EXPECT_EQ(model.context().toastMessage(), badge);
        EXPECT_TRUE(model.context().toastIsError());
        EXPECT_FALSE(model.guard().held().has_value());
    }
    EXPECT_TRUE(model.workbench().history().empty());
    EXPECT_EQ(studio.count(), 3);

    // What the gate lets through has no refusal, and runs.
    studio.type("SELECT name FROM items WHERE id > 1");
    EXPECT_FALSE(studio.badgeRefusal().has_value());
    ASSERT_TRUE(studio.run("SELECT name FROM items WHERE id > 1"));
    ASSERT_NE(model.workbench().activeQueryTab()->result, nullptr);
    EXPECT_EQ(model.workbench().activeQueryTab()->result->rows.size(), 2U);

    model.context().setLanguage(vorn::VornLanguage::tr);
    studio.type("DELETE FROM items");
    EXPECT_EQ(studio.badgeRefusal(), "Bu bağlantı Salt Okunur (Read-Only) modda. Hiçbir şeyi değiştirmediği "
                                     "bilinmediği için reddedildi: DELETE FROM items");
}

TEST(ReadOnlyRefusal, ARefusedFilterIsMarkedAndTheRowsAreSaidToBeUnfiltered)
{
    ReadOnlyItems studio;
    ASSERT_TRUE(studio.connected);
    auto &model = *studio.model;
    auto &browser = model.browser();
    ASSERT_TRUE(runToCompletion([&](auto done) { browser.selectTable("items", std::move(done)); }));
    ASSERT_TRUE(browser.tableDataResult().has_value());

    const std::string hostile = "load_extension('evil') IS NULL";
    ASSERT_TRUE(studio.loadPage(hostile));
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_EQ(browser.tableWhereFilter(), hostile);
    EXPECT_EQ(browser.refusedFilter(), hostile);
    ASSERT_TRUE(browser.filterRefusalMessage().has_value());
    EXPECT_EQ(*browser.filterRefusalMessage(), "Filter refused: " + hostile + ". " + *model.context().toastMessage() +
                                                   " The rows below are unfiltered.");
    EXPECT_EQ(browser.tableDataResult()->rows.size(), 3U); // every row, as the message says

    // A filter that reads clears the mark; refused again, the rows are those of that earlier filter.
    ASSERT_TRUE(studio.loadPage("id > 1"));
    EXPECT_FALSE(browser.refusedFilter().has_value());
    EXPECT_EQ(browser.tableDataResult()->rows.size(), 2U);
    model.context().setLanguage(vorn::VornLanguage::tr);
    ASSERT_TRUE(studio.loadPage(hostile));
    ASSERT_TRUE(browser.filterRefusalMessage().has_value());
    EXPECT_TRUE(browser.filterRefusalMessage()->starts_with("Filtre reddedildi: " + hostile + ". "))
        << *browser.filterRefusalMessage();
    EXPECT_TRUE(browser.filterRefusalMessage()->ends_with(" Aşağıdaki satırlar önceki filtreye göre: id > 1."))
        << *browser.filterRefusalMessage();

    // Editing the field takes the mark away: it no longer holds the refused filter.
    browser.setTableWhereFilter("id > 2");
    EXPECT_FALSE(browser.refusedFilter().has_value());
    EXPECT_FALSE(browser.filterRefusalMessage().has_value());
}

} // namespace
} // namespace vorndb::test
