// Throughput of the SQL splitter and the safety rating on a generated 50 MB dump, and the CSV export of
// a 1,000,000-row result against `sqlite3 -csv` on the same rows. Medians of five runs.
//
//   vorndb_sqltools_bench [dump megabytes] [csv rows]

#include "BenchSupport.h"
#include "VornDBCore/DataExport/DataExportEngine.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornKit/Foundation/VornBinaryLocator.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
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
    splitWork();
    ratingWork();
    std::vector<double> split;
    std::vector<double> rating;
    for (int i = 0; i < runs; ++i) {
        split.push_back(secondsOf(splitWork));
        rating.push_back(secondsOf(ratingWork));
    }
    const double splitRate = size / bench::median(split);
    const double ratingRate = size / bench::median(rating);
    fmt::print("dump: {:.1f} MB, {} statements\n", size, vorndb::SQLAnalyzerAndFormatter::splitStatements(dump).size());
    fmt::print("splitter:        {:8.1f} MB/s ({:.3f} s)\n", splitRate, bench::median(split));
    fmt::print("safety rating:   {:8.1f} MB/s ({:.3f} s)\n", ratingRate, bench::median(rating));
    const double anyEngineSeconds = secondsOf(anyEngineWork);
    fmt::print("safety rating, any engine's reading: {:8.1f} MB/s ({:.3f} s)\n", size / anyEngineSeconds,
               anyEngineSeconds);
    // No tool to compare with: the splitter against its target of 100 MB/s, as a ratio of times.
    bench::reportRow(fmt::format("SQL splitter, {:.0f} MB dump (target)", size), fmt::format("{:.0f} MB/s", splitRate),
                     "100 MB/s", 100 / splitRate, peakKiBOf(splitWork), 0);
    bench::reportRow(fmt::format("SQL safety rating, {:.0f} MB dump (SQLite dialect)", size), fmt::format("{:.0f} MB/s", ratingRate),
                     "-", -1, peakKiBOf(ratingWork), 0);
}

void benchCSV(std::size_t rows)
{
    const std::filesystem::path database =
        std::filesystem::temp_directory_path() / fmt::format("vorndb-csv-bench-{}.sqlite", getpid());
    std::filesystem::remove(database);
    sqlite3 *db = nullptr;
    sqlite3_open(database.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t (id INTEGER, name TEXT, score REAL, note TEXT); BEGIN;", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &insert, nullptr);

    vorndb::QueryResult result;
    for (const char *name : {"id", "name", "score", "note"}) {
        result.columns.push_back({static_cast<int>(result.columns.size()), name, "", false});
    }
    result.rows.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const auto id = static_cast<std::int64_t>(i);
        const std::string name = fmt::format("user {}", i);
        const double score = static_cast<double>(i % 1000) / 8.0;
        const std::string note = i % 7 == 0 ? "says \"hi\", then leaves" : "plain note";
        result.rows.push_back(
            {id,
             {vorndb::DBCellValue::integer(id), vorndb::DBCellValue::text(name), vorndb::DBCellValue::real(score),
              i % 11 == 0 ? vorndb::DBCellValue::null() : vorndb::DBCellValue::text(note)},
             std::nullopt});
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, score);
        if (i % 11 == 0) {
            sqlite3_bind_null(insert, 4);
        } else {
            sqlite3_bind_text(insert, 4, note.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    const auto exportWork = [&] {
        const std::string csv = vorndb::DataExportEngine::exportCSV(result);
        std::ofstream("/dev/null", std::ios::binary).write(csv.data(), static_cast<std::streamsize>(csv.size()));
    };
    exportWork();
    std::vector<double> ours;
    std::vector<bench::Sample> reference;
    const auto sqlite3Path = vorn::VornBinaryLocator::locate("sqlite3");
    for (int i = 0; i < runs; ++i) {
        ours.push_back(secondsOf(exportWork));
        if (sqlite3Path) {
            reference.push_back(
                bench::runProgram({sqlite3Path->string(), "-csv", "-header", database.string(), "SELECT * FROM t"}));
        }
    }
    const double oursSeconds = bench::median(ours);
    if (!sqlite3Path) {
        fmt::print("csv export:      {:8.3f} s for {} rows; sqlite3 not found\n", oursSeconds, rows);
    } else {
        const double referenceSeconds = bench::medianSeconds(reference);
        fmt::print("csv export:      {:8.3f} s for {} rows; sqlite3 -csv {:.3f} s; ratio {:.2f}\n", oursSeconds, rows,
                   referenceSeconds, oursSeconds / referenceSeconds);
        bench::reportRow(fmt::format("CSV export, {} rows x 4 columns (sqlite3 -csv)", rows),
                         fmt::format("{:.2f} s", oursSeconds), fmt::format("{:.2f} s", referenceSeconds),
                         oursSeconds / referenceSeconds, peakKiBOf(exportWork), bench::medianKiB(reference));
    }
    std::filesystem::remove(database);
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 50;
    const std::size_t rows = argc > 2 ? std::stoul(argv[2]) : 1000000;
    benchScanner(megabytes);
    benchCSV(rows);
    return 0;
}
