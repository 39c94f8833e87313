// Throughput of the SQL splitter and the safety rating on a generated 50 MB dump, each against one pass of
// memchr over the same bytes (what reading them costs at memory speed); and the CSV export of a table from
// bench/make-table.py (integers, texts, reals, NULLs and blobs) against a whole `sqlite3 -csv` process
// writing the same table to a file:
//   export step       the table already held as a result, written to a file as the studio writes it;
//   query + export    a program of its own that queries the table through SQLiteSession and writes the
//                     result to a file, the studio's path from the Run button to the exported file.
// Sides in turns, the median of the per-pair ratios.
//
//   vorndb_sqltools_bench [dump megabytes] [table file]      (no table file: no CSV rows)

#include "BenchSupport.h"
#include "VornDBCore/DataExport/DataExportEngine.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"
#include "VornKit/Foundation/VornBinaryLocator.h"
#include "VornKit/Platform/AtomicFile.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <malloc.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace bench = vorndb::bench;

constexpr int runs = 5;

double secondsOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Timed in this process, where earlier runs have warmed the heap as earlier work in the program would
// (a forked child writing into its parent's heap pays for copying them); the peak memory is that of
// one more run in a child of its own.
long peakKiBOf(const std::function<void()> &work)
{
    return bench::inChild([&] {
               work();
               return 0.0;
           })
        .peakKiB;
}

// A dump as tools write them: DDL, comments, multi-row INSERTs with quotes, escapes and some non-ASCII.
std::string generatedDump(std::size_t bytes)
{
    std::string dump = "-- generated dump\nBEGIN TRANSACTION;\nCREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, "
                       "note TEXT, price REAL);\n";
    std::size_t row = 0;
    while (dump.size() < bytes) {
        dump += "INSERT INTO items VALUES ";
        for (int k = 0; k < 20; ++k, ++row) {
            dump += fmt::format("({}, 'item {}', 'it''s a \"note\"; with ; inside -- and café ☕', {}.{}){}", row, row,
                                row % 1000, row % 100, k < 19 ? ", " : ";\n");
        }
        if (row % 2000 == 0) {
            dump += "/* checkpoint; nothing to see */\nUPDATE items SET price = price * 1.1 WHERE id < 10;\n";
        }
    }
    dump += "COMMIT;\n";
    return dump;
}

// The reference pass: every byte looked at once, as fast as memory gives them.
std::size_t semicolons(const std::string &dump)
{
    std::size_t count = 0;
    const char *at = dump.data();
    const char *end = at + dump.size();
    while ((at = static_cast<const char *>(std::memchr(at, ';', static_cast<std::size_t>(end - at)))) != nullptr) {
        ++count;
        ++at;
    }
    return count;
}

bench::Sample timed(const std::function<void()> &work)
{
    return {secondsOf(work), 0};
}

void benchScanner(std::size_t megabytes)
{
    const std::string dump = generatedDump(megabytes * 1000 * 1000);
    const double size = static_cast<double>(dump.size()) / 1e6;
    const auto splitWork = [&] { (void)vorndb::SQLAnalyzerAndFormatter::splitStatements(dump); };
    // The studio rates with the dialect of the connection's engine; the dump is SQLite's.
    const auto ratingWork = [&] {
        (void)vorndb::SQLAnalyzerAndFormatter::assessSafety(dump, vorndb::EnvironmentTag::production,
                                                            vorndb::SQLDialect::sqlite);
    };
    // Without an engine every engine's reading is tried: a measure for the record, not a table row.
    const auto anyEngineWork = [&] {
        (void)vorndb::SQLAnalyzerAndFormatter::assessSafety(dump, vorndb::EnvironmentTag::production);
    };
    std::size_t found = 0;
    const auto memoryWork = [&] { found += semicolons(dump); };
    const bench::Pairs split = bench::alternate(runs, [&] { return timed(splitWork); }, [&] { return timed(memoryWork); });
    const bench::Pairs rating =
        bench::alternate(runs, [&] { return timed(ratingWork); }, [&] { return timed(memoryWork); });
    const double splitRate = size / split.oursSeconds();
    const double ratingRate = size / rating.oursSeconds();
    const double memoryRate = size / split.referenceSeconds();
    fmt::print("dump: {:.1f} MB, {} statements, {} semicolons\n", size,
               vorndb::SQLAnalyzerAndFormatter::splitStatements(dump).size(), found / (2 * (runs + 1)));
    fmt::print("splitter:        {:8.1f} MB/s ({:.3f} s), {:.1f} times a memchr pass\n", splitRate,
               split.oursSeconds(), split.ratio());
    fmt::print("safety rating:   {:8.1f} MB/s ({:.3f} s), {:.1f} times a memchr pass\n", ratingRate,
               rating.oursSeconds(), rating.ratio());
    const double anyEngineSeconds = secondsOf(anyEngineWork);
    fmt::print("safety rating, any engine's reading: {:8.1f} MB/s ({:.3f} s)\n", size / anyEngineSeconds,
               anyEngineSeconds);
    // The targets are rates; the ratio is, as everywhere, our time over the reference's.
    bench::reportRow({fmt::format("SQL splitter, {:.0f} MB dump (one memchr pass over it)", size),
                      fmt::format("{:.0f} MB/s", splitRate), fmt::format("{:.0f} MB/s", memoryRate), split.ratio(),
                      "≥ 500 MB/s", splitRate >= 500, peakKiBOf(splitWork), 0});
    bench::reportRow({fmt::format("SQL safety rating, {:.0f} MB dump, SQLite dialect (one memchr pass over it)", size),
                      fmt::format("{:.0f} MB/s", ratingRate), fmt::format("{:.0f} MB/s", size / rating.referenceSeconds()),
                      rating.ratio(), "≥ 100 MB/s", ratingRate >= 100, peakKiBOf(ratingWork), 0});
}

const std::string tableQuery = "SELECT * FROM t";

vorndb::QueryResult queryTable(const std::string &database)
{
    vorndb::SQLiteSession session(database, false, false);
    vorndb::QueryResult result = session.execute(tableQuery);
    session.close();
    return result;
}

// As the studio writes an export: in pieces, through a file that takes the name when complete.
void exportCSV(const vorndb::QueryResult &result, const std::filesystem::path &file)
{
    vorn::AtomicFile::writeInPieces(file, [&](const vorn::AtomicFile::Append &append) {
        vorndb::DataExportEngine::write(result, vorndb::DataExportFormat::csv, "t", vorndb::DatabaseEngine::sqlite,
                                        append);
    });
}

// The studio's path as a program of its own: run by the benchmark as its "ours" side of query + export.
int queryAndExport(const std::string &database, const std::string &file)
{
    exportCSV(queryTable(database), file);
    return 0;
}

std::string seconds(double value)
{
    return fmt::format("{:.3f} s", value);
}

// Bytes the heap holds for what `make` returns, kept until `use` has looked at it.
template <typename Make, typename Use> std::size_t heldBytes(Make make, Use use)
{
    const auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const std::size_t before = inUse();
    const auto made = make();
    const std::size_t held = inUse() - before;
    use(made);
    return held;
}

// How much a held result of `sql` takes per row against its CSV text, as the export writes it.
void reportHeldResult(const std::string &database, const std::string &sql, const std::string &shape,
                      const std::filesystem::path &file)
{
    std::size_t rows = 0;
    const std::size_t held = heldBytes(
        [&] {
            vorndb::SQLiteSession session(database, false, false);
            return session.execute(sql);
        },
        [&](const vorndb::QueryResult &result) {
            rows = result.rows.size();
            exportCSV(result, file);
        });
    std::error_code error;
    const double csvPerRow = static_cast<double>(std::filesystem::file_size(file, error)) / static_cast<double>(rows);
    const double heldPerRow = static_cast<double>(held) / static_cast<double>(rows);
    std::filesystem::remove(file);
    fmt::print("held result, {}: {:.1f} B per row; its CSV {:.1f} B per row\n", shape, heldPerRow, csvPerRow);
    bench::reportRow(fmt::format("Held result, {} rows x {}: heap bytes per row (its CSV text per row, as exported)",
                                 rows, shape),
                     fmt::format("{:.1f} B", heldPerRow), fmt::format("{:.1f} B", csvPerRow), heldPerRow / csvPerRow,
                     2.0, 0, 0);
}

long fileKiB(const std::filesystem::path &file)
{
    std::error_code error;
    return static_cast<long>(std::filesystem::file_size(file, error) / 1024);
}

void benchCSV(const std::string &database)
{
    const auto sqlite3Path = vorn::VornBinaryLocator::locate("sqlite3");
    if (!sqlite3Path) {
        fmt::print("csv export: sqlite3 not found\n");
        return;
    }
    const std::filesystem::path folder = std::filesystem::path(database).parent_path();
    const std::filesystem::path oursFile = folder / fmt::format("vorndb-csv-bench-{}-ours.csv", getpid());
    const std::filesystem::path referenceFile = folder / fmt::format("vorndb-csv-bench-{}-sqlite3.csv", getpid());
    const std::vector<std::string> reference = {sqlite3Path->string(), "-csv", "-header", database, tableQuery};
    const auto referenceRun = [&] { return bench::Sample{bench::timeProgram(reference, referenceFile), 0}; };
    std::vector<bench::Sample> referencePeaks;
    for (int i = 0; i < 3; ++i) {
        referencePeaks.push_back(bench::runProgram(reference, referenceFile));
    }
    const long referenceKiB = bench::medianKiB(referencePeaks);

    const vorndb::QueryResult result = queryTable(database);
    const std::size_t rows = result.rows.size();
    const std::string size = fmt::format("{} rows x {} columns", rows, result.columns.size());
    fmt::print("csv: {} from {}\n", size, database);

    // The export step alone, the result held beforehand.
    const auto exportWork = [&] { exportCSV(result, oursFile); };
    const bench::Pairs step = bench::alternate(runs, [&] { return timed(exportWork); }, referenceRun);
    fmt::print("csv export step: {} ({} KiB); sqlite3 -csv whole {} ({} KiB); median ratio {:.3f}\n",
               seconds(step.oursSeconds()), fileKiB(oursFile), seconds(step.referenceSeconds()),
               fileKiB(referenceFile), step.ratio());
    bench::reportRow(fmt::format("CSV export step alone, a held result of {} with blobs and NULLs (sqlite3 -csv, "
                                 "whole process)",
                                 size),
                     seconds(step.oursSeconds()), seconds(step.referenceSeconds()), step.ratio(), 0.5,
                     peakKiBOf(exportWork), referenceKiB);

    // The query and the export as one program against the same.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::vector<std::string> ours = {self, "--query-export", database, oursFile.string()};
    const bench::Pairs whole =
        bench::alternate(runs, [&] { return bench::Sample{bench::timeProgram(ours), 0}; }, referenceRun);
    std::vector<bench::Sample> oursPeaks;
    for (int i = 0; i < 3; ++i) {
        oursPeaks.push_back(bench::runProgram(ours));
    }
    fmt::print("csv query + export: {}; sqlite3 -csv {}; median ratio {:.3f}\n", seconds(whole.oursSeconds()),
               seconds(whole.referenceSeconds()), whole.ratio());
    bench::reportRow(fmt::format("CSV query + export, {}: SQLiteSession query and the studio's file writer as "
                                 "one program (sqlite3 -csv, whole process)",
                                 size),
                     seconds(whole.oursSeconds()), seconds(whole.referenceSeconds()), whole.ratio(), 1.0,
                     bench::medianKiB(oursPeaks), referenceKiB);
    std::filesystem::remove(referenceFile);

    reportHeldResult(database, tableQuery, "5 columns with blobs and NULLs", oursFile);
    // The shape the studio's export benchmark runs: short texts, a real and a NULL every seventh row.
    reportHeldResult(database,
                     fmt::format("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < {}) "
                                 "SELECT x, 'name ' || x AS name, x * 0.25 AS score, CASE WHEN x % 7 = 0 THEN NULL "
                                 "ELSE 'says \"hi\", then leaves' END AS note FROM c",
                                 rows),
                     "4 columns of numbers and short texts", oursFile);
}

} // namespace

int main(int argc, char **argv)
{
    try {
        if (argc == 4 && std::string(argv[1]) == "--query-export") {
            return queryAndExport(argv[2], argv[3]);
        }
        const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 50;
        benchScanner(megabytes);
        if (argc > 2) {
            benchCSV(argv[2]);
        }
    } catch (const std::exception &error) {
        fmt::print(stderr, "benchmark failed: {}\n", error.what());
        return 1;
    }
    return 0;
}
