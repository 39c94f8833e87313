/*
 * Checks the exact requests the client sends and how it reads unusual replies, using a scripted
 * server inside the test process. Each test supplies a function from request to raw reply bytes;
 * the server logs a request before it answers, so a finished client call is already in the log.
 * Tests make their calls first and then compare results and log, often by position, which makes
 * the order of calls part of the expectation.
 */
#include "FakeRedisServer.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace vorndb;
using vorndb::test::FakeRedisPeer;
using vorndb::test::FakeRedisServer;

namespace {

using Request = std::vector<std::string>;
using Answer = std::function<std::string(const Request &)>;

// A fake server that records every request and answers each with `answer`.
class RecordingServer {
public:
    // The handler captures this and uses the mutex and the log, so both must exist before the
    // server starts. The client in turn needs the server's port. The last two client arguments
    // turn TLS off and set a time-out of 2 seconds.
    explicit RecordingServer(Answer answer)
        : server_([this, answer = std::move(answer)](FakeRedisPeer &peer) {
              while (true) {
                  Request request = peer.readCommand();
                  // An empty request means that the connection has ended, so the handler returns.
                  if (request.empty()) {
                      return;
                  }
                  {
                      const std::lock_guard lock(mutex_);
                      // Logging comes before sending. The other way round, a test could have its
                      // reply and look at the log before the entry was there.
                      requests_.push_back(request);
                  }
                  peer.send(answer(request));
              }
          }),
          client_("127.0.0.1", server_.port(), false, 2)
    {
        // Connecting sends no command of its own, so the log starts with the test's first call.
        client_.connect();
    }

    RedisClient &client() { return client_; }
    // Returns a copy made under the lock, because the server may still be adding entries.
    std::vector<Request> requests()
    {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the client goes first, then the server, and the log and its mutex outlive the
    // handler that uses them.
    std::mutex mutex_;
    std::vector<Request> requests_;
    FakeRedisServer server_;
    RedisClient client_;
};

// Encodes a RESP bulk string with its length in bytes: "oops" becomes "$4\r\noops\r\n".
std::string bulk(const std::string &text)
{
    return "$" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
}

// The elements must be encoded already, which lets a test nest arrays or put in a null such as
// "$-1\r\n". The count in the header is the number of elements, not of bytes.
std::string array(const std::vector<std::string> &elements)
{
    std::string out = "*" + std::to_string(elements.size()) + "\r\n";
    for (const auto &element : elements) {
        out += element;
    }
    return out;
}

// Encodes plain texts as an array of bulk strings, for replies without nulls or nesting.
std::string bulkArray(const std::vector<std::string> &texts)
{
    std::vector<std::string> elements;
    for (const auto &text : texts) {
        elements.push_back(bulk(text));
    }
    return array(elements);
}

} // namespace

TEST(RedisCommands, SetUpCommandsSendWhatTheyShould)
{
    // Every command gets the same OK, so this test is about the log and not about replies.
    RecordingServer server([](const Request &) { return "+OK\r\n"; });
    auto &client = server.client();
    // A missing, empty or blank user name gives AUTH with the password alone. A real name is
    // trimmed, so " alice\n" is sent as "alice", but the password keeps its spaces because they
    // may belong to it.
    client.auth(std::nullopt, " pw ");
    client.auth("", "pw");
    client.auth("   ", "pw");
    client.auth(" alice\n", " pw ");
    // A negative index is sent as 0.
    client.select(-3);
    client.select(4);
    // Only a positive expiry adds EX; none, 0 and -5 all give a plain SET.
    client.setString("k", "v", std::nullopt);
    client.setString("k", "v", 0);
    client.setString("k", "v", -5);
    client.setString("k", "v", 60);
    // This call and the blank command line return without sending anything: twelve calls leave ten
    // entries in the log.
    EXPECT_EQ(client.deleteKeys({}), 0);
    EXPECT_EQ(client.executeRawCommandLine(" \t "), "");
    EXPECT_EQ(server.requests(), (std::vector<Request>{
                                     {"AUTH", " pw "},
                                     {"AUTH", "pw"},
                                     {"AUTH", "pw"},
                                     {"AUTH", "alice", " pw "},
                                     {"SELECT", "0"},
                                     {"SELECT", "4"},
                                     {"SET", "k", "v"},
                                     {"SET", "k", "v"},
                                     {"SET", "k", "v"},
                                     {"SET", "k", "v", "EX", "60"},
                                 }));
}

TEST(RedisCommands, RepliesReadThroughTheirTextForms)
{
    // The replies differ from the usual types on purpose: a null for PING still reads as "PONG",
    // and the simple string "+12" for DBSIZE reads as the number 12.
    RecordingServer server([](const Request &request) -> std::string {
        const std::string &command = request[0];
        if (command == "PING") {
            return "$-1\r\n";
        }
        if (command == "DBSIZE") {
            return "+12\r\n";
        }
        if (command == "DEL") {
            return ":3\r\n";
        }
        if (command == "INFO") {
            // The text mixes CRLF, LF, vertical tab, form feed, U+0085 and U+2028, and each of
            // them ends a line. Lines that start with # or have no colon are dropped, even "#x:y".
            // Names and values are trimmed, including the no-break space before role. The split is
            // at the first colon, so "k:a:b" sets k to "a:b", which the later "k:last" replaces.
            return bulk(
                "# Server\r\nredis_version:7.0.0\r\n\u00A0 role:master \t\r\n\r\nno colon\r\nk:a:b\nk:last\u2028"
                "#x:y\x0bv:1\x0cw:2\u0085z:3");
        }
        return "-ERR no\r\n";
    });
    auto &client = server.client();
    EXPECT_EQ(client.ping(), "PONG");
    EXPECT_EQ(client.dbSize(), 12);
    EXPECT_EQ(client.deleteKeys({"a", "b", "c"}), 3);
    EXPECT_EQ(client.info(std::string("server")),
              (std::map<std::string, std::string>{
                  {"redis_version", "7.0.0"}, {"role", "master"}, {"k", "last"}, {"v", "1"}, {"w", "2"}, {"z", "3"}}));
    // PING and DBSIZE hold positions 0 and 1, so DEL is at 2 and INFO at 3.
    EXPECT_EQ(server.requests().at(2), (Request{"DEL", "a", "b", "c"}));
    EXPECT_EQ(server.requests().at(3), (Request{"INFO", "server"}));
}

TEST(RedisCommands, ScanRequestsAndReplies)
{
    RecordingServer server([](const Request &request) -> std::string {
        // For SCAN, request[1] is the cursor, so the test picks the reply it wants by the cursor
        // it passes.
        if (request[1] == "bad") {
            return bulk("oops");
        }
        if (request[1] == "flat") {
            return array({bulk("7"), bulk("x")});
        }
        // The null key is left out of the page, and the byte 0xFF, which is not valid UTF-8, turns
        // into U+FFFD.
        return array({bulk("17"), array({bulk("a"), "$-1\r\n", bulk("b\xFF")})});
    });
    auto &client = server.client();
    // The count is held between 10 and 1000: 5 is sent as 10, 5000 as 1000 and 100 as it is. A
    // blank pattern drops MATCH, while " user:*" keeps its leading space, since a space can be
    // part of a key.
    EXPECT_EQ(client.scan("0", std::nullopt, 5), (RedisScanPage{"17", {"a", "b\uFFFD"}}));
    EXPECT_EQ(client.scan("0", std::string("  "), 5000).nextCursor, "17");
    client.scan("0", std::string(" user:*"), 100);
    // Here the second element is a string and not an array. The cursor is kept and the page has no
    // keys.
    EXPECT_EQ(client.scan("flat", std::nullopt, 10), (RedisScanPage{"7", {}}));
    try {
        client.scan("bad", std::nullopt, 10);
        FAIL() << "a bulk string is no SCAN reply";
    } catch (const DatabaseDriverError &error) {
        // A reply that is no array at all has no cursor to go on with, so it is an error and not
        // an empty page.
        EXPECT_EQ(error, DatabaseDriverError::protocolError("Unexpected SCAN response format"));
    }
    const auto requests = server.requests();
    EXPECT_EQ(requests[0], (Request{"SCAN", "0", "COUNT", "10"}));
    EXPECT_EQ(requests[1], (Request{"SCAN", "0", "COUNT", "1000"}));
    EXPECT_EQ(requests[2], (Request{"SCAN", "0", "MATCH", " user:*", "COUNT", "100"}));
}

TEST(RedisCommands, KeySummariesDeduplicateSortAndSurviveFailures)
{
    // Endless cursor: every SCAN step returns the same keys and a non-zero cursor.
    RecordingServer server([](const Request &request) -> std::string {
        if (request[0] == "SCAN") {
            return array({bulk("5"), bulkArray({"b", "A", "a", "broken", "b"})});
        }
        if (request[0] == "TYPE") {
            return request[1] == "broken" ? "-ERR type\r\n" : "+String\r\n";
        }
        return request[1] == "broken" ? "-ERR ttl\r\n" : ":42\r\n";
    });
    // The limit of 250 is never reached with four different keys, and the cursor never returns to
    // 0, so only the client's own cap on steps can end the scan.
    const auto summaries = server.client().scanKeySummaries(std::nullopt, 250);
    std::vector<std::string> keys;
    for (const auto &summary : summaries) {
        keys.push_back(summary.key);
    }
    // The second "b" is gone. The order ignores case, with "A" before "a" where only the case
    // differs.
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "a", "b", "broken"}));
    EXPECT_EQ(summaries[0], (RedisKeySummary{"A", "String", 42}));
    // When TYPE and TTL fail for one key, it stays in the list with "unknown" and -1, and the
    // other keys are not affected.
    EXPECT_EQ(summaries[3], (RedisKeySummary{"broken", "unknown", -1}));

    const auto requests = server.requests();
    std::size_t scans = 0;
    for (const auto &request : requests) {
        if (request[0] == "SCAN") {
            ++scans;
            // The limit of 250 is cut to 200 for each step.
            EXPECT_EQ(request.back(), "200");
        }
    }
    EXPECT_EQ(scans, 20u);
    // 20 scans, then TYPE and TTL for each of the 4 distinct keys, make 28 requests. A repeated
    // key costs no further lookups.
    EXPECT_EQ(requests.size(), 20u + 2 * 4);
}

TEST(RedisCommands, KeySummariesStopAtTheLimit)
{
    RecordingServer server([](const Request &request) -> std::string {
        if (request[0] == "SCAN") {
            return array({bulk("0"), bulkArray({"k3", "k1", "k2"})});
        }
        return request[0] == "TYPE" ? "+list\r\n" : ":-1\r\n";
    });
    // The limit applies in order of arrival, before sorting: k3 and k1 are taken, k2 is dropped,
    // and the two are then sorted.
    const auto summaries = server.client().scanKeySummaries(std::string("k*"), 2);
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].key, "k1");
    EXPECT_EQ(summaries[1].key, "k3");
    EXPECT_EQ(server.requests()[0], (Request{"SCAN", "0", "MATCH", "k*", "COUNT", "10"}));
}

TEST(RedisCommands, AServerWithoutMemoryUsageStillPagesACollection)
{
    // An older server has no MEMORY command; one with an ACL may refuse it.
    for (const std::string refusal : {"-ERR unknown command 'MEMORY'\r\n", "-NOPERM no permissions\r\n"}) {
        RecordingServer server([&](const Request &request) -> std::string {
            if (request[0] == "TYPE") {
                return "+set\r\n";
            }
            if (request[0] == "TTL") {
                return ":-1\r\n";
            }
            if (request[0] == "SCARD") {
                return ":5000\r\n";
            }
            if (request[0] == "MEMORY") {
                return refusal;
            }
            if (request[0] == "SSCAN") {
                // The first page hands out cursor 17 and the page asked for with 17 ends the scan
                // with 0. "b" comes twice, as a real SSCAN may also repeat a member.
                return array({bulk(request[2] == "0" ? "17" : "0"), bulkArray({"b", "a", "b"})});
            }
            return "-ERR\r\n";
        });
        // 64 is the byte limit for strings and 2 the page size. SCARD reports 5000 members, more
        // than a page, so the set is read with SSCAN and not as a whole.
        const RedisKeyDetail detail = server.client().inspectKey("s", 64, 2);
        EXPECT_TRUE(detail.collectionPaged);
        EXPECT_EQ(detail.collectionSize, 5000);
        // A refused MEMORY leaves only the size in memory empty; the rest of the inspection must
        // go on.
        EXPECT_FALSE(detail.memoryUsage.has_value()) << refusal;
        EXPECT_EQ(detail.setMembers, (std::vector<std::string>{"a", "b"})) << "a page is sorted and says each once";
        EXPECT_EQ(detail.collectionCursor, "17");
        EXPECT_EQ(server.requests().back(), (Request{"SSCAN", "s", "0", "COUNT", "2"}));
        // Cursor "0" from the server becomes an absent next, which is how callers know that no
        // page is left.
        const RedisCollectionPage next = server.client().collectionPage("s", "set", "17", 2);
        EXPECT_FALSE(next.next.has_value()) << "the scan came back to 0";
    }
}

TEST(RedisCommands, InspectionOfUnusualReplies)
{
    RecordingServer server([](const Request &request) -> std::string {
        const std::string &key = request[1];
        if (request[0] == "TYPE") {
            // The key's prefix picks the type, so "hash:flat" is reported as a hash. "gone" gets a
            // null instead of a type name.
            return key == "gone" ? "$-1\r\n" : "+" + key.substr(0, key.find(':')) + "\r\n";
        }
        if (request[0] == "TTL") {
            return "-ERR no ttl\r\n";
        }
        if (request[0] == "HGETALL") {
            // Five elements make two pairs, and the last field, which has no value, is dropped.
            return bulkArray({"f1", "v1", "f2", "v2", "odd"});
        }
        if (request[0] == "ZRANGE") {
            // Read in pairs, these are a member with a null score, which becomes "0", and a null
            // member with score 2.5, which becomes an empty name.
            return array({bulk("m"), "$-1\r\n", "$-1\r\n", bulk("2.5")});
        }
        if (request[0] == "GET") {
            return "$-1\r\n";
        }
        return "-ERR\r\n";
    });
    auto &client = server.client();

    const auto hash = client.inspectKey("hash:flat");
    // The failed TTL reads as -1, the same value as for a key without expiry.
    EXPECT_EQ(hash.ttlSeconds, -1);
    EXPECT_EQ(hash.hashEntries, (std::vector<RedisHashEntry>{{"f1", "v1"}, {"f2", "v2"}}));
    EXPECT_EQ(hash.rawPreview, "f1: v1\nf2: v2");

    const auto zset = client.inspectKey("zset:z");
    EXPECT_EQ(zset.zsetMembers, (std::vector<RedisSortedSetMember>{{"m", "0"}, {"", "2.5"}}));
    EXPECT_EQ(zset.rawPreview, "m (0)\n (2.5)");

    const auto string = client.inspectKey("string:null");
    // A null from GET after TYPE said string gives an empty value, not an absent one. This can
    // happen when a key expires between the two commands.
    EXPECT_EQ(string.stringValue, "");

    const auto gone = client.inspectKey("gone");
    EXPECT_EQ(gone.type, "none");
    EXPECT_EQ(gone.rawPreview, "(none)");
}
