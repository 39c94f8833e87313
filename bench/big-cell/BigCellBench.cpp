// A query on a SQLite file returning 3 rows, one of them holding a 50 MB text of many lines, run in the
// studio's own window offscreen: from the Run button's click until the result is drawn in the grid, and
// then the large cell clicked and the window drawn with its preview in the row inspector. Against the same
// statement printed by `sqlite3 FILE SQL` to /dev/null, as a whole process. Sides in turns, each of ours in
// a child process of its own, so its peak memory is its own. Figures only.
//   vorndb_big_cell_bench [rounds]      (default 6)
#include "../BenchSupport.h"
#include "../StudioBenchSupport.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/QueryResultGrid.h"
#include "VornDB/Views/SQLQueryWorkbenchView.h"
#include "VornDBCore/Models/UUID.h"
#include "VornDBCore/Store/ConnectionStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPixmap>
#include <QPlainTextEdit>

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

using namespace vorndb;
using Clock = std::chrono::steady_clock;

constexpr std::size_t largeBytes = 50'000'000;
constexpr int largeRow = 1;
constexpr int largeColumn = 2;
const char *const statement = "SELECT id, name, body FROM t ORDER BY id";

void execute(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// Three rows; the second one's body is a 50 MB text of lines, the others' short.
void makeDatabase(const std::filesystem::path &file)
{
    std::string large;
    large.reserve(largeBytes + 64);
    for (int line = 0; large.size() < largeBytes; ++line) {
        large += fmt::format("line {} of the large value, with some words after it\n", line);
    }
    large.resize(largeBytes);
    sqlite3 *db = nullptr;
    sqlite3_open(file.c_str(), &db);
    try {
        execute(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, body TEXT);"
                    "INSERT INTO t VALUES (1, 'first', 'short'), (3, 'third', 'short too')");
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (2, 'second', ?)", -1, &insert, nullptr);
        sqlite3_bind_text(insert, 1, large.data(), static_cast<int>(large.size()), SQLITE_STATIC);
        const int stepped = sqlite3_step(insert);
        sqlite3_finalize(insert);
        if (stepped != SQLITE_DONE) {
            throw std::runtime_error("cannot insert the large value");
        }
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

constexpr std::chrono::milliseconds waitSlice{5};

bool waitUntil(const std::function<bool()> &condition, std::chrono::seconds timeout)
{
    return bench::waitUntil(condition, timeout, waitSlice);
}

// Into one canvas kept for the process, as a shown window paints into its backing store.
void draw(QWidget &widget)
{
    static QPixmap canvas;
    if (canvas.width() < widget.width() || canvas.height() < widget.height()) {
        canvas = QPixmap(std::max(canvas.width(), widget.width()), std::max(canvas.height(), widget.height()));
    }
    widget.render(&canvas);
}

// Ours: the window connected to the file with the statement in the editor and drawn; timed from the click on
// Run until the result is drawn, the large cell clicked and its preview drawn.
double ours(const std::filesystem::path &database)
{
    int argc = 1;
    char name[] = "vorndb_big_cell_bench";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const auto folder = database.parent_path() / fmt::format("store-{}", ::getpid());
    double seconds = 0;
    {
        ConnectionStore store(folder);
        DBStudioViewModel model(store);
        MainDBStudioView view(model, DBVisualStyle::accent());
        view.resize(1360, 860);
        view.show();

        bench::connectInSQLWorkspace(model, database, waitSlice);
        auto *workbench = view.findChild<SQLQueryWorkbenchView *>("sqlWorkbench");
        auto *runButton = view.findChild<QAbstractButton *>("runButton");
        if (workbench == nullptr || runButton == nullptr) {
            throw std::runtime_error("the workbench or its Run button is missing");
        }
        workbench->editor()->setPlainText(QString::fromUtf8(statement));
        // The Data workspace's first page, which connecting loads, landed: the session is free.
        if (!waitUntil([&] { return !model.browser().isLoadingTableData(); }, std::chrono::seconds(300))) {
            throw std::runtime_error("the first table page did not load");
        }
        for (int i = 0; i < 20; ++i) { // settled and drawn, as a user sees it before the click
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        draw(view);

        const auto before = model.workbench().history().size();
        const auto start = Clock::now();
        runButton->click();
        const auto ran = [&] {
            const auto *tab = model.workbench().currentQueryTab();
            return model.workbench().history().size() > before && tab != nullptr && !tab->isExecuting;
        };
        if (!waitUntil(ran, std::chrono::seconds(300))) {
            throw std::runtime_error("the query did not finish");
        }
        QueryResultView *grid = workbench->grid();
        const auto result = grid->resultModel().result();
        if (result == nullptr || result->rows.size() != 3 ||
            result->rows[largeRow].values[largeColumn].textValue().value_or("").size() != largeBytes) {
            throw std::runtime_error("the grid does not show the three rows");
        }
        draw(view);
        emit grid->clicked(grid->resultModel().index(largeRow, largeColumn));
        const auto picked = [&] {
            const auto &cell = model.stagedEdits().selectedCell();
            return cell.has_value() && cell->value.textValue().value_or("").size() == largeBytes;
        };
        if (!waitUntil(picked, std::chrono::seconds(300))) {
            throw std::runtime_error("the large cell was not picked");
        }
        QCoreApplication::processEvents();
        draw(view);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::filesystem::remove_all(folder);
    return seconds;
}

std::string milliseconds(double seconds)
{
    return fmt::format("{:.1f} ms", seconds * 1000);
}

int run(int rounds)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char folder[] = "/tmp/vorndb-big-cell-bench.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    const std::filesystem::path dir(folder);
    const auto database = dir / "large.sqlite";
    makeDatabase(database);
    const std::vector<std::string> reference = {"sqlite3", database.string(), statement};
    const bench::Pairs pairs = bench::alternate(
        rounds, [&] { return bench::inChild([&] { return ours(database); }); },
        [&] {
            return bench::Sample{bench::timeProgram(reference), 0};
        });
    std::vector<bench::Sample> peaks;
    for (int i = 0; i < 3; ++i) {
        peaks.push_back(bench::runProgram(reference));
    }
    std::filesystem::remove_all(dir);

    fmt::print("3 rows with a 50 MB text, Run to the grid and the large cell's preview drawn: ours {}, sqlite3 {}, "
               "median of per-pair ratios {:.3f}\n",
               milliseconds(pairs.oursSeconds()), milliseconds(pairs.referenceSeconds()), pairs.ratio());
    bench::reportRow("SQL workbench: 3 rows with a 50 MB text on a SQLite file, from Run to the grid drawn and the "
                     "large cell's preview shown (sqlite3 FILE SELECT, whole process)",
                     milliseconds(pairs.oursSeconds()), milliseconds(pairs.referenceSeconds()), pairs.ratio(), 1.5,
                     pairs.oursKiB(), bench::medianKiB(peaks));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc > 1 ? std::max(1, std::atoi(argv[1])) : 6);
    } catch (const std::exception &error) {
        fmt::print(stderr, "benchmark failed: {}\n", error.what());
        return 1;
    }
}
