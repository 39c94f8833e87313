#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

using namespace vorndb;
using Service = LocalDatabaseDiscoveryService;
using Row = Service::PortTableRow;
using Clock = std::chrono::steady_clock;

namespace {

// A socket on a free loopback port, closed when the object goes.
class LoopbackSocket {
public:
    enum class Kind {
        listening,  // accepts connections
        refusing,   // bound but not listening: a connection is refused at once
        unanswered, // listening with a full queue: a connection attempt is never answered
    };

    explicit LoopbackSocket(Kind kind)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            throw std::runtime_error("cannot bind a loopback socket");
        }
        port_ = ntohs(address.sin_port);
        if (kind == Kind::refusing) {
            return;
        }
        if (::listen(fd_, kind == Kind::listening ? 16 : 0) != 0) {
            throw std::runtime_error("cannot listen");
        }
        if (kind == Kind::unanswered) {
            // A queue of length 0 holds one connection; with it taken, new attempts are dropped.
            filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr *>(&address), length) != 0) {
                throw std::runtime_error("cannot fill the listen queue");
            }
        }
    }
    ~LoopbackSocket()
    {
        ::close(fd_);
        if (filler_ >= 0) {
            ::close(filler_);
        }
    }
    LoopbackSocket(const LoopbackSocket &) = delete;
    LoopbackSocket &operator=(const LoopbackSocket &) = delete;

    std::int64_t port() const { return port_; }

private:
    int fd_ = -1;
    int filler_ = -1;
    std::int64_t port_ = 0;
};

std::vector<std::unique_ptr<LoopbackSocket>> sockets(LoopbackSocket::Kind kind, int count)
{
    std::vector<std::unique_ptr<LoopbackSocket>> result;
    for (int i = 0; i < count; ++i) {
        result.push_back(std::make_unique<LoopbackSocket>(kind));
    }
    return result;
}

std::vector<Row> redisRows(const std::vector<std::unique_ptr<LoopbackSocket>> &sockets)
{
    std::vector<Row> rows;
    for (const auto &socket : sockets) {
        rows.push_back({socket->port(), DatabaseEngine::redis, "probe", ""});
    }
    return rows;
}

std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::int64_t portFromEnvironment(const char *name)
{
    return std::strtoll(std::getenv(name), nullptr, 10);
}

} // namespace

TEST(LocalPortScan, TheWellKnownPortTable)
{
    const std::vector<Row> expected = {
        {5432, DatabaseEngine::postgresql, "Local PostgreSQL (5432)", "ann"},
        {5433, DatabaseEngine::postgresql, "Local PostgreSQL (5433)", "ann"},
        {3306, DatabaseEngine::mysql, "Local MySQL / MariaDB (3306)", "root"},
        {3307, DatabaseEngine::mysql, "Local MySQL / MariaDB (3307)", "root"},
        {6379, DatabaseEngine::redis, "Local Redis / Valkey (6379)", ""},
    };
    EXPECT_EQ(Service::localPortTable("ann"), expected);
    EXPECT_EQ(Service::localPortTable("")[0].username, "postgres");
    EXPECT_EQ(Service::localPortTable("")[1].username, "postgres");
    EXPECT_FALSE(Service::localPortTable()[0].username.empty());
}

TEST(LocalPortScan, FindsListeningPortsAsCandidatesSortedByPort)
{
    const LoopbackSocket postgres(LoopbackSocket::Kind::listening);
    const LoopbackSocket mysql(LoopbackSocket::Kind::listening);
    const LoopbackSocket closed(LoopbackSocket::Kind::refusing);
    const std::vector<Row> table = {
        {postgres.port(), DatabaseEngine::postgresql, "Local PostgreSQL (test)", "ann"},
        {closed.port(), DatabaseEngine::redis, "Local Redis / Valkey (test)", ""},
        {mysql.port(), DatabaseEngine::mysql, "Local MySQL / MariaDB (test)", "root"},
    };
    auto expectedPostgres = DiscoveredDatabaseCandidate{
        .id = "Local Port:postgresql:127.0.0.1:" + std::to_string(postgres.port()) + "/postgres",
        .source = "Local Port",
        .name = "Local PostgreSQL (test)",
        .engine = DatabaseEngine::postgresql,
        .host = "127.0.0.1",
        .port = postgres.port(),
        .database = "postgres",
        .username = "ann",
    };
    auto expectedMySQL = DiscoveredDatabaseCandidate{
        .id = "Local Port:mysql:127.0.0.1:" + std::to_string(mysql.port()) + "/",
        .source = "Local Port",
        .name = "Local MySQL / MariaDB (test)",
        .engine = DatabaseEngine::mysql,
        .host = "127.0.0.1",
        .port = mysql.port(),
        .database = "",
        .username = "root",
    };
    std::vector<DiscoveredDatabaseCandidate> expected = {expectedPostgres, expectedMySQL};
    if (mysql.port() < postgres.port()) {
        std::swap(expected[0], expected[1]);
    }
    EXPECT_EQ(Service().scanLocalPorts(2.0, table), expected);
    // A second scan finds the same again: nothing is cached either way.
    EXPECT_EQ(Service().scanLocalPorts(2.0, table), expected);
}

TEST(LocalPortScan, FindsTheTestServers)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr && std::getenv("MYSQL_TCP_PORT") != nullptr &&
                             std::getenv("REDIS_PORT") != nullptr,
                         "the PostgreSQL, MariaDB and Redis test servers");
    const std::int64_t pg = portFromEnvironment("PGPORT");
    const std::int64_t my = portFromEnvironment("MYSQL_TCP_PORT");
    const std::int64_t redis = portFromEnvironment("REDIS_PORT");
    const std::vector<Row> table = {
        {pg, DatabaseEngine::postgresql, "Local PostgreSQL", "postgres"},
        {my, DatabaseEngine::mysql, "Local MySQL / MariaDB", "root"},
        {redis, DatabaseEngine::redis, "Local Redis / Valkey", ""},
    };
    const auto candidates = Service().scanLocalPorts(0.6, table);
    std::vector<std::string> ids;
    for (const auto &candidate : candidates) {
        ids.push_back(candidate.id);
    }
    std::vector<std::pair<std::int64_t, std::string>> expected = {
        {pg, "Local Port:postgresql:127.0.0.1:" + std::to_string(pg) + "/postgres"},
        {my, "Local Port:mysql:127.0.0.1:" + std::to_string(my) + "/"},
        {redis, "Local Port:redis:127.0.0.1:" + std::to_string(redis) + "/"},
    };
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> expectedIDs;
    for (const auto &entry : expected) {
        expectedIDs.push_back(entry.second);
    }
    EXPECT_EQ(ids, expectedIDs);
}

TEST(LocalPortScan, RefusedPortsAnswerWithoutWaitingForTheTimeOut)
{
    const auto refusing = sockets(LoopbackSocket::Kind::refusing, 5);
    const auto start = Clock::now();
    EXPECT_TRUE(Service().scanLocalPorts(5.0, redisRows(refusing)).empty());
    EXPECT_LT(secondsSince(start), 5.0);
}

TEST(LocalPortScan, UnansweredPortsShareOneTimeOut)
{
    const auto unanswered = sockets(LoopbackSocket::Kind::unanswered, 5);
    const double timeout = 0.6;
    const auto start = Clock::now();
    EXPECT_TRUE(Service().scanLocalPorts(timeout, redisRows(unanswered)).empty());
    const double elapsed = secondsSince(start);
    EXPECT_GE(elapsed, timeout);                                              // each probe waited its full time-out ...
    EXPECT_LT(elapsed, 5 * timeout) << "the probes waited one after another"; // ... all at the same time
}

TEST(LocalPortScan, LeavesNoDescriptorBehind)
{
    const LoopbackSocket listening(LoopbackSocket::Kind::listening);
    const LoopbackSocket refusing(LoopbackSocket::Kind::refusing);
    const LoopbackSocket unanswered(LoopbackSocket::Kind::unanswered);
    const std::vector<Row> table = {
        {listening.port(), DatabaseEngine::redis, "open", ""},
        {refusing.port(), DatabaseEngine::redis, "refused", ""},
        {unanswered.port(), DatabaseEngine::redis, "unanswered", ""},
        {70000, DatabaseEngine::redis, "clamped", ""},
        {-1, DatabaseEngine::redis, "clamped", ""},
    };
    const std::size_t before = openDescriptors();
    const auto candidates = Service().scanLocalPorts(0.3, table);
    EXPECT_EQ(openDescriptors(), before);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates.front().port, listening.port());
}

TEST(LocalPortScan, ScansTheWellKnownPorts)
{
    // Whatever listens on this machine, the answer holds only rows of the table, in port order.
    const auto table = Service::localPortTable();
    const auto candidates = Service().scanLocalPorts(0.6);
    std::int64_t previous = 0;
    for (const auto &candidate : candidates) {
        EXPECT_EQ(candidate.source, "Local Port");
        EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const Row &row) {
            return row.port == candidate.port && row.name == candidate.name && row.username == candidate.username;
        })) << candidate.id;
        EXPECT_GT(candidate.port, previous);
        previous = candidate.port;
    }
}
