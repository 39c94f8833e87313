// Exports through the save panel, the Mermaid hand-off and the gateway preset.
#include "StudioTestSupport.h"

#include "VornKit/Platform/UserDefaults.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vorndb::test {
namespace {

// Drives the studio's exports, clipboard copies and gateway preset with a scripted platform in
// place of a desktop. A test sets the panel answers first, makes the call, waits for its
// completion, and then checks the written file, the recorded panels, the clipboard and the toast.
// The fixture loads a real table from SQLite, so the expected texts come from an actual query
// result. The recorded panels and clipboard texts add up during a test, which is why later checks
// read the last entry or compare counts.
const char *const ordersScript = R"(
CREATE TABLE "order items"(id INTEGER PRIMARY KEY, name TEXT);
INSERT INTO "order items"(name) VALUES ('tea'), ('=1+1');
)";

// A studio connected to a SQLite file with one table, selected after the connect.
struct Exports : StudioFixture {
    // A constructor cannot hold a fatal assertion, so the outcome of the connect is kept in a
    // field, which the tests assert before they ask for a page.
    Exports()
    {
        // The space in the table name shows up in SQL quoting and in file names, and '=1+1' is
        // text that a spreadsheet would take for a formula.
        makeDatabase(dir / "orders.sqlite", ordersScript);
        connected = addAndConnect(sqliteProfile("Orders", dir / "orders.sqlite"));
    }
    // Copies the table data the browser shows into an object of its own, so an export keeps its
    // rows after a later disconnect. A table must be loaded when this is called.
    std::shared_ptr<const QueryResult> page() const
    {
        return std::make_shared<const QueryResult>(*model->browser().tableDataResult());
    }
    bool connected = false;
};

TEST(DBStudioViewModelExport, WritesEachFormatUnderItsSuggestedName)
{
    Exports studio;
    ASSERT_TRUE(studio.connected);
    auto &model = *studio.model;
    ASSERT_EQ(model.browser().selectedTableName(), "order items");

    struct Case {
        DataExportFormat format;
        std::optional<std::string> tableName; // none = the workbench's export
        // True selects the table again before the export; false disconnects first, and the loop
        // reconnects afterwards.
        bool tableSelected;
        std::string fileName;
        std::string content;
    };
    // The formula-like text gets a leading apostrophe in CSV alone; JSON, Markdown and SQL keep it
    // as stored. CSV quotes the id as well, while JSON and SQL write it as a bare number. "order
    // items" becomes order_items in the file name but keeps its space in the INSERT, and without a
    // table name the INSERT goes to query_result.
    const Case cases[] = {
        {DataExportFormat::csv, std::nullopt, false, "Query_1.csv", // named after the workbench's tab
         "\"id\",\"name\"\n\"1\",\"tea\"\n\"2\",\"'=1+1\""},
        {DataExportFormat::json, "order items", true, "order_items.json",
         "[\n  {\n    \"id\": 1,\n    \"name\": \"tea\"\n  },\n  {\n    \"id\": 2,\n    \"name\": \"=1+1\"\n  }\n]"},
        {DataExportFormat::markdown, std::nullopt, true, "Query_1.md", // not after the sidebar's table
         "| id | name |\n| --- | --- |\n| 1 | tea |\n| 2 | =1+1 |"},
        {DataExportFormat::sqlInserts, std::nullopt, false, "Query_1.sql",
         "INSERT INTO \"query_result\" (\"id\", \"name\") VALUES (1, 'tea');\n"
         "INSERT INTO \"query_result\" (\"id\", \"name\") VALUES (2, '=1+1');"},
        {DataExportFormat::sqlInserts, "order items", true, "order_items.sql",
         "INSERT INTO \"order items\" (\"id\", \"name\") VALUES (1, 'tea');\n"
         "INSERT INTO \"order items\" (\"id\", \"name\") VALUES (2, '=1+1');"},
    };
    // Taken once, while the table is loaded, so that the cases that disconnect export the same
    // rows as the others.
    const auto result = studio.page();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fileName);
        if (c.tableSelected) {
            ASSERT_TRUE(
                runToCompletion([&](auto done) { model.browser().selectTable("order items", std::move(done)); }));
        } else {
            model.connections().disconnectCurrent(); // no table selected, no connection: SQLite quoting
        }
        const auto target = studio.dir / "out" / c.fileName;
        std::filesystem::create_directories(target.parent_path());
        vorn::test::writeFile(target, "old content"); // replaced whole
        studio.platform->saveAnswers = {target};
        ASSERT_TRUE(runToCompletion([&](auto done) { model.exportResult(result, c.format, c.tableName, done); }));

        ASSERT_FALSE(studio.platform->savePanels.empty());
        const auto &panel = studio.platform->savePanels.back();
        EXPECT_EQ(panel.suggestedFileName, c.fileName);
        // extension() includes the dot, as in ".csv", and the panel takes the bare "csv", hence
        // the substr(1).
        EXPECT_EQ(panel.allowedExtensions, std::vector<std::string>{target.extension().string().substr(1)});
        EXPECT_EQ(vorn::test::readFile(target), c.content);
        EXPECT_EQ(model.context().toastMessage(), "Exported " + c.fileName);
        EXPECT_FALSE(model.context().toastIsError());
        // The next case may select the table, which needs a live connection again.
        if (!c.tableSelected) {
            ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Orders", studio.dir / "orders.sqlite")));
        }
    }
    // Each panel after the first opens where the file before it went.
    EXPECT_EQ(studio.platform->savePanels.back().folder, studio.dir / "out");
    // The toast names the file the user chose, rapor.csv, not the suggested Query_1.csv, in the
    // language set at that moment.
    model.context().setLanguage(vorn::VornLanguage::tr);
    studio.platform->saveAnswers = {studio.dir / "out" / "rapor.csv"};
    ASSERT_TRUE(
        runToCompletion([&](auto done) { model.exportResult(result, DataExportFormat::csv, std::nullopt, done); }));
    EXPECT_EQ(model.context().toastMessage(), "rapor.csv dışa aktarıldı");
}

// A value of the page goes to the chosen file byte for byte (a NUL, a byte that is no UTF-8, CR LF), and a
// cancelled panel writes nothing.
TEST(DBStudioViewModelExport, AValueIsSavedByteForByte)
{
    Exports studio;
    ASSERT_TRUE(studio.connected);
    auto &model = *studio.model;
    // The NUL is added as a single char, because a string built from a literal would stop at it.
    // The long tail makes a write that ends early show up in the comparison.
    const std::string stored = std::string("head\r\n") + '\0' + "\xff\xfe şğ" + std::string(100000, 'x');
    const auto target = studio.dir / "value.bin";
    studio.platform->saveAnswers = {target};
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { model.browser().saveValueToFile(std::make_shared<const std::string>(stored), done); }));
    ASSERT_FALSE(studio.platform->savePanels.empty());
    // The suggestion is value.txt although the answer is value.bin; the toast below follows the
    // answer.
    EXPECT_EQ(studio.platform->savePanels.back().suggestedFileName, "value.txt");
    // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of over 100,000 bytes
    // each.
    EXPECT_TRUE(vorn::test::readFile(target) == stored);
    EXPECT_EQ(model.context().toastMessage(), "Saved value.bin");
    EXPECT_FALSE(model.context().toastIsError());

    model.context().setLanguage(vorn::VornLanguage::tr);
    const auto second = studio.dir / "ikinci.txt";
    studio.platform->saveAnswers = {second};
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { model.browser().saveValueToFile(std::make_shared<const std::string>("kısa"), done); }));
    EXPECT_EQ(vorn::test::readFile(second), "kısa");
    EXPECT_EQ(model.context().toastMessage(), "ikinci.txt kaydedildi");

    studio.platform->saveAnswers = {}; // cancelled
    // The panel count has to grow by one, which shows that the user was asked, while the number of
    // files stays the same.
    const auto panels = studio.platform->savePanels.size();
    // A default-made directory_iterator marks the end, so the distance is the number of entries
    // directly in the folder.
    const auto files = std::distance(std::filesystem::directory_iterator(studio.dir.path()), {});
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { model.browser().saveValueToFile(std::make_shared<const std::string>("never"), done); }));
    EXPECT_EQ(studio.platform->savePanels.size(), panels + 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(studio.dir.path()), {}), files);
}

TEST(DBStudioViewModelExport, SuggestedNamesAreOneFileNameComponent)
{
    // Separators, blanks and control characters each turn into one underscore, and leading dots
    // go. "../../etc/cron.d/x" gives ".._.._etc_cron.d_x" and, without its leading dots,
    // "_.._etc_cron.d_x". A stem with nothing left, such as "...", falls back to vorndb-export.
    const std::pair<std::string, std::string> cases[] = {
        {"users", "users.csv"},
        {"public.order items", "public.order_items.csv"},
        {"../../etc/cron.d/x", "_.._etc_cron.d_x.csv"},
        {"a\\b", "a_b.csv"},
        {".hidden", "hidden.csv"},
        {"line\nbreak\ttab\x7f", "line_break_tab_.csv"},
        {"...", "vorndb-export.csv"},
        {"", "vorndb-export.csv"},
        {"tablo ğüş", "tablo_ğüş.csv"},
    };
    for (const auto &[stem, name] : cases) {
        EXPECT_EQ(DBStudioViewModel::suggestedExportFileName(stem, DataExportFormat::csv), name) << stem;
    }
}

TEST(DBStudioViewModelExport, AFolderThatCannotBeWrittenGivesTheSystemErrorAndWritesNothing)
{
    Exports studio;
    ASSERT_TRUE(studio.connected);
    // Permission bits do not bind the superuser; sysfs refuses new files to everyone.
    const bool superuser = ::geteuid() == 0;
    const std::filesystem::path folder = superuser ? std::filesystem::path("/sys") : studio.dir / "locked";
    if (!superuser) {
        std::filesystem::create_directory(folder);
        ::chmod(folder.c_str(), 0555);
    }
    const auto before = std::distance(std::filesystem::directory_iterator(folder), {});
    studio.platform->saveAnswers = {folder / "export.csv"};
    // True here means only that the completion ran. The failed write is reported through the
    // toast, so a caller waiting for the export is not left hanging.
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { studio.model->exportResult(studio.page(), DataExportFormat::csv, std::nullopt, done); }));
    EXPECT_TRUE(studio.model->context().toastIsError());
    // This is the system's own text for EACCES, so the toast has to carry the cause and not just
    // say that the export failed.
    EXPECT_NE(studio.model->context().toastMessage().value_or("").find("Permission denied"), std::string::npos)
        << studio.model->context().toastMessage().value_or("");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), before);
    // Gives the write bit back, since a folder without it refuses the removal of entries inside
    // it.
    if (!superuser) {
        ::chmod(folder.c_str(), 0755);
    }
}

TEST(DBStudioViewModelExport, CancelOrNoDesktopIsSilent)
{
    Exports studio;
    ASSERT_TRUE(studio.connected);
    auto &model = *studio.model;
    // A marker: both silent paths must leave it in place, which also rules out a toast that was
    // cleared.
    model.context().showToast("before", false);
    // No answer scripted: cancel.
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { model.exportResult(studio.page(), DataExportFormat::json, std::nullopt, done); }));
    // One panel did open, so the silence comes from the cancel and not from an export that never
    // asked.
    EXPECT_EQ(studio.platform->savePanels.size(), 1U);
    EXPECT_EQ(model.context().toastMessage(), "before");

    // Without a platform there is neither a panel nor a clipboard, yet the completion still has to
    // run. The fixture keeps its own hold on the scripted platform, so its clipboard can be read
    // below.
    model.context().setPlatform(nullptr);
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { model.exportResult(studio.page(), DataExportFormat::json, std::nullopt, done); }));
    model.copyERMermaidForVornCanvas();
    EXPECT_EQ(model.context().toastMessage(), "before");
    EXPECT_TRUE(studio.platform->clipboard.empty());
}

TEST(DBStudioViewModelMermaid, CopiesTheDiagramTextAndConfirms)
{
    StudioFixture studio;
    auto &model = *studio.model;
    model.copyERMermaidForVornCanvas(); // nothing loaded
    // With no schema the text is the bare header, without the line break that the loaded diagram
    // has after it.
    ASSERT_EQ(studio.platform->clipboard, std::vector<std::string>{"erDiagram"});
    EXPECT_EQ(model.context().toastMessage(), "Mermaid ER diagram copied for VornCanvas");
    EXPECT_FALSE(model.context().toastIsError());

    makeDatabase(studio.dir / "shop.sqlite", "CREATE TABLE teams(id INTEGER PRIMARY KEY, name TEXT);"
                                             "CREATE TABLE users(id INTEGER PRIMARY KEY, team_id INTEGER "
                                             "REFERENCES teams(id));");
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Shop", studio.dir / "shop.sqlite")));
    model.context().setLanguage(vorn::VornLanguage::tr);
    model.copyERMermaidForVornCanvas();
    // One entry from the empty copy above and one from this copy.
    ASSERT_EQ(studio.platform->clipboard.size(), 2U);
    const std::string &text = studio.platform->clipboard.back();
    // The clipboard gets the very text the browser's graph holds, so the copy and the graph cannot
    // drift apart.
    EXPECT_EQ(text, model.browser().erGraph().mermaidSource);
    EXPECT_TRUE(text.starts_with("erDiagram\n")) << text;
    EXPECT_NE(text.find("teams"), std::string::npos) << text;
    EXPECT_NE(text.find("users"), std::string::npos) << text;
    EXPECT_EQ(model.context().toastMessage(), "Mermaid ER diyagramı VornCanvas için kopyalandı");
}

TEST(DBStudioViewModelAIPreset, PointsTheSettingsAtTheLocalGatewayAndSavesThem)
{
    StudioFixture studio;
    auto &model = *studio.model;
    auto settings = model.context().settings();
    // Each of the three fields starts with a value other than the preset's, so a field the preset
    // left alone would fail its check.
    settings.aiProvider = vorn::VornAIProvider::openAI;
    settings.aiEndpoint = "https://example.invalid/v1/chat/completions";
    settings.aiModel = "other";
    model.context().setSettings(settings);

    model.connectVornMindPreset();
    EXPECT_EQ(model.context().settings().aiProvider, vorn::VornAIProvider::ollamaLocal);
    EXPECT_EQ(model.context().settings().aiEndpoint, "http://127.0.0.1:11439/v1/chat/completions");
    EXPECT_EQ(model.context().settings().aiModel, "qwen2.5-coder:7b");
    // Settings are stored in the background, so the stored copy is compared only after the pending
    // saves are done.
    ASSERT_TRUE(waitForSaves(model));
    EXPECT_EQ(studio.store->loadSettings(), model.context().settings());
    EXPECT_EQ(model.context().toastMessage(), "Configured VornMind Local AI gateway");
}

// The folders the panels last went to outlive a restart: an export's save panel and the open panel start
// there, not in the folder the program happened to start in; a folder since removed gives the home folder.
TEST(DBStudioViewModelExport, ThePanelsStartInTheLastFoldersAfterARestart)
{
    const std::filesystem::path home = QDir::homePath().toStdString();
    // Gives the start folders of the save panel and the open panel as a pair. The open panel's
    // folder is known only once a panel was shown, so one is opened with a cancel as its answer,
    // and no file is loaded.
    const auto folders = [](StudioFixture &studio) {
        studio.platform->openAnswers = {std::nullopt};
        EXPECT_TRUE(runToCompletion(
            [&](auto done) { studio.model->discovery().presentOpenSQLitePanel(std::move(done)); })); // cancelled
        return std::pair{studio.model->context().exportFolder(), studio.platform->openPanels.back().folder};
    };
    // ASSERT_TRUE leaves the function it stands in, here the lambda, so a failed export is
    // recorded but the test goes on.
    const auto exportTo = [](Exports &studio, const std::filesystem::path &target) {
        std::filesystem::create_directories(target.parent_path());
        studio.platform->saveAnswers = {target};
        ASSERT_TRUE(runToCompletion(
            [&](auto done) { studio.model->exportResult(studio.page(), DataExportFormat::csv, std::nullopt, done); }));
    };
    Exports first;
    ASSERT_TRUE(first.connected);
    EXPECT_EQ(folders(first), std::pair(home, home));
    exportTo(first, first.dir / "reports" / "orders.csv");
    vorn::test::writeFile(first.dir / "scripts" / "q.sql", "SELECT 1;");
    // Export and open folders are kept apart: this moves the open panel to scripts while exports
    // stay at reports.
    first.platform->openAnswers = {first.dir / "scripts" / "q.sql"};
    ASSERT_TRUE(runToCompletion([&](auto done) { first.model->discovery().presentOpenSQLitePanel(std::move(done)); }));

    // The values have to be on disk before the shared object is dropped, or the second studio
    // would not find the two folders. The first studio stays alive meanwhile, as those folders lie
    // in its directory.
    vorn::UserDefaults::standard().flush();
    vorn::UserDefaults::resetStandard(); // read back from the file, as a new start does
    Exports second;
    ASSERT_TRUE(second.connected);
    EXPECT_EQ(folders(second), std::pair(first.dir / "reports", first.dir / "scripts"));
    exportTo(second, second.dir / "elsewhere" / "orders.csv");
    // The panel still opened in the folder carried over from the first studio; the finished export
    // is what moves it to elsewhere.
    EXPECT_EQ(second.platform->savePanels.back().folder, first.dir / "reports");
    EXPECT_EQ(second.model->context().exportFolder(), second.dir / "elsewhere");

    // Removes the export folder of the second studio and the open folder of the first, so each of
    // the two values has to fall back to home by itself.
    std::filesystem::remove_all(second.dir / "elsewhere");
    std::filesystem::remove_all(first.dir / "scripts");
    EXPECT_EQ(folders(second), std::pair(home, home));
}

} // namespace
} // namespace vorndb::test
