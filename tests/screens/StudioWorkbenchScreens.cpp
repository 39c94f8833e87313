// The SQL workbench and the row inspector in the studio's own window, over a real view model and a fixture
// database whose statements report a fixed time.
#include "StudioWindowScreen.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/QueryResultGrid.h"
#include "VornDB/Views/SQLQueryWorkbenchView.h"
#include "VornDBCore/SessionFactory/DatabaseSessionFactory.h"
#include "VornDBCore/Store/ConnectionStore.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <optional>

namespace {

using namespace vorndb;
using vorn::VornLanguage;

constexpr double fixedMilliseconds = 3.4;

// The fixture file's real session, with every statement's time fixed so two pictures match.
class FixedTimeSession final : public DatabaseSession {
public:
    explicit FixedTimeSession(std::shared_ptr<DatabaseSession> inner) : inner_(std::move(inner)) {}
    SQLDialect dialect() const override { return inner_->dialect(); }
    // The wrapper keeps no state of its own between calls, so whether calls may overlap depends on
    // the inner session alone.
    bool servesOverlappingCalls() const override { return inner_->servesOverlappingCalls(); }
    std::vector<SchemaObject> listSchemaObjects() override { return inner_->listSchemaObjects(); }
    TableSchema describeTable(const std::optional<std::string> &schema, const std::string &name) override
    {
        return inner_->describeTable(schema, name);
    }
    std::vector<TableSchema> describeListedTables(const std::vector<SchemaObject> &objects) override
    {
        return inner_->describeListedTables(objects);
    }
    QueryResult fetchTablePage(const TablePageRequest &request) override { return inner_->fetchTablePage(request); }
    std::optional<std::int64_t> countRows(const TablePageRequest &request) override
    {
        return inner_->countRows(request);
    }
    QueryResult executeScript(const std::string &sql, const Cancellation &cancellation) override
    {
        // The statement really runs, and only the measured time is replaced afterwards: a query
        // that took 0.9 ms and one that took 20 ms both report 3.4. Rows and everything else in
        // the result stay as the inner session gave them, and an exception passes straight
        // through.
        QueryResult result = inner_->executeScript(sql, cancellation);
        result.executionMs = fixedMilliseconds;
        return result;
    }
    void commit(const std::vector<StagedStatement> &statements) override { inner_->commit(statements); }
    std::string commitScript(const std::vector<StagedStatement> &statements) override
    {
        return inner_->commitScript(statements);
    }
    void close() override { inner_->close(); }

private:
    std::shared_ptr<DatabaseSession> inner_;
};

Date fixedDate()
{
    // 24 × 365 × 56 is 490,560 hours, or 20,440 days, past the zero value of Date. Leap days are
    // not counted, which does not matter here: the value only has to be the same on every run, so
    // it must not come from the clock.
    return Date{} + std::chrono::hours(24 * 365 * 56);
}

// The program's window with the shop database connected in the SQL workspace, a saved history and snippets.
class WorkbenchScreen : public vorn::screens::StudioWindowScreen {
public:
    // The seed runs inside the base constructor, before this class's own part exists. That is why
    // the lambda captures nothing and the fixture functions are static; a seed that used members
    // of this class would touch them too early.
    explicit WorkbenchScreen(VornLanguage language)
        : StudioWindowScreen(language, {.seed = [](ConnectionStore &store) {
                                 store.saveHistory(fixtureHistory(), 250);
                                 store.saveSnippets(fixtureSnippets());
                             }})
    {
        const auto factory = model->context().sessionFactory();
        // Must be set before connectShop below, because the session is opened while connecting;
        // set later, the shop would already be running on a session with real times. The factory
        // is captured by copy, since the opener outlives this constructor.
        model->context().setSessionOpener([factory](const DatabaseConnectionProfile &profile,
                                                    const std::optional<std::string> &password,
                                                    const DatabaseSessionFactory::OpenOptions &options) {
            return std::make_shared<FixedTimeSession>(factory->open(profile, password, options));
        });
        DatabaseConnectionProfile profile;
        profile.id = *UUID::fromString("5E1F0C3A-0000-4000-8000-000000000001");
        profile.name = "shop";
        // The profile carries just an id and a name, as connectShop fills in the engine and the
        // file. It returns after waiting for the connection, so the switch to the SQL workspace
        // comes with the shop already connected.
        connectShop(profile);
        model->context().setWorkspaceMode(WorkspaceMode::sql);
    }
    // Looked up by object name and dereferenced without a check, so the workbench view must
    // already exist under this name in the window.
    SQLQueryWorkbenchView &workbench() const { return *view->findChild<SQLQueryWorkbenchView *>("sqlWorkbench"); }

    void type(const std::string &sql) { model->workbench().setQueryTabSQL(model->workbench().activeQueryTabID(), sql); }
    // Puts the text into the active tab and runs that same tab. The wait ends when the completion
    // callback fires or at waitFor's limit, which lets callers click into the result grid right
    // afterwards.
    void run(const std::string &sql)
    {
        type(sql);
        bool done = false;
        model->workbench().requestRunActiveSQL([&] { done = true; });
        vorn::screens::waitFor([&] { return done; });
    }

private:
    static std::vector<QueryHistoryEntry> fixtureHistory()
    {
        // Times and row counts are written out, not measured, so the history looks the same
        // whatever the shop database holds. The third entry is the failed one: it has no rows and
        // is given an error message below.
        const struct {
            const char *sql;
            double ms;
            std::int64_t rows;
            bool succeeded;
        } entries[] = {
            {"SELECT name, email FROM customers ORDER BY name", 1.8, 12, true},
            {"UPDATE products SET price_cents = price_cents + 100\nWHERE sku = 'TEA-02'", 4.4, 1, true},
            {"SELECT status FROM orderz", 0.3, 0, false},
            {"SELECT o.id, c.name, o.placed_at\nFROM orders o\nJOIN customers c ON c.id = o.customer_id\nWHERE "
             "o.status = 'delivered'\nORDER BY o.placed_at DESC",
             12.5, 3, true},
        };
        std::vector<QueryHistoryEntry> history;
        int n = 0;
        for (const auto &entry : entries) {
            QueryHistoryEntry made;
            // The text holds eleven of the last group's twelve digits and n adds the final one,
            // giving ids ending in 1 to 4. This works for up to nine entries; a tenth would make
            // the group too long to be a UUID.
            made.id = *UUID::fromString("0000C0DE-0000-4000-8000-00000000000" + std::to_string(++n));
            made.connectionName = "shop";
            made.sql = entry.sql;
            // All entries share one time, so their order in the vector is what tells them apart,
            // not their age.
            made.executedAt = fixedDate();
            made.executionMs = entry.ms;
            made.rowCount = entry.rows;
            made.succeeded = entry.succeeded;
            if (!entry.succeeded) {
                made.errorMessage = "no such table: orderz";
            }
            history.push_back(std::move(made));
        }
        return history;
    }
    static std::vector<SavedSQLSnippet> fixtureSnippets()
    {
        SavedSQLSnippet top;
        top.id = *UUID::fromString("0000BEEF-0000-4000-8000-000000000001");
        top.title = "Top customers";
        top.sql = "SELECT c.name, count(*) AS orders\nFROM customers c JOIN orders o ON o.customer_id = c.id\n"
                  "WHERE o.status = 'delivered'\nGROUP BY c.name ORDER BY orders DESC LIMIT 5";
        top.engine = DatabaseEngine::sqlite;
        top.updatedAt = fixedDate();
        // Unlike the first snippet, this one is given no engine, so the list shows one snippet
        // tied to SQLite and one that is not.
        SavedSQLSnippet plain;
        plain.id = *UUID::fromString("0000BEEF-0000-4000-8000-000000000002");
        plain.title = "Pending orders";
        plain.sql = "SELECT * FROM orders WHERE status = 'pending'";
        plain.updatedAt = fixedDate();
        return {top, plain};
    }
};

constexpr QSize windowSize = vorn::screens::studioWindowSize;

using Arrange = std::function<void(WorkbenchScreen &)>;

// Registering a state builds no window. The returned function makes a new WorkbenchScreen when it
// is called and only then arranges it, so states share no database, history or open tabs. Language
// and arrangement are captured by copy because the function is called long after this one has
// returned.
vorn::screens::ScreenState state(const char *name, VornLanguage language, Arrange arrange)
{
    return {name, windowSize, [language, arrange] {
                auto screen = std::make_unique<WorkbenchScreen>(language);
                arrange(*screen);
                return std::unique_ptr<QWidget>(std::move(screen));
            }};
}

// The explicit order keeps the rows in the same places in every picture.
const char *const gridSQL = "SELECT id, name, email, city, preferences FROM customers ORDER BY id";

void grid(WorkbenchScreen &screen)
{
    screen.run(gridSQL);
}

void jsonPick(WorkbenchScreen &screen)
{
    screen.run("SELECT id, status, placed_at, details FROM orders ORDER BY id");
    QueryResultView *view = screen.workbench().grid();
    // Row and column count from zero: (1, 3) is the second order's details, after id, status and
    // placed_at. The click goes to the viewport because a scroll area receives its mouse events
    // there and cell positions are relative to it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->cellCentre(1, 3));
}

// A row whose notes are a large text: the inspector previews the value and gives its size.
void largePick(WorkbenchScreen &screen)
{
    // zeroblob(12000) gives 24,000 hex zeros, and each pair is replaced by a 28-character
    // sentence, so every notes value is 336,000 characters long without such a text being stored
    // in the fixture. LIMIT 3 keeps the result to a few of these rows.
    screen.run("SELECT id, status, replace(hex(zeroblob(12000)), '00', 'Delivered to the side door. ') AS notes "
               "FROM orders ORDER BY id LIMIT 3");
    QueryResultView *view = screen.workbench().grid();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->cellCentre(0, 2));
    // At the top: the size caption and the hint stand above the preview they speak of.
    auto *inspector = screen.view->findChild<QScrollArea *>("rowInspectorSelection");
    // The content is resized and pending events handled before scrolling, so that late layout work
    // from the click does not move the view after it has been put at the top.
    inspector->widget()->adjustSize();
    QCoreApplication::processEvents();
    inspector->verticalScrollBar()->setValue(0);
}

const vorn::screens::ScreenRegistrar registrar{{
    state("studio-workbench-hint", VornLanguage::en, [](WorkbenchScreen &screen) { screen.type(gridSQL); }),
    state("studio-workbench-hint-tr", VornLanguage::tr, [](WorkbenchScreen &screen) { screen.type(gridSQL); }),
    state("studio-workbench-grid", VornLanguage::en, grid),
    state("studio-workbench-error", VornLanguage::en,
          [](WorkbenchScreen &screen) { screen.run("SELECT total FROM orderz"); }),
    state("studio-workbench-summary", VornLanguage::en,
          [](WorkbenchScreen &screen) { screen.run("UPDATE orders SET status = status WHERE status = 'pending'"); }),
    state("studio-workbench-summary-tr", VornLanguage::tr,
          [](WorkbenchScreen &screen) { screen.run("UPDATE orders SET status = status WHERE status = 'pending'"); }),
    state("studio-workbench-ai-banner", VornLanguage::en,
          [](WorkbenchScreen &screen) {
              // Nothing is run or asked of a model here: the statement, the prompt and the answer
              // are set directly, so the banner's text is the same each time.
              screen.type(gridSQL);
              screen.model->ai().setAIPromptText("Top 5 customers by completed order revenue");
              screen.model->ai().setAIResponseText(
                  "This query lists every customer with their e-mail address and city, ordered by id. It reads the "
                  "whole customers table; add a WHERE clause or a LIMIT when the table grows.");
          }),
    state("studio-workbench-snippet-popover", VornLanguage::en,
          [](WorkbenchScreen &screen) {
              // The query runs first, so the popover opens over a filled grid with the statement
              // to be saved in the active tab.
              grid(screen);
              QTest::mouseClick(screen.view->findChild<QWidget *>("saveSnippetButton"), Qt::LeftButton);
          }),
    state("studio-workbench-history", VornLanguage::en,
          [](WorkbenchScreen &screen) { screen.workbench().setDrawerTab(SQLQueryWorkbenchView::DrawerTab::history); }),
    state("studio-workbench-snippets", VornLanguage::en,
          [](WorkbenchScreen &screen) { screen.workbench().setDrawerTab(SQLQueryWorkbenchView::DrawerTab::snippets); }),
    state("studio-workbench-snippets-tr", VornLanguage::tr,
          [](WorkbenchScreen &screen) { screen.workbench().setDrawerTab(SQLQueryWorkbenchView::DrawerTab::snippets); }),
    state("studio-inspector-hint", VornLanguage::en, grid),
    state("studio-inspector-json", VornLanguage::en, jsonPick),
    state("studio-inspector-json-tr", VornLanguage::tr, jsonPick),
    state("studio-inspector-large", VornLanguage::en, largePick),
    state("studio-inspector-large-tr", VornLanguage::tr, largePick),
}};

} // namespace
