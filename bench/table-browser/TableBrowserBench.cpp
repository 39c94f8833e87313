// A 1,000-row, 12-column page landing in the Data workspace and one paint of the rows in view, against a
// bare QTableView over a plain string model swapped to the same page and painted at the same size, in the
// same run. Each side runs in a child process of its own, so its peak memory is its own.
#include "../BenchSupport.h"
#include "../StringPageModel.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDB/Views/TableBrowserGrid.h"
#include "VornDB/Views/TableDataBrowserView.h"
#include "VornDBCore/Store/ConnectionStore.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTableView>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vorndb;
using Clock = std::chrono::steady_clock;

// One page on both sides: the browser's page size, the LIMIT of the reference's SELECT and the
// offset expected after a step forward. The 2000 rows that makeTable writes are exactly two such
// pages, so the two numbers have to change together.
constexpr int pageRows = 1000;
constexpr int columns = 12;
// Page changes timed in one run. A run's result is the sum over them, which main divides by this
// count again.
constexpr int swaps = 20;
constexpr int runs = 5;
const QSize viewSize(1200, 800);

// Two pages' worth of rows: an integer key, numbers, texts and a NULL now and then.
void makeTable(const std::filesystem::path &file)
{
    sqlite3 *db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::string sql = "CREATE TABLE wide(id INTEGER PRIMARY KEY";
    // The key plus c1 to c11 make the 12 columns. c3, c6 and c9 are INTEGER, the rest TEXT, and
    // the SELECT below follows the same rule to fill them.
    for (int column = 1; column < columns; ++column) {
        sql += fmt::format(", c{} {}", column, column % 3 == 0 ? "INTEGER" : "TEXT");
    }
    sql += ");WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) INSERT INTO wide SELECT x";
    for (int column = 1; column < columns; ++column) {
        // In c5 the rows 5, 22, 39 and so on are NULL, and row 6 holds 'value 6 of c5'. Column
        // numbers stay below 17, so every text column gets its NULLs, each in different rows.
        sql += column % 3 == 0 ? fmt::format(", x * {}", column)
                               : fmt::format(", CASE WHEN x % 17 = {} THEN NULL ELSE 'value ' || x || ' of c{}' END",
                                             column, column);
    }
    sql += " FROM n;";
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied before the free, since the text belongs to SQLite's allocation.
        const std::string message = error != nullptr ? error : "?";
        sqlite3_free(error);
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    sqlite3_close(db);
}

// Built on the first call, which happens inside a child, so the parent never holds a QApplication.
// argc and argv are static because QApplication keeps referring to them for as long as it lives.
QApplication &application()
{
    static int argc = 1;
    static char name[] = "vorndb_table_browser_bench";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Renders synchronously into an image, so the work is done when this returns rather than at some
// later paint event. Allocating and clearing the image counts in the time of both sides alike.
void paint(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
}

// Ours: the studio's view model pages the table; each landing page is timed from its announcement to the
// end of one paint of the workspace.
double ours(const std::filesystem::path &file)
{
    application();
    // Beside the database in the temporary folder, so main's final removal takes the store with
    // it.
    const auto folder = file.parent_path() / "store";
    ConnectionStore store(folder);
    DBStudioViewModel model(store);
    model.browser().setTablePageSize(pageRows);
    DatabaseConnectionProfile profile;
    profile.name = "bench";
    profile.engine = DatabaseEngine::sqlite;
    profile.filePath = file.string();
    // Turns a call that reports through a callback into a blocking one. The flag covers a callback
    // that runs before the loop starts: quitting a loop that is not yet running has no effect, and
    // exec would then wait forever.
    const auto wait = [](const std::function<void(DBStudioViewModel::Done)> &action) {
        QEventLoop loop;
        bool finished = false;
        action([&] {
            finished = true;
            loop.quit();
        });
        if (!finished) {
            loop.exec();
        }
    };
    model.connections().saveConnection(profile, std::nullopt, false);
    wait([&](auto done) { model.connections().connect(profile, std::move(done)); });
    wait([&](auto done) { model.browser().selectTable("wide", std::move(done)); });
    if (!model.browser().tableDataResult() || model.browser().tableDataResult()->rows.size() != pageRows) {
        throw std::runtime_error("the table did not load");
    }
    // Connected before the view: the clock starts as the page is announced, before the view follows it.
    Clock::time_point landed;
    std::uint64_t generation = model.browser().pageGeneration();
    QObject::connect(&model.browser(), &StudioTableBrowser::tableBrowserChanged, [&] {
        // The signal may come for other changes too; only a new page generation restarts the
        // clock.
        if (model.browser().pageGeneration() != generation) {
            generation = model.browser().pageGeneration();
            landed = Clock::now();
        }
    });
    QWidget sheetHost; // no sheet is raised here
    StudioSheetPresenter sheets(sheetHost);
    TableDataBrowserView view(
        model.context(), model.connections(), model.browser(), model.stagedEdits(),
        [&model](auto result, auto format, auto &table) { model.exportResult(std::move(result), format, table); }, sheets,
        DBVisualStyle::accent());
    view.resize(viewSize);
    view.show();
    // Handles the events pending from the first show, to keep them out of the first timed swap.
    QCoreApplication::processEvents();
    double seconds = 0;
    for (int swap = 0; swap < swaps; ++swap) {
        // Even swaps go forward to offset 1000, odd ones back to 0, so the two pages take turns
        // and each swap has a page to go to.
        wait([&](auto done) {
            swap % 2 == 0 ? model.browser().goToNextPage(std::move(done))
                          : model.browser().goToPreviousPage(std::move(done));
        });
        if (model.browser().tablePageRequest()->offset != (swap % 2 == 0 ? pageRows : 0)) {
            throw std::runtime_error("the page did not change");
        }
        paint(view); // the toolbar too: the whole workspace, at the reference's size
        // Counts from the announcement, so the query that fetched the page is left out, while the
        // view's own update and the paint are in.
        seconds += std::chrono::duration<double>(Clock::now() - landed).count();
    }
    return seconds;
}

// Reads every cell as text, numbers included, as the plain string model needs them.
std::vector<QStringList> readPage(const std::filesystem::path &file, int offset)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, fmt::format("SELECT * FROM wide LIMIT {} OFFSET {}", pageRows, offset).c_str(), -1,
                       &statement, nullptr);
    std::vector<QStringList> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int column = 0; column < columns; ++column) {
            const auto *text = sqlite3_column_text(statement, column);
            // A null pointer here stands for SQL NULL and is shown as a word. fromUtf8 copies the
            // bytes, which SQLite keeps only until the next step.
            row << (text != nullptr ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QStringLiteral("NULL"));
        }
        rows.push_back(std::move(row));
    }
    // Must come before the close, which refuses a connection that still has an open statement.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

double reference(const std::filesystem::path &file)
{
    application();
    // Both pages are read up front, so no database work falls into the timed part.
    std::vector<QStringList> pages[2] = {readPage(file, 0), readPage(file, pageRows)};
    vorndb::bench::StringPageModel model;
    QTableView view;
    view.setModel(&model);
    view.resize(viewSize);
    view.show();
    QCoreApplication::processEvents();
    double seconds = 0;
    for (int swap = 0; swap < swaps; ++swap) {
        // The next page is made before the clock starts, as the studio's is made on its worker.
        std::vector<QStringList> page = pages[(swap + 1) % 2];
        const auto started = Clock::now();
        model.swapIn(page);
        paint(view);
        seconds += std::chrono::duration<double>(Clock::now() - started).count();
    }
    return seconds;
}

} // namespace

int main()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char folder[] = "/tmp/vorndb-table-browser-bench.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return 1;
    }
    const std::filesystem::path dir(folder);
    const auto file = dir / "wide.sqlite";
    makeTable(file);
    // Every run starts a fresh child for each side, and both read the one file made above. A child
    // hands back the seconds of all its swaps together.
    const bench::Pairs pairs = bench::alternate(runs, [&] { return bench::inChild([&] { return ours(file); }); },
                                                [&] { return bench::inChild([&] { return reference(file); }); });
    // A total of 0.2 s over 20 swaps gives 10 ms each. The ratio needs no such division, as both
    // sides make the same number of swaps.
    const double perSwapOurs = pairs.oursSeconds() / swaps;
    const double perSwapReference = pairs.referenceSeconds() / swaps;
    fmt::print("page swap + paint, {} x {}: ours {:.2f} ms, bare QTableView {:.2f} ms, median of per-pair ratios "
               "{:.3f}\n",
               pageRows, columns, perSwapOurs * 1000, perSwapReference * 1000, pairs.ratio());
    fmt::print("peak memory: ours {:.1f} MiB, reference {:.1f} MiB\n", pairs.oursKiB() / 1024.0,
               pairs.referenceKiB() / 1024.0);
    bench::reportRow(
        fmt::format("Table browser: {}-row, {}-column page swap + paint (bare QTableView)", pageRows, columns),
        fmt::format("{:.2f} ms", perSwapOurs * 1000), fmt::format("{:.2f} ms", perSwapReference * 1000), pairs.ratio(),
        pairs.oursKiB(), pairs.referenceKiB());
    std::filesystem::remove_all(dir);
    return 0;
}
