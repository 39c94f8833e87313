// A server that tries to put the client out of step with its commands, to keep it waiting or to pass
// off something else as a reply.
#include "FakeRedisServer.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace vorndb;
using vorndb::test::failureOf;
using vorndb::test::FakeRedisPeer;
using vorndb::test::FakeRedisServer;
using vorndb::test::firstConnection;
using namespace std::chrono_literals;

namespace {

// The error that two tests below expect when bytes are waiting before a command is sent.
const DatabaseDriverError strayData =
    DatabaseDriverError::protocolError("Redis sent data while no reply was awaited; the connection was closed.");

// The second PING matters: one reply could still be right by chance, but a connection that is one
// reply behind shows it on the next command. The client has to be reconnected explicitly, and the
// same object must be usable again.
void expectUsableAfterReconnect(RedisClient &client)
{
    client.connect();
    EXPECT_EQ(client.ping(), "PONG");
    EXPECT_EQ(client.ping(), "PONG");
}

} // namespace

TEST(RedisHostileServer, DataWhileNoReplyIsAwaitedClosesTheConnection)
{
    struct Case {
        const char *name;
        std::string firstAnswer; // to the first command, "+first\r\n" and whatever comes with it
        std::string later;       // sent on its own after the client has its reply
    };
    // The first three rows send the extra bytes together with the reply, the last two send them
    // later. Even an unfinished reply such as "$5\r\nab" has to count, as the client must not wait
    // for its end.
    const std::vector<Case> cases = {
        {"a second reply in the same read", "+first\r\n+OK\r\n", ""},
        {"the start of another reply", "+first\r\n$5\r\nab", ""},
        {"a push after the reply", "+first\r\n>2\r\n+invalidate\r\n*1\r\n+k\r\n", ""},
        {"a reply between commands", "+first\r\n", "+OK\r\n"},
        {"a push between commands", "+first\r\n", ">2\r\n+message\r\n+x\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both the server's handler and the test use this counter, so it is atomic and shared.
        auto secondCommands = std::make_shared<std::atomic<int>>(0);
        FakeRedisServer server(firstConnection([&c, secondCommands](FakeRedisPeer &peer) {
            peer.readCommand();
            peer.send(c.firstAnswer);
            if (!c.later.empty()) {
                // The pause lets the client read its reply first, so that the later bytes arrive
                // in a read of their own.
                std::this_thread::sleep_for(50ms);
                peer.send(c.later);
            }
            // A command that still arrives here is counted and answered. A client that did not
            // check first would take the stray bytes as its answer and be one reply behind from
            // then on.
            while (!peer.readCommand().empty()) {
                ++*secondCommands;
                peer.send("+OK\r\n");
            }
        }));
        RedisClient client("127.0.0.1", server.port(), false, 2);
        client.connect();
        // The first reply was complete and correct, so it is still handed over; the stray bytes
        // are reported by the next command.
        EXPECT_EQ(client.sendCommand({"FIRST"}), RESPValue::simpleString("first"));
        std::this_thread::sleep_for(300ms); // what comes later has come
        EXPECT_EQ(failureOf([&] { client.sendCommand({"SECOND"}); }), strayData);
        EXPECT_FALSE(client.isConnected());
        // The client does not reconnect by itself: after the failure a command reports
        // notConnected.
        EXPECT_EQ(failureOf([&] { client.ping(); }).kind(), DatabaseDriverError::Kind::notConnected);
        expectUsableAfterReconnect(client);
        EXPECT_EQ(*secondCommands, 0) << "a command went out on a connection out of step";
    }
}

TEST(RedisHostileServer, StrayDataAfterAnErrorReplyIsReportedNext)
{
    FakeRedisServer server(firstConnection([](FakeRedisPeer &peer) {
        peer.readCommand();
        // The error and the extra reply go out in one write. The error belongs to the first
        // command and must not hide what follows it.
        peer.send("-ERR no\r\n+OK\r\n");
        // Waiting here keeps the connection open, so the failure comes from the stray bytes and
        // not from a closed socket.
        peer.readCommand();
    }));
    RedisClient client("127.0.0.1", server.port(), false, 2);
    client.connect();
    EXPECT_EQ(failureOf([&] { client.sendCommand({"X"}); }), DatabaseDriverError::queryFailed("ERR no"));
    EXPECT_EQ(failureOf([&] { client.ping(); }), strayData);
    expectUsableAfterReconnect(client);
}

TEST(RedisHostileServer, PushesAndAttributesAreNotTheReply)
{
    FakeRedisServer server([](FakeRedisPeer &peer) {
        peer.readCommand();
        // A push split over two reads, an attribute, then the reply with an attribute inside it.
        peer.send(">2\r\n+invalidate\r\n*1\r\n");
        // The pause makes it likely that the push is split between two reads, so its first half
        // has to be kept.
        std::this_thread::sleep_for(20ms);
        // "+key" completes the push. The attribute before the array and the one inside it are both
        // skipped and do not count as elements, so the array of two is a and b.
        peer.send("+key\r\n|1\r\n+popularity\r\n:90\r\n*2\r\n|1\r\n+ttl\r\n:5\r\n+a\r\n+b\r\n");
        peer.readCommand();
        // Pushes with length -1 and 0 carry nothing, yet they must be skipped like the full one
        // before them.
        peer.send(">1\r\n+tick\r\n>-1\r\n>0\r\n+PONG\r\n");
        while (!peer.readCommand().empty()) {
            peer.send("+PONG\r\n");
        }
    });
    RedisClient client("127.0.0.1", server.port(), false, 2);
    client.connect();
    EXPECT_EQ(client.sendCommand({"X"}),
              RESPValue::array({RESPValue::simpleString("a"), RESPValue::simpleString("b")}));
    EXPECT_EQ(client.ping(), "PONG");
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(client.ping(), "PONG");
    // One connection for all commands proves that the client did not drop the connection and start
    // again.
    EXPECT_EQ(server.connections(), 1);
}

// The time-out covers sending and the whole reply, not each read: neither a reply that drips in nor
// a stream of pushes that never pauses keeps the client past it.
TEST(RedisHostileServer, TheTimeOutBoundsTheWholeExchange)
{
    struct Case {
        const char *name;
        std::string start;
        std::function<bool(FakeRedisPeer &)> sendSome; // false once the client has gone
    };
    // In the first row each read succeeds within 300 ms, so a timer restarted by every read would
    // never reach its 1 second; the full 100000 bytes would take more than eight hours. In the
    // second row data keeps coming but is never the reply.
    const std::vector<Case> cases = {
        {"a bulk string, one byte every 300 ms", "$100000\r\n",
         [](FakeRedisPeer &peer) {
             std::this_thread::sleep_for(300ms);
             return peer.send("x");
         }},
        {"pushes without a pause", "", [](FakeRedisPeer &peer) { return peer.send(">2\r\n+tick\r\n:1\r\n"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeRedisServer server(firstConnection([&c](FakeRedisPeer &peer) {
            peer.readCommand();
            peer.send(c.start);
            const auto started = std::chrono::steady_clock::now();
            // Sending stops when the client has gone. The 30 seconds only keep the test from
            // hanging if the client never leaves.
            while (c.sendSome(peer) && std::chrono::steady_clock::now() - started < 30s) {
            }
        }));
        RedisClient client("127.0.0.1", server.port(), false, 1);
        client.connect();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(failureOf([&] { client.ping(); }), DatabaseDriverError::timeout("Redis read timed out."));
        // The time-out is 1 second; 5 leaves room for a slow machine and is still far from the
        // server's 30.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        // The rest of the late reply could still arrive, so the connection cannot be used for
        // another command.
        EXPECT_FALSE(client.isConnected());
        expectUsableAfterReconnect(client);
    }
}

TEST(RedisHostileServer, MalformedRepliesFailAsProtocolErrors)
{
    // Bytes on the wire and the message they must give. A length of -1 stands for null, so other
    // negative lengths are used here. The second and last rows fail inside an array, after its
    // header was read correctly.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"$-7\r\n", "Invalid bulk length: -7"},
        {"*1\r\n*-2\r\n", "Invalid array length: -2"},
        {"%-3\r\n", "Invalid RESP3 map length: -3"},
        {"OK\r\n", "Unknown RESP type byte 0x4F"},
        {"*2\r\n:1\r\n\x01", "Unknown RESP type byte 0x01"},
    };
    for (const auto &[wire, message] : cases) {
        SCOPED_TRACE(wire);
        // The init-capture copies the bytes; before C++20 a lambda cannot capture a structured
        // binding by its name.
        FakeRedisServer server(firstConnection([reply = wire](FakeRedisPeer &peer) {
            peer.readCommand();
            peer.send(reply);
            // Keeps the socket open, so that the malformed bytes cause the error and not the end
            // of the connection.
            peer.readCommand();
        }));
        RedisClient client("127.0.0.1", server.port(), false, 1);
        client.connect();
        EXPECT_EQ(failureOf([&] { client.ping(); }), DatabaseDriverError::protocolError(message));
        EXPECT_FALSE(client.isConnected());
        expectUsableAfterReconnect(client);
    }
}
