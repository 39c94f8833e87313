// A private PostgreSQL server stopped while the client driver waits for a table page, then started again.
// The shared test servers stay untouched: other tests use them at the same time.
#include "../ClientPrograms/CLIDriverTestSupport.h"
#include "FaultTestSupport.h"

#include "VornDBCore/ClientPrograms/CLIProcessDatabaseDriver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <pwd.h>
#include <unistd.h>

namespace vorndb {
namespace {

using namespace std::chrono_literals;

// setpriv replaces itself with the command it is given, so the process the test starts becomes the
// server itself and signals sent to its pid reach postgres directly.
constexpr const char *kSetpriv = "/usr/bin/setpriv";

// Picks the greatest version folder that contains initdb, comparing paths as text, so 16 wins over
// 15. With the error code, an absent parent folder yields an empty iteration instead of an
// exception, and the fixed path is returned for missing() to report.
std::filesystem::path postgreSQLBin()
{
    std::filesystem::path newest;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        if (std::filesystem::exists(entry.path() / "bin/initdb") && entry.path() > newest) {
            newest = entry.path();
        }
    }
    return newest.empty() ? std::filesystem::path("/usr/lib/postgresql/15/bin") : newest / "bin";
}

// A server of the test's own, run as the unprivileged postgres account (it refuses root), trusting local
// TCP logins, without durability: it only has to live as long as the test.
class PrivatePostgreSQL {
public:
    // Prepares the data directory without starting the server. It needs root for the ownership
    // change and the account switch, so callers ask missing() first; a failed step throws and
    // leaves no server behind.
    explicit PrivatePostgreSQL(const std::filesystem::path &folder)
        : bin_(postgreSQLBin()), folder_(folder / "pg"), port_(test::freeLoopbackPort())
    {
        const passwd *account = ::getpwnam("postgres");
        if (account == nullptr) {
            throw std::runtime_error("no postgres account");
        }
        // The account must reach its folder through the test's private one.
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                     std::filesystem::perm_options::add);
        // The folder is created by root and then handed over, because initdb runs as postgres and
        // must be able to create the data directory inside it.
        std::filesystem::create_directories(folder_);
        if (::chown(folder_.c_str(), account->pw_uid, account->pw_gid) != 0) {
            throw std::runtime_error("cannot hand the folder to postgres");
        }
        test::runStep(kSetpriv,
                      asPostgres({(bin_ / "initdb").string(), "-D", data(), "-U", "postgres", "--auth=trust", "-E",
                                  "UTF8", "--locale=C.UTF-8", "--no-sync", "--no-instructions"}),
                      folder_);
    }

    // An immediate shutdown still removes the server's shared memory, which a SIGKILL would leave behind.
    ~PrivatePostgreSQL()
    {
        // There is nothing to stop when start() was never called or the server has already exited.
        // Otherwise this runs before the member's own destructor, which would use SIGKILL.
        if (server_ && server_->isRunning()) {
            stop(SIGQUIT);
        }
    }
    PrivatePostgreSQL(const PrivatePostgreSQL &) = delete;
    PrivatePostgreSQL &operator=(const PrivatePostgreSQL &) = delete;

    // Serves for the first start and for restarts: port and data directory stay the same, so a
    // profile taken earlier still leads to the server and its tables are still there.
    void start()
    {
        // The old process object must go first. A plain assignment would launch the new server
        // before destroying the old object, and both would claim the same port and data directory.
        server_.reset();
        // No Unix socket; TCP on loopback only.
        server_ = std::make_unique<test::BackgroundProcess>(
            kSetpriv,
            asPostgres({(bin_ / "postgres").string(), "-D", data(), "-p", std::to_string(port_), "-k", "", "-c",
                        "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "full_page_writes=off"}),
            folder_ / "server.log", folder_);
        CLIProcessDatabaseDriver driver;
        // Readiness means a successful login, not an open port, since postgres already accepts TCP
        // connections while it still turns sessions away during startup. A server that has died
        // also ends the wait with true, so the check below asks again whether it is running and
        // reports its log at once rather than after the full limit.
        const bool ready = test::waitUntil([&] {
            try {
                driver.testConnection({profile(), std::nullopt});
                return true;
            } catch (const std::exception &) {
                return !server_->isRunning();
            }
        });
        if (!ready || !server_->isRunning()) {
            throw std::runtime_error("postgres did not start: " + server_->log());
        }
    }

    // SIGINT is a fast shutdown, which ends the sessions; SIGQUIT an immediate one, as after a crash.
    void stop(int signal)
    {
        // Only the main server process gets the signal; it ends its own session processes.
        // Returning after the exit means that later connection attempts meet a closed port.
        server_->signal(signal);
        server_->waitForExit();
    }

    // Carries no password; the logins work because initdb set up trust authentication.
    DatabaseConnectionProfile profile() const
    {
        DatabaseConnectionProfile profile;
        profile.engine = DatabaseEngine::postgresql;
        profile.host = "127.0.0.1";
        profile.port = port_;
        profile.username = "postgres";
        profile.database = "postgres";
        return profile;
    }

    // Names the first thing this machine lacks, or nothing when the constructor's needs are met.
    // The account comes first because the constructor throws without it.
    static std::optional<std::string> missing()
    {
        if (::getpwnam("postgres") == nullptr) {
            return "the postgres account (apt install postgresql-15)";
        }
        const auto bin = postgreSQLBin();
        return test::missingPrerequisite({bin / "initdb", bin / "postgres", kSetpriv}, true);
    }

private:
    std::string data() const { return (folder_ / "data").string(); }
    static std::vector<std::string> asPostgres(std::vector<std::string> command)
    {
        // The double dash ends setpriv's own options, so flags such as -D go to the PostgreSQL
        // program. Changing the group also obliges setpriv to be told what to do with
        // supplementary groups, hence --init-groups.
        std::vector<std::string> arguments{"--reuid=postgres", "--regid=postgres", "--init-groups", "--"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return arguments;
    }

    std::filesystem::path bin_;
    std::filesystem::path folder_;
    std::int64_t port_;
    std::unique_ptr<test::BackgroundProcess> server_;
};

struct StopCase {
    const char *name;
    int signal;
};

void PrintTo(const StopCase &stop, std::ostream *out)
{
    *out << stop.name;
}

class PostgreSQLStoppedDuringATablePage : public ::testing::TestWithParam<StopCase> {};

// One driver object goes through the whole sequence: a page cut off midway, a page requested while
// nothing listens, and a normal page after the restart.
TEST_P(PostgreSQLStoppedDuringATablePage, ThePageFailsClearlyAndTheSameDriverPagesAgainOnceTheServerIsBack)
{
    const auto missing = PrivatePostgreSQL::missing();
    VORN_REQUIRE_SERVICE(!missing, *missing);
    vorn::test::TempDir folder;
    PrivatePostgreSQL server(folder.path());
    server.start();
    const auto profile = server.profile();
    const CLIProcessDatabaseDriver driver;
    const auto run = [&](const std::string &sql) { return driver.executeQuery({profile, std::nullopt}, sql); };
    // The view's filter sleeps 600 seconds for a row before it can pass, so a page from it is
    // still running whenever the stop arrives. pg_sleep returns void, whose text form is empty,
    // which makes the condition valid SQL.
    run("CREATE TABLE items (id int PRIMARY KEY, name text);"
        "INSERT INTO items SELECT g, 'item ' || g FROM generate_series(1, 30) g;"
        "CREATE VIEW slow_items AS SELECT id, name FROM items WHERE pg_sleep(600)::text = ''");

    // The explicit launch policy starts the call on its own thread at once. With a deferred start
    // the query would not run until get(), and the polling below would wait in vain.
    auto page = std::async(std::launch::async, [&] {
        return test::driverErrorOf([&] {
            driver.fetchTablePage({profile, std::nullopt}, std::nullopt, "slow_items", 10, 0, std::nullopt, true,
                                  std::nullopt);
        });
    });
    // Stopping earlier could hit the driver before its query runs and test a refused connection
    // instead. The pattern starts with SELECT *, so this polling query, which starts with SELECT
    // count, does not count itself.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto active = run("SELECT count(*) FROM pg_stat_activity WHERE query LIKE "
                                "'SELECT * FROM \"slow_items\"%' AND state = 'active'");
        return !active.rows.empty() && active.rows[0].values[0].displayString().starts_with("1");
    })) << "the page query never ran";

    server.stop(GetParam().signal);
    // The limit is a tenth of the 600-second sleep, so a result within it comes from losing the
    // server and not from the query finishing.
    ASSERT_EQ(page.wait_for(60s), std::future_status::ready) << "the page run outlived the server";
    const auto lost = page.get();
    ASSERT_TRUE(lost) << "a page came back from a stopped server";
    EXPECT_EQ(lost->kind(), DatabaseDriverError::Kind::queryFailed);
    EXPECT_NE(test::messageOf(*lost).find("connection"), std::string::npos) << test::messageOf(*lost);

    // Nothing listens on the port now, so this run fails while connecting, a different path from
    // losing an open session.
    const auto refused = test::driverErrorOf([&] {
        driver.fetchTablePage({profile, std::nullopt}, std::nullopt, "items", 10, 0, std::nullopt, true, std::nullopt);
    });
    ASSERT_TRUE(refused) << "a page came back while the server was down";
    EXPECT_NE(test::messageOf(*refused).find("Connection refused"), std::string::npos) << test::messageOf(*refused);

    // The table survives both kinds of stop: after an immediate shutdown postgres replays its
    // write-ahead log. Turning fsync off endangers data when the operating system crashes, not
    // when the server process ends.
    server.start();
    // Ten rows after skipping 20, ascending by id, are ids 21 to 30, so the first name is item 21.
    // The total still counts the 30 rows of the table.
    const auto again = driver.fetchTablePage({profile, std::nullopt}, std::nullopt, "items", 10, 20, std::string("id"),
                                             true, std::nullopt);
    ASSERT_EQ(again.rows.size(), 10u);
    EXPECT_EQ(again.rows[0].values[1].displayString(), "item 21");
    EXPECT_EQ(again.totalRowCount, 30);
}

INSTANTIATE_TEST_SUITE_P(Faults, PostgreSQLStoppedDuringATablePage,
                         ::testing::Values(StopCase{"FastShutdown", SIGINT}, StopCase{"ImmediateShutdown", SIGQUIT}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace vorndb
