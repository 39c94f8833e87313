#include "FakeRedisServer.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace vorndb;
using vorndb::test::failureOf;
using vorndb::test::FakeRedisPeer;
using vorndb::test::FakeRedisServer;
using vorndb::test::firstConnection;
using namespace std::chrono_literals;

namespace {

void expectPong(RedisClient &client)
{
    client.connect();
    EXPECT_EQ(client.ping(), "PONG");
}

} // namespace

TEST(RedisTransport, ClampsPortAndTimeout)
{
    EXPECT_EQ(RedisClient("h", 0, false, 5).port(), 1);
    EXPECT_EQ(RedisClient("h", -4, false, 5).port(), 1);
    EXPECT_EQ(RedisClient("h", 70000, false, 5).port(), 65535);
    EXPECT_EQ(RedisClient("h", 6379, true, 0.2).timeoutSeconds(), 1.0);
    EXPECT_EQ(RedisClient("h", 6379, true, 10).timeoutSeconds(), 10.0);
}

TEST(RedisTransport, CommandsWithoutAConnectionFail)
{
    FakeRedisServer server([](FakeRedisPeer &peer) { peer.readCommand(); });
    RedisClient client("127.0.0.1", server.port(), false, 1);
    EXPECT_EQ(failureOf([&] { client.ping(); }).kind(), DatabaseDriverError::Kind::notConnected);
    client.connect();
    client.disconnect();
    EXPECT_EQ(failureOf([&] { client.ping(); }).kind(), DatabaseDriverError::Kind::notConnected);
}

TEST(RedisTransport, ReplySplitOverManyReads)
{
    FakeRedisServer server([](FakeRedisPeer &peer) {
        peer.readCommand();
        for (const char c : std::string("*2\r\n$10\r\n0123456789\r\n:42\r\n")) {
            peer.send(std::string(1, c));
            std::this_thread::sleep_for(2ms);
        }
    });
    RedisClient client("127.0.0.1", server.port(), false, 2);
    client.connect();
    EXPECT_EQ(client.sendCommand({"X"}),
              RESPValue::array({RESPValue::bulkString("0123456789"), RESPValue::integer(42)}));
}

TEST(RedisTransport, ServerThatNeverAnswersTimesOutAndClosesTheConnection)
{
    FakeRedisServer server(firstConnection([](FakeRedisPeer &peer) {
        peer.readCommand();
        // Answers only after the client gave up: these bytes must never be read as a reply.
        std::this_thread::sleep_for(1500ms);
        peer.send("+LATE\r\n");
    }));
    RedisClient client("127.0.0.1", server.port(), false, 1);
    client.connect();
    const auto started = std::chrono::steady_clock::now();
    const auto error = failureOf([&] { client.ping(); });
    EXPECT_EQ(error, DatabaseDriverError::timeout("Redis read timed out."));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(failureOf([&] { client.ping(); }).kind(), DatabaseDriverError::Kind::notConnected);
    expectPong(client);
}

TEST(RedisTransport, PeerClosingMidReply)
{
    FakeRedisServer server(firstConnection([](FakeRedisPeer &peer) {
        peer.readCommand();
        peer.send("$10\r\n01234");
    }));
    RedisClient client("127.0.0.1", server.port(), false, 2);
    client.connect();
    EXPECT_EQ(failureOf([&] { client.ping(); }), DatabaseDriverError::networkError("Redis connection closed by peer."));
    EXPECT_FALSE(client.isConnected());
    expectPong(client);
}

TEST(RedisTransport, MalformedLengthDoesNotWedgeTheClient)
{
    FakeRedisServer server(firstConnection([](FakeRedisPeer &peer) {
        peer.readCommand();
        peer.send("$x\r\n+PONG\r\n");
        peer.readCommand();
    }));
    RedisClient client("127.0.0.1", server.port(), false, 1);
    client.connect();
    EXPECT_EQ(failureOf([&] { client.ping(); }), DatabaseDriverError::protocolError("Invalid bulk length: x"));
    EXPECT_EQ(failureOf([&] { client.ping(); }).kind(), DatabaseDriverError::Kind::notConnected);
    expectPong(client);
}

TEST(RedisTransport, ErrorReplyKeepsTheConnection)
{
    FakeRedisServer server([](FakeRedisPeer &peer) {
        peer.readCommand();
        peer.send("-ERR unknown command 'NOPE'\r\n");
        while (!peer.readCommand().empty()) {
            peer.send("+PONG\r\n");
        }
    });
    RedisClient client("127.0.0.1", server.port(), false, 1);
    client.connect();
    EXPECT_EQ(failureOf([&] { client.sendCommand({"NOPE"}); }),
              DatabaseDriverError::queryFailed("ERR unknown command 'NOPE'"));
    EXPECT_EQ(client.ping(), "PONG");
    EXPECT_EQ(server.connections(), 1);
}

TEST(RedisTransport, ReconnectingEmptiesTheBuffer)
{
    FakeRedisServer server(firstConnection([](FakeRedisPeer &peer) {
        peer.readCommand();
        peer.send("+first\r\n+stale\r\n");
        peer.readCommand();
    }));
    RedisClient client("127.0.0.1", server.port(), false, 1);
    client.connect();
    EXPECT_EQ(client.sendCommand({"A"}), RESPValue::simpleString("first"));
    expectPong(client);
}

TEST(RedisTransport, HundredMegabyteReplyInPieces)
{
    static constexpr std::size_t size = 100u * 1024 * 1024;
    FakeRedisServer server([](FakeRedisPeer &peer) {
        peer.readCommand();
        peer.send("$" + std::to_string(size) + "\r\n");
        const std::string piece(65536, 'v');
        for (std::size_t sent = 0; sent < size; sent += piece.size()) {
            peer.send(piece.substr(0, std::min(piece.size(), size - sent)));
        }
        peer.send("\r\n");
        peer.readCommand();
    });
    // The time-out covers the whole reply, which a busy machine may take more than ten seconds to pass.
    RedisClient client("127.0.0.1", server.port(), false, 120);
    client.connect();
    const RESPValue reply = client.sendCommand({"GET", "big"});
    EXPECT_EQ(std::get<RESPValue::BulkString>(reply.storage()).bytes.size(), size);
}

TEST(RedisTransport, ConnectionRefusedIsANetworkError)
{
    int port = 0;
    {
        FakeRedisServer server([](FakeRedisPeer &) {});
        port = server.port();
    }
    RedisClient client("127.0.0.1", port, false, 1);
    const auto error = failureOf([&] { client.connect(); });
    EXPECT_EQ(error, DatabaseDriverError::networkError("Connection refused"));
    EXPECT_FALSE(client.isConnected());
}

namespace {

// A loopback listener whose queue is full, so that further connection attempts are never answered.
class UnansweringListener {
public:
    UnansweringListener()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener_, 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
            fillers_.push_back(fd);
        }
        std::this_thread::sleep_for(100ms);
    }
    ~UnansweringListener()
    {
        for (const int fd : fillers_) {
            ::close(fd);
        }
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

} // namespace

TEST(RedisTransport, ConnectThatIsNeverAcceptedTimesOut)
{
    const UnansweringListener listener;
    RedisClient client("127.0.0.1", listener.port(), false, 1);
    const auto started = std::chrono::steady_clock::now();
    const auto error = failureOf([&] { client.connect(); });
    EXPECT_EQ(error, DatabaseDriverError::timeout("Timed out connecting to Redis at 127.0.0.1:" +
                                                  std::to_string(listener.port())));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
    EXPECT_FALSE(client.isConnected());
}

TEST(RedisTransport, DisconnectEndsAWaitingConnect)
{
    const UnansweringListener listener;
    RedisClient client("127.0.0.1", listener.port(), false, 30);
    const auto started = std::chrono::steady_clock::now();
    std::thread connecting([&] {
        EXPECT_EQ(failureOf([&] { client.connect(); }),
                  DatabaseDriverError::timeout("Timed out connecting to Redis at 127.0.0.1:" +
                                               std::to_string(listener.port())));
    });
    std::this_thread::sleep_for(200ms);
    client.disconnect();
    connecting.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(client.isConnected());
}

TEST(RedisTransport, DisconnectEndsAWaitingExchange)
{
    FakeRedisServer server([](FakeRedisPeer &peer) {
        peer.readCommand();
        peer.readCommand();
    });
    RedisClient client("127.0.0.1", server.port(), false, 30);
    client.connect();
    std::thread waiting([&] {
        EXPECT_EQ(failureOf([&] { client.ping(); }), DatabaseDriverError::networkError("Redis connection cancelled."));
    });
    std::this_thread::sleep_for(200ms);
    const auto started = std::chrono::steady_clock::now();
    client.disconnect();
    waiting.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(client.isConnected());
}
