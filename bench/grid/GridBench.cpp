// The workbench's result grid against a QTableWidget filled with the same cells' texts, offscreen: our grid
// given a result of a million rows and drawn first against the widget given a tenth of them (what such a
// widget can still hold), the memory the grid adds over the result, and drawing at random rows of a
// million against a thousand; and a page holding a 50 MB text shown and its cell picked into the row
// inspector, against a bare QTableView over the same page. Each side runs in a child of its own, so its
// peak memory is its own.
#include "../BenchSupport.h"
#include "../StringPageModel.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/QueryResultGrid.h"
#include "VornDB/Views/RowInspectorPaneView.h"
#include "VornDBCore/Store/ConnectionStore.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QPixmap>
#include <QTableWidget>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

namespace vorndb {
namespace {

using Clock = std::chrono::steady_clock;

constexpr QSize viewport{1100, 500};
constexpr int paints = 200;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Five columns: an integer, a double, a 20-byte text, a 200-byte text that is NULL in every tenth row
// and a 32-byte blob.
std::shared_ptr<const QueryResult> makeResult(std::size_t rows)
{
    auto result = std::make_shared<QueryResult>();
    const char *names[] = {"id", "score", "name", "note", "data"};
    for (int i = 0; i < 5; ++i) {
        result->columns.push_back(QueryColumn{i, names[i], "", false});
    }
    for (std::size_t row = 0; row < rows; ++row) {
        QueryRow made{.id = static_cast<std::int64_t>(row)};
        made.values = {DBCellValue::integer(static_cast<std::int64_t>(row)),
                       DBCellValue::real(static_cast<double>(row) * 0.25),
                       DBCellValue::text(fmt::format("name {:015}", row)),
                       row % 10 == 0 ? DBCellValue::null() : DBCellValue::text(std::string(200, 'a' + row % 26)),
                       DBCellValue::blob(DBCellValue::Bytes(32, static_cast<std::uint8_t>(row)))};
        result->rows.push_back(made);
    }
    result->affectedRows = static_cast<std::int64_t>(rows);
    return result;
}

// Into one canvas kept for the process, as a shown window paints into its backing store: a fresh pixmap
// per draw would time the kernel handing out its pages, not the drawing.
void draw(QWidget &widget)
{
    static QPixmap canvas;
    if (canvas.width() < widget.width() || canvas.height() < widget.height()) {
        canvas = QPixmap(std::max(canvas.width(), widget.width()), std::max(canvas.height(), widget.height()));
    }
    widget.render(&canvas);
}

// The offscreen application of a child, warmed up: fonts, style and the first drawing's buffers are made
// before anything is timed or counted, by a grid of one row.
QApplication &application()
{
    static int argc = 1;
    static char name[] = "vorndb_grid_bench";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    static const bool warm = [] {
        QueryResultView view;
        view.resize(viewport);
        view.resultModel().setResult(makeResult(1));
        view.show();
        draw(view);
        QTableWidget table(1, 1);
        table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("warm")));
        table.resize(viewport);
        table.show();
        draw(table);
        return true;
    }();
    (void)warm;
    return app;
}

// Our grid given the result and drawn once, in seconds.
double gridFirstPaint(std::size_t rows)
{
    application();
    const auto result = makeResult(rows);
    const auto start = Clock::now();
    QueryResultView view;
    view.resize(viewport);
    view.resultModel().setResult(result);
    view.show();
    draw(view);
    return secondsSince(start);
}

// The widget filled with the same cells' texts and drawn once, in seconds.
double widgetFirstPaint(std::size_t rows)
{
    application();
    const auto result = makeResult(rows);
    const auto start = Clock::now();
    QTableWidget table(static_cast<int>(rows), static_cast<int>(result->columns.size()));
    for (std::size_t row = 0; row < rows; ++row) {
        const QueryCells values = result->rows[row].values;
        for (std::size_t column = 0; column < values.size(); ++column) {
            table.setItem(static_cast<int>(row), static_cast<int>(column),
                          new QTableWidgetItem(QString::fromStdString(values[column].displayString())));
        }
    }
    table.resize(viewport);
    table.show();
    draw(table);
    return secondsSince(start);
}

// The result and a drawn application without a grid of it: what the grid adds is the rest.
double resultOnly(std::size_t rows)
{
    application();
    const auto start = Clock::now();
    const auto result = makeResult(rows);
    return secondsSince(start) + (result->rows.empty() ? 1 : 0);
}

// Seconds per draw of the grid scrolled to random rows.
double paintsAtRandomRows(std::size_t rows)
{
    application();
    const auto result = makeResult(rows);
    QueryResultView view;
    view.resize(viewport);
    view.resultModel().setResult(result);
    view.show();
    draw(view);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(rows) - 1);
    const auto start = Clock::now();
    for (int i = 0; i < paints; ++i) {
        view.verticalScrollBar()->setValue(pick(random) * QueryResultView::rowHeight);
        draw(*view.viewport());
    }
    return secondsSince(start) / paints;
}

constexpr int largePageRows = 20;
constexpr std::size_t largeBytes = 50'000'000;

// A page of short rows whose first row's last column holds a 50 MB text of many lines.
std::shared_ptr<const QueryResult> makeLargePage()
{
    auto result = std::make_shared<QueryResult>();
    const char *names[] = {"id", "name", "note", "body"};
    for (int i = 0; i < 4; ++i) {
        result->columns.push_back(QueryColumn{i, names[i], "", false});
    }
    std::string large;
    large.reserve(largeBytes);
    while (large.size() < largeBytes) {
        large += "a line of the large value, one of many\n";
    }
    // Cells moved into the row, as the client parsers add theirs: the page is built with the 50 MB text
    // held once beside its source, not copied on the way through a braced list.
    for (int row = 0; row < largePageRows; ++row) {
        QueryRow built{.id = row, .values = {}};
        built.values.reserve(4);
        built.values.push_back(DBCellValue::integer(row));
        built.values.push_back(DBCellValue::text(fmt::format("name {}", row)));
        built.values.push_back(DBCellValue::text("a short note"));
        built.values.push_back(row == 0 ? DBCellValue::text(large) : DBCellValue::text("short"));
        result->rows.push_back(std::move(built));
    }
    return result;
}

// Ours: the grid given the page and drawn, then the large cell picked and the row inspector drawn, as a
// click on it does.
double gridAndInspector()
{
    application();
    const auto result = makeLargePage();
    char folder[] = "/tmp/vorndb-grid-bench.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    double seconds = 0;
    {
        ConnectionStore store{std::filesystem::path(folder)};
        DBStudioViewModel model(store);
        QueryResultView view;
        view.resize(viewport);
        view.show();
        RowInspectorPaneView inspector(model.context(), model.stagedEdits(), DBVisualStyle::accent());
        inspector.resize(320, viewport.height());
        inspector.show();
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        view.resultModel().setResult(result);
        draw(view);
        model.stagedEdits().setSelectedCell(view.resultModel().pick(view.resultModel().index(0, 3)));
        QCoreApplication::processEvents();
        draw(inspector);
        seconds = secondsSince(start);
    }
    std::filesystem::remove_all(folder);
    return seconds;
}

double bareTableView()
{
    application();
    const auto result = makeLargePage();
    std::vector<QStringList> rows;
    for (const QueryRowRef row : result->rows) {
        QStringList texts;
        for (const DBCellValue &value : row.values) {
            texts << QString::fromStdString(value.displayString());
        }
        rows.push_back(std::move(texts));
    }
    vorndb::bench::StringPageModel model;
    model.swapIn(rows);
    QTableView view;
    view.resize(viewport);
    view.show();
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    view.setModel(&model);
    draw(view);
    return secondsSince(start);
}

std::string milliseconds(double seconds)
{
    return fmt::format("{:.2f} ms", seconds * 1000);
}

} // namespace
} // namespace vorndb

int main()
{
    using namespace vorndb;
    qputenv("QT_QPA_PLATFORM", "offscreen");

    // Each side in a child of its own, in turns.
    const bench::Pairs first = bench::alternate(
        5, [] { return bench::inChild([] { return gridFirstPaint(1'000'000); }); },
        [] { return bench::inChild([] { return widgetFirstPaint(100'000); }); });
    fmt::print("model set and first paint: grid of 1,000,000 rows {}, QTableWidget of 100,000 {}, median of per-pair "
               "ratios {:.4f}\n",
               milliseconds(first.oursSeconds()), milliseconds(first.referenceSeconds()), first.ratio());
    bench::reportRow("Result grid: model set and first paint of 1,000,000 rows (QTableWidget given 100,000 rows of "
                     "the same texts)",
                     milliseconds(first.oursSeconds()), milliseconds(first.referenceSeconds()), first.ratio(), 0.02,
                     first.oursKiB(), first.referenceKiB());

    const auto result = bench::inChild([] { return resultOnly(1'000'000); });
    const auto shown = bench::inChild([] { return gridFirstPaint(1'000'000); });
    const double perRow = static_cast<double>(shown.peakKiB - result.peakKiB) * 1024 / 1'000'000;
    fmt::print("memory the grid adds over a 1,000,000-row result: {:.1f} bytes per row\n", perRow);
    bench::reportRow("Result grid: bytes per row it adds over a 1,000,000-row result (the result alone)",
                     fmt::format("{:.1f} B", perRow), "—", -1, shown.peakKiB, result.peakKiB);

    const bench::Pairs paints =
        bench::alternate(3, [] { return bench::inChild([] { return paintsAtRandomRows(1'000'000); }); },
                         [] { return bench::inChild([] { return paintsAtRandomRows(1'000); }); });
    fmt::print("a paint at a random row: {} at 1,000,000 rows, {} at 1,000\n", milliseconds(paints.oursSeconds()),
               milliseconds(paints.referenceSeconds()));
    bench::reportRow("Result grid: a paint at a random row of 1,000,000 (of 1,000)", milliseconds(paints.oursSeconds()),
                     milliseconds(paints.referenceSeconds()), paints.ratio(), paints.oursKiB(), paints.referenceKiB());

    const bench::Pairs large = bench::alternate(4, [] { return bench::inChild(gridAndInspector); },
                                                [] { return bench::inChild(bareTableView); });
    fmt::print("a 20-row page holding a 50 MB text shown and its cell inspected: ours {}, bare QTableView {}, "
               "median of per-pair ratios {:.3f}\n",
               milliseconds(large.oursSeconds()), milliseconds(large.referenceSeconds()), large.ratio());
    bench::reportRow("Result grid and row inspector: a page with a 50 MB text shown and its cell picked (bare "
                     "QTableView showing the page)",
                     milliseconds(large.oursSeconds()), milliseconds(large.referenceSeconds()), large.ratio(),
                     large.oursKiB(), large.referenceKiB());
    return 0;
}
