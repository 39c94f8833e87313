// A 100-row page deep in a large SQLite table and the listing of the file's schema, each against the
// sqlite3 library or shell on the same file in the same run, alternating sides:
//   in process     SQLiteSession::fetchTablePage with the table's columns described once beforehand, as
//                  the studio does per schema load, against the statement the session ran, prepared and
//                  stepped through the sqlite3 C API with every cell read: the session's own overhead;
//   whole process  this program opening a session for that one page and printing it, against the sqlite3
//                  shell running the same statement: start-up included on both sides;
//   listing        `vorndb tables FILE` against `sqlite3 FILE .tables`.
// Sessions open the file read-write, as a new connection does. Medians of several rounds (21 by default)
// and of the per-round ratios;
// peaks are resident peaks: in process one more run in a child of its own, programs under GNU time.
//   vorndb_sqlite_file_bench FILE VORNDB [rounds]      FILE from bench/make-table.py (table t)
#include "../BenchSupport.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vorndb;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t pageOffset = 500000;
constexpr std::int64_t pageLimit = 100;

double secondsOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string milliseconds(double seconds)
{
    return fmt::format("{:.2f} ms", seconds * 1000);
}

// "1,000,000"
std::string grouped(std::int64_t number)
{
    std::string digits = std::to_string(number);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

std::string mib(long kib)
{
    return fmt::format("{:.1f}", static_cast<double>(kib) / 1024);
}

TablePageRequest pageRequest(std::vector<TableColumnInfo> columns)
{
    return TablePageRequest{.table = "t", .offset = pageOffset, .limit = pageLimit, .knownColumns = std::move(columns)};
}

// The engine alone: the statement prepared, stepped and every cell read, nothing kept.
class BareConnection {
public:
    explicit BareConnection(const std::string &path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + path);
        }
    }
    ~BareConnection() { sqlite3_close_v2(db_); }
    BareConnection(const BareConnection &) = delete;
    BareConnection &operator=(const BareConnection &) = delete;

    std::size_t page(const std::string &sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        const int columns = sqlite3_column_count(statement);
        std::size_t rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER: checksum_ += static_cast<std::uint64_t>(sqlite3_column_int64(statement, i)); break;
                case SQLITE_FLOAT: checksum_ += static_cast<std::uint64_t>(sqlite3_column_double(statement, i)); break;
                case SQLITE_NULL: break;
                case SQLITE_BLOB:
                    checksum_ += sqlite3_column_blob(statement, i) != nullptr ? 1 : 0;
                    checksum_ += static_cast<std::uint64_t>(sqlite3_column_bytes(statement, i));
                    break;
                default:
                    checksum_ += sqlite3_column_text(statement, i) != nullptr ? 1 : 0;
                    checksum_ += static_cast<std::uint64_t>(sqlite3_column_bytes(statement, i));
                }
            }
            ++rows;
        }
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3 *db_ = nullptr;
    std::uint64_t checksum_ = 0;
};

void checkRows(std::size_t rows, const char *side)
{
    if (rows != static_cast<std::size_t>(pageLimit)) {
        throw std::runtime_error(fmt::format("{} read {} rows instead of {}", side, rows, pageLimit));
    }
}

// One page as a process of its own: the session opened as the studio opens a file, the columns given.
int onePage(const std::string &path, const std::string &columnsJSON)
{
    SQLiteSession session(path, false, false);
    const QueryResult page =
        session.fetchTablePage(pageRequest(nlohmann::json::parse(columnsJSON).get<std::vector<TableColumnInfo>>()));
    std::string out;
    for (const QueryRowRef row : page.rows) {
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            out += (i > 0 ? "|" : "") + row.values[i].displayString();
        }
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

struct Pair {
    std::vector<double> ours, reference, ratios;
    void add(double o, double r)
    {
        ours.push_back(o);
        reference.push_back(r);
        ratios.push_back(o / r);
    }
};

// Rounds in turns, the side that goes first alternating; the first round warms caches and is dropped.
Pair alternate(int rounds, const std::function<double()> &ours, const std::function<double()> &reference)
{
    Pair pair;
    for (int i = 0; i <= rounds; ++i) {
        double o = 0;
        double r = 0;
        if (i % 2 == 0) {
            o = ours();
            r = reference();
        } else {
            r = reference();
            o = ours();
        }
        if (i > 0) {
            pair.add(o, r);
        }
    }
    return pair;
}

// A program timed by the rounds; its peak memory the median of a few runs under GNU time.
struct Program {
    std::vector<std::string> command;
    double operator()() const { return bench::timeProgram(command); }
    long peakKiB() const
    {
        std::vector<bench::Sample> samples;
        for (int i = 0; i < 3; ++i) {
            samples.push_back(bench::runProgram(command));
        }
        return bench::medianKiB(samples);
    }
};

// The row's ratio is the median of the per-round ratios; `target` (when given) the most it should be.
void report(const std::string &label, const Pair &pair, long oursKiB, long referenceKiB,
            std::optional<double> target = std::nullopt)
{
    const double ours = bench::median(pair.ours);
    const double reference = bench::median(pair.reference);
    const double ratio = bench::median(pair.ratios);
    fmt::print("{}\n  ours {}   reference {}   median of per-round ratios {:.3f}", label, milliseconds(ours),
               milliseconds(reference), ratio);
    if (oursKiB > 0) {
        fmt::print("   peak {} / {} MiB", mib(oursKiB), mib(referenceKiB));
    }
    fmt::print("\n");
    if (target) {
        bench::reportRow(label, milliseconds(ours), milliseconds(reference), ratio, *target, oursKiB, referenceKiB);
    } else {
        bench::reportRow(label, milliseconds(ours), milliseconds(reference), ratio, oursKiB, referenceKiB);
    }
}

void inProcess(const std::string &path, const std::string &size, int rounds)
{
    // The statement the session is expected to run, checked below; both peaks are taken first, from a
    // parent that holds no connection yet.
    const std::string sql =
        fmt::format("SELECT * FROM \"t\" ORDER BY \"id\" LIMIT {} OFFSET {};", pageLimit, pageOffset);
    const long oursKiB =
        bench::inChild([&] {
            SQLiteSession session(path, false, false);
            const auto request = pageRequest(session.describeTable(std::nullopt, "t").columns);
            return secondsOf([&] { checkRows(session.fetchTablePage(request).rows.size(), "session"); });
        }).peakKiB;
    const long referenceKiB = bench::inChild([&] {
                                  BareConnection bare(path);
                                  return secondsOf([&] { checkRows(bare.page(sql), "sqlite3 C API"); });
                              }).peakKiB;
    SQLiteSession session(path, false, false);
    const auto request = pageRequest(session.describeTable(std::nullopt, "t").columns);
    const std::string ran = session.fetchTablePage(request).executedSQL;
    if (ran != sql) {
        throw std::runtime_error("the session ran " + ran + " instead of " + sql);
    }
    BareConnection bare(path);
    fmt::print("statement: {}\n", sql);
    const Pair pair = alternate(
        rounds, [&] { return secondsOf([&] { checkRows(session.fetchTablePage(request).rows.size(), "session"); }); },
        [&] { return secondsOf([&] { checkRows(bare.page(sql), "sqlite3 C API"); }); });
    report(fmt::format("Page of 100 rows at offset 500,000 of {}, in process: SQLiteSession::fetchTablePage "
                       "(same SELECT through the sqlite3 C API)",
                       size),
           pair, oursKiB, referenceKiB);
}

void wholeProcess(const std::string &path, const std::string &size, int rounds)
{
    SQLiteSession session(path, false, false);
    const auto columns = session.describeTable(std::nullopt, "t").columns;
    const std::string sql = session.fetchTablePage(pageRequest(columns)).executedSQL;
    session.close();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const Program ours{{self, "--page", path, nlohmann::json(columns).dump()}};
    const Program reference{{"sqlite3", path, sql}};
    const Pair pair = alternate(rounds, ours, reference);
    report(fmt::format("Same page of {}, whole process: a program opening SQLiteSession for it (sqlite3 FILE "
                       "SELECT)",
                       size),
           pair, ours.peakKiB(), reference.peakKiB());
}

void listing(const std::string &path, const std::string &vorndb, const std::string &size, std::size_t tables,
             int rounds)
{
    const Program ours{{vorndb, "tables", path}};
    const Program reference{{"sqlite3", path, ".tables"}};
    const Pair pair = alternate(rounds, ours, reference);
    report(fmt::format("vorndb tables, {} tables, one of {} (sqlite3 FILE .tables)", tables, size), pair,
           ours.peakKiB(), reference.peakKiB(), 1.5);
}

} // namespace

int main(int argc, char **argv)
{
    try {
        if (argc == 4 && std::string(argv[1]) == "--page") {
            return onePage(argv[2], argv[3]);
        }
        if (argc < 3) {
            fmt::print(stderr, "usage: vorndb_sqlite_file_bench FILE VORNDB [rounds]\n");
            return 2;
        }
        const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 21;
        const std::string path = argv[1];
        std::string size;
        std::size_t tables = 0;
        {
            SQLiteSession session(path, true, false);
            size = grouped(session.describeTable(std::nullopt, "t").rowCount.value_or(0)) + " rows";
            for (const SchemaObject &object : session.listSchemaObjects()) {
                tables += object.kind == SchemaObjectKind::table ? 1 : 0;
            }
        }
        fmt::print("{}: {} tables, t of {}; medians of {} rounds, sides in turns\n", path, tables, size, rounds);
        inProcess(path, size, rounds);
        wholeProcess(path, size, rounds);
        listing(path, argv[2], size, tables, rounds);
    } catch (const std::exception &error) {
        fmt::print(stderr, "benchmark failed: {}\n", error.what());
        return 1;
    }
    return 0;
}
