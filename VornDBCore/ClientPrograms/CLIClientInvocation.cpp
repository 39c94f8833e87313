// Command lines and environments of the database clients, and one run of a client.
#include "VornDBCore/ClientPrograms/CLIClientScript.h"
#include "VornDBCore/ClientPrograms/CLIClientTextGuard.h"
#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

namespace vorndb {
namespace {

double millisecondsSince(CLIProcessDatabaseDriver::Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(CLIProcessDatabaseDriver::Clock::now() - start).count();
}

// The mysql client repeats a failing statement between two rules of dashes before its error: the
// statement is the user's own text (secrets included), and the error says enough without it.
std::string withoutEchoedStatement(const std::string &message)
{
    static constexpr std::string_view rule = "--------------\n";
    std::string_view text = message;
    if (text.starts_with(rule)) {
        if (const auto close = text.find("\n" + std::string(rule), rule.size() - 1); close != std::string_view::npos) {
            text.remove_prefix(close + 1 + rule.size());
        }
    }
    return std::string(vorn::UnicodeText::trimmed(text));
}

vorn::VornProcessResult runClient(const std::filesystem::path &executable,
                                  const CLIProcessDatabaseDriver::ClientInvocation &invocation,
                                  const std::shared_ptr<vorn::VornProcessCancellation> &cancellation,
                                  std::optional<std::string_view> standardInput = std::nullopt)
{
    auto result = vorn::VornProcessRunner::run(executable, invocation.arguments,
                                               {.environment = invocation.environment,
                                                .captureFullStdout = true,
                                                .cancellation = cancellation,
                                                .stdoutLimit = CLIProcessDatabaseDriver::clientOutputLimit,
                                                .standardInput = standardInput});
    if (result.exitCode != 0) {
        throw DatabaseDriverError::queryFailed(withoutEchoedStatement(result.stderrString()));
    }
    return result;
}

// Standard output as UTF-8 text; copied only when it needs repair.
std::string textOf(vorn::VornProcessResult &output)
{
    return vorn::utf8::isValid(output.stdout) ? std::move(output.stdout) : output.stdoutString();
}

// Debian installs MariaDB's client under the name mysql too, as a link to mariadb.
bool isMariaDBClient(const std::filesystem::path &executable)
{
    std::error_code error;
    const auto resolved = std::filesystem::canonical(executable, error);
    const std::string name = (error ? executable : resolved).filename().string();
    if (name.starts_with("mariadb")) {
        return true;
    }
    try {
        const auto version = vorn::VornProcessRunner::run(executable, {"--version"});
        return version.stdoutString().find("MariaDB") != std::string::npos;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

CLIProcessDatabaseDriver::ClientInvocation
CLIProcessDatabaseDriver::postgreSQLInvocation(const DatabaseConnectionProfile &profile, const std::string &host,
                                               std::int64_t port, const std::optional<std::string> &password,
                                               bool readOnlyTransaction)
{
    // Quiet: no command tags, so a statement without a result set prints nothing at all. Never a password
    // prompt: without a terminal psql would read the answer from the statements on standard input.
    ClientInvocation invocation;
    invocation.arguments = {"-X", "-w", "-q", "--csv", "-v", "ON_ERROR_STOP=1", "-h", host, "-p", std::to_string(port)};
    if (!profile.username.empty()) {
        invocation.arguments.insert(invocation.arguments.end(), {"-U", profile.username});
    }

    // UTF-8 from the first byte: without it psql takes the server's default, and under SJIS, BIG5 or GBK
    // it reads a "\\" after another byte as half of a character, not as the quote or command we saw.
    vorn::VornProcessRunner::Environment environment{{"PGCLIENTENCODING", "UTF8"},
                                                     {"PGCONNECT_TIMEOUT", "10"},
                                                     {"PGSSLMODE", profile.useSSL ? "require" : "prefer"}};
    if (password && !password->empty()) {
        environment["PGPASSWORD"] = *password;
    }
    // In the environment, not after "-d": psql reads a "-d" value holding "=" as a whole connection
    // string, which could send the password to another server.
    if (!profile.database.empty()) {
        environment["PGDATABASE"] = profile.database;
    }
    // Floats at round-trip precision and bytea in one form whatever the role or database sets: a key read
    // with fewer digits names another row, and escape-form bytea reads differently per setting.
    std::string options = "-c extra_float_digits=3 -c bytea_output=hex";
    if (readOnlyTransaction) {
        options += " -c default_transaction_read_only=on";
    }
    environment["PGOPTIONS"] = std::move(options);
    invocation.environment = std::move(environment);
    return invocation;
}

CLIProcessDatabaseDriver::ClientInvocation
CLIProcessDatabaseDriver::mySQLInvocation(const DatabaseConnectionProfile &profile, const std::string &host,
                                          std::int64_t port, const std::optional<std::string> &password,
                                          bool mariaDBClient, bool readOnlyTransaction)
{
    // XML: the batch form prints NULL and the text 'NULL' alike and column names unescaped. Binary mode
    // turns the client's own commands off for a text read from standard input. Without local-infile the
    // client never reads a file of this machine when a LOAD DATA LOCAL asks for one. Binary values as hex:
    // printed raw, a NUL would read as a blank and bytes that are not UTF-8 as repaired text.
    ClientInvocation invocation;
    invocation.arguments = {"--batch",
                            "--xml",
                            "--binary-mode",
                            "--binary-as-hex",
                            "--local-infile=0",
                            "--default-character-set=utf8mb4",
                            "--connect-timeout=10",
                            "-h",
                            host,
                            "-P",
                            std::to_string(port)};
    if (!profile.username.empty()) {
        invocation.arguments.insert(invocation.arguments.end(), {"-u", profile.username});
    }
    if (profile.useSSL) {
        // MariaDB's client has no --ssl-mode; its --ssl asks for an encrypted link the same way.
        invocation.arguments.emplace_back(mariaDBClient ? "--ssl" : "--ssl-mode=REQUIRED");
    }
    // One argument, so a name starting with "-" cannot read as an option.
    if (!profile.database.empty()) {
        invocation.arguments.push_back("--database=" + profile.database);
    }
    // For the session, not one transaction, so a COMMIT in the text does not end it.
    if (readOnlyTransaction) {
        invocation.arguments.emplace_back("--init-command=SET SESSION TRANSACTION READ ONLY");
    }
    invocation.environment = vorn::VornProcessRunner::Environment{};
    if (password && !password->empty()) {
        (*invocation.environment)["MYSQL_PWD"] = *password;
    }
    return invocation;
}

CLIProcessDatabaseDriver::ClientInvocation
CLIProcessDatabaseDriver::duckDBInvocation(const DatabaseConnectionProfile &profile)
{
    std::string database = profile.filePath.value_or("");
    if (database.empty()) {
        database = ":memory:";
    } else if (database.starts_with('-')) {
        database = "./" + database; // never read as an option
    }
    // The statements come on standard input: -bail stops the client at the first failing chunk, so a
    // chunk its line reader cut inside a quoted run (which the engine refuses) is the last it reads.
    ClientInvocation invocation;
    invocation.arguments = {"-json", "-bail"};
    if (profile.readOnly && database != ":memory:") {
        invocation.arguments.emplace_back("-readonly");
    }
    invocation.arguments.push_back(database);
    return invocation;
}

std::filesystem::path CLIProcessDatabaseDriver::requireClient(DatabaseEngine engine) const
{
    if (auto found = locator_(engine)) {
        return *found;
    }
    const char *name = engine == DatabaseEngine::postgresql ? "psql"
                       : engine == DatabaseEngine::mysql    ? "mysql"
                                                            : "duckdb";
    throw DatabaseDriverError::binaryNotInstalled(engine, name, installHint(engine));
}

QueryResult CLIProcessDatabaseDriver::runPostgreSQL(const DatabaseConnectionProfile &profile, const std::string &host,
                                                    std::int64_t port, const std::string &sql,
                                                    const std::optional<std::string> &password,
                                                    Clock::time_point startTime, const RunOptions &options) const
{
    const auto script = CLIClientScript::forPostgreSQL(sql, options.readOnlyTransaction);
    if (script.statementCount == 0) {
        QueryResult nothing; // only blanks and comments, as the SQLite session runs them
        nothing.executedSQL = sql;
        return nothing;
    }
    const auto executable = requireClient(DatabaseEngine::postgresql);
    const auto invocation = postgreSQLInvocation(profile, host, port, password, options.readOnlyTransaction);
    auto output = runClient(executable, invocation, options.cancellation, script.input);
    auto result = parsePostgreSQLOutput(textOf(output), script, sql);
    result.executionMs = millisecondsSince(startTime);
    return result;
}

QueryResult CLIProcessDatabaseDriver::runMySQL(const DatabaseConnectionProfile &profile, const std::string &host,
                                               std::int64_t port, const std::string &sql,
                                               const std::optional<std::string> &password, Clock::time_point startTime,
                                               const RunOptions &options) const
{
    const auto script = CLIClientScript::forMySQL(sql);
    const auto executable = requireClient(DatabaseEngine::mysql);
    const bool mariaDB = profile.useSSL && isMariaDBClient(executable);
    const auto invocation = mySQLInvocation(profile, host, port, password, mariaDB, options.readOnlyTransaction);
    auto output = runClient(executable, invocation, options.cancellation, script.input);
    auto result = parseMySQLOutput(textOf(output), script, sql);
    result.executionMs = millisecondsSince(startTime);
    return result;
}

QueryResult CLIProcessDatabaseDriver::runDuckDB(const DatabaseConnectionProfile &profile, const std::string &sql,
                                                Clock::time_point startTime, const RunOptions &options) const
{
    CLIClientTextGuard::refuseClientCommands(sql, DatabaseEngine::duckdb);
    const auto executable = requireClient(DatabaseEngine::duckdb);
    const auto invocation = duckDBInvocation(profile);
    // A read-only profile's engine reaches nothing outside its database: no file, URL, extension or
    // attached database, read or written. The setting cannot be turned back on in the same run.
    const std::string_view closedOff = profile.readOnly ? "SET enable_external_access = false;\n" : "";
    const auto output = runClient(executable, invocation, options.cancellation, std::string(closedOff) + sql + "\n");
    auto result = parseDuckDBJSONOutput(output.stdout, sql);
    result.executionMs = millisecondsSince(startTime);
    return result;
}

} // namespace vorndb
