// Times one 5,000-row table page through psql and mariadb in the same run, alternating:
//   driver   the client driver's run of the page statement: client, parsing and building the result;
//   bare     the same client with the same command line, environment and standard input, its output
//            captured unread;
//   plain    the client as a user would run it (psql -c, mariadb -e) with the same query.
// drv/bare is the median of the per-round ratios of driver to bare (the driver's own overhead, measured
// end to end and so as noisy as the machine); overhead is (bare + parse) / bare, with parse the in-process
// time of parsing the captured output and building the result. Needs the test servers' variables (scripts/services,
// then source its env.sh). Usage: vorndb_cli_paging_bench [iterations]
#include "../BenchSupport.h"
#include "VornDBCore/ClientPrograms/CLIClientScript.h"
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"
#include "VornDBCore/ClientPrograms/MySQLClientProgram.h"
#include "VornDBCore/ClientPrograms/PostgreSQLClientProgram.h"
#include "VornDBCore/Models/UUID.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace vorndb;

namespace {

using Clock = std::chrono::steady_clock;

// An unset variable comes back as an empty string, the same as one set to nothing, so callers test
// with empty(). The null check matters because a std::string can't be built from a null pointer.
std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Takes its own copy, so sorting leaves the caller's round order alone. An even count gives the
// upper of the two middle values: of 4 it takes index 2, the third smallest. The list must not be
// empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The work hands results back through what it captures. Freeing the temporaries it creates falls
// inside the measured time.
double timeMs(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What differs between the clients. createSQL is an fmt pattern in which {0} stands for the table
// name, so other braces would have to be doubled. plainArguments must end with the option that
// takes a statement, since the query is appended right after it.
struct Engine {
    std::string label;
    DatabaseConnectionProfile profile;
    std::string password;
    std::string createSQL;
    std::vector<std::string> plainArguments;
    vorn::VornProcessRunner::Environment plainEnvironment;
};

void benchEngine(const Engine &engine, int iterations)
{
    const CLIProcessDatabaseDriver driver;
    const auto executable = CLIProcessDatabaseDriver::locateBinary(engine.profile.engine);
    // Leaving here comes before the table is created, so there is nothing to drop.
    if (!executable) {
        fmt::print("{}: client not found\n", engine.label);
        return;
    }
    // The random part keeps runs sharing a server apart. It is lower case, so the unquoted name in
    // CREATE TABLE and the quoted one used later are the same table in PostgreSQL, which folds
    // unquoted names to lower case.
    const std::string table = "bench_page_" + UUID::random().lowercasedUUIDString().substr(0, 8);
    const auto run = [&](const std::string &sql) {
        return driver.executeQuery({engine.profile, engine.password}, sql);
    };
    // The pattern is known at run time, so fmt::runtime is needed to pass it by fmt's compile-time
    // check.
    run(fmt::format(fmt::runtime(engine.createSQL), table));
    const bool mysql = engine.profile.engine == DatabaseEngine::mysql;
    // MySQL reads double quotes as a string literal by default, hence the backticks.
    const std::string quoted = mysql ? "`" + table + "`" : "\"" + table + "\"";
    const std::string pageSQL = "SELECT * FROM " + quoted + " LIMIT 5000 OFFSET 0;";

    // Built once, outside the timed parts. Its input feeds the bare client, and the same script is
    // later needed to parse what that client printed.
    const auto script = mysql ? CLIClientScript::forMySQL(pageSQL) : CLIClientScript::forPostgreSQL(pageSQL);
    const auto invocation = mysql ? MySQLClientProgram::invocation({engine.profile, engine.password}, false, false)
                                  : PostgreSQLClientProgram::invocation({engine.profile, engine.password}, false);
    auto plainArguments = engine.plainArguments;
    plainArguments.push_back(pageSQL);

    std::vector<double> driverMs, bareMs, plainMs, parseMs, pairedRatios;
    std::string captured;
    std::size_t rows = 0;
    for (int i = 0; i < iterations + 1; ++i) { // the first round warms caches and is not counted
        const auto throughDriver = [&] { return timeMs([&] { rows = run(pageSQL).rows.size(); }); };
        const auto bareClient = [&] {
            return timeMs([&] {
                // Replaces the previous round's output, so the parsing below works on this round's
                // text.
                captured = vorn::VornProcessRunner::run(*executable, invocation.arguments,
                                                        {.environment = invocation.environment,
                                                         .captureFullStdout = true,
                                                         .standardInput = script.input})
                               .stdout;
            });
        };
        // The side going first alternates, so that neither gains from the other's warm caches.
        double d = 0;
        double b = 0;
        // With 15 counted rounds, numbered 1 to 15, the bare client goes first in 8 and the driver
        // in 7.
        if (i % 2 == 0) {
            d = throughDriver();
            b = bareClient();
        } else {
            b = bareClient();
            d = throughDriver();
        }
        // Its output is captured as well, so the plain client also pays for having its page read,
        // and then dropped.
        const double p = timeMs([&] {
            vorn::VornProcessRunner::run(*executable, plainArguments,
                                         {.environment = engine.plainEnvironment, .captureFullStdout = true});
        });
        // Must follow the bare run, which fills the captured text. No process is started here, so
        // this is parsing and building alone.
        const double parse = timeMs([&] {
            const auto parsed = mysql ? MySQLClientProgram::parseOutput(captured, script, pageSQL)
                                      : PostgreSQLClientProgram::parseOutput(captured, script, pageSQL);
            rows = parsed.rows.size();
        });
        if (i > 0) {
            driverMs.push_back(d);
            bareMs.push_back(b);
            plainMs.push_back(p);
            parseMs.push_back(parse);
            // Both times come from one round, so a slow spell of the machine tends to hit both: 52
            // ms over 50 ms gives 1.04.
            pairedRatios.push_back(d / b);
        }
    }
    run("DROP TABLE " + quoted);
    const double bare = median(bareMs);
    // drv/plain divides two medians, while drv/bare is a median of ratios, so they can't be
    // derived from each other. For overhead, a bare run of 40 ms and a parse of 1 ms give 41 / 40
    // = 1.025.
    fmt::print("{:<8} {:>5} {:>9.2f} {:>9.2f} {:>9.2f} {:>8.3f} {:>9.3f} {:>9.3f} {:>9.3f}\n", engine.label, rows,
               median(plainMs), bare, median(driverMs), median(parseMs), median(pairedRatios),
               median(driverMs) / median(plainMs), (bare + median(parseMs)) / bare);
    bench::reportRow(fmt::format("Page of 5,000 rows through {}: driver (bare client)", engine.label),
                     fmt::format("{:.1f} ms", median(driverMs)), fmt::format("{:.1f} ms", bare),
                     median(pairedRatios), 1.05, 0, 0);
}

} // namespace

int main(int argc, char **argv)
{
    // Text that isn't a number reads as 0 and is raised to 1, which leaves median at least one
    // value.
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<Engine> engines;
    // The port variable alone decides whether this client takes part; the others may be empty.
    if (!env("PGPORT").empty()) {
        Engine pg;
        pg.label = "psql";
        pg.profile.engine = DatabaseEngine::postgresql;
        pg.profile.host = env("PGHOST");
        pg.profile.port = std::stoll(env("PGPORT"));
        pg.profile.username = env("PGUSER");
        pg.profile.database = env("PGDATABASE");
        pg.password = env("PGPASSWORD");
        // Exactly one page of 5,000 rows, with NULL notes in the 714 rows whose number divides by
        // 7.
        pg.createSQL = "CREATE TABLE {0} AS SELECT g AS id, 'name-' || g AS name, g * 1.25 AS amount, "
                       "now() - g * interval '1 minute' AS created, CASE WHEN g % 7 = 0 THEN NULL ELSE 'note' END "
                       "AS note FROM generate_series(1, 5000) g";
        // -X keeps a user's psqlrc from changing the output or adding work.
        pg.plainArguments = {"-X", "-h", pg.profile.host, "-p", env("PGPORT"), "-U", pg.profile.username, "-c"};
        pg.plainEnvironment = {{"PGPASSWORD", pg.password}, {"PGDATABASE", pg.profile.database}};
        engines.push_back(pg);
    }
    if (!env("MYSQL_TCP_PORT").empty()) {
        Engine my;
        my.label = "mariadb";
        my.profile.engine = DatabaseEngine::mysql;
        my.profile.host = env("MYSQL_HOST");
        my.profile.port = std::stoll(env("MYSQL_TCP_PORT"));
        my.profile.username = env("MYSQL_USER");
        my.profile.database = env("MYSQL_DATABASE");
        my.password = env("MYSQL_PWD");
        // The same columns and NULL pattern as for psql. seq_1_to_5000 comes from MariaDB's
        // Sequence engine, so the server must offer it.
        my.createSQL = "CREATE TABLE {0} AS SELECT seq AS id, CONCAT('name-', seq) AS name, seq * 1.25 AS amount, "
                       "NOW() - INTERVAL seq MINUTE AS created, IF(seq % 7 = 0, NULL, 'note') AS note "
                       "FROM seq_1_to_5000";
        my.plainArguments = {"-h",
                             my.profile.host,
                             "-P",
                             env("MYSQL_TCP_PORT"),
                             "-u",
                             my.profile.username,
                             "--database=" + my.profile.database,
                             "-e"};
        // Passed by environment, which keeps the password off the command line.
        my.plainEnvironment = {{"MYSQL_PWD", my.password}};
        engines.push_back(my);
    }
    if (engines.empty()) {
        fmt::print("no server: start scripts/services and source its env.sh\n");
        return 1;
    }
    fmt::print("median of {} runs, milliseconds\n", iterations);
    // The widths match those of the row benchEngine prints, so the two formats change together.
    fmt::print("{:<8} {:>5} {:>9} {:>9} {:>9} {:>8} {:>9} {:>9} {:>9}\n", "client", "rows", "plain", "bare", "driver",
               "parse", "drv/bare", "drv/plain", "overhead");
    // A client that isn't found prints its message and the next one still runs; the exit status
    // stays 0.
    for (const auto &engine : engines) {
        benchEngine(engine, iterations);
    }
    return 0;
}
