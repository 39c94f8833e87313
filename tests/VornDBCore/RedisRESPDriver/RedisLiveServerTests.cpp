/*
 * Runs the client against real Redis servers whose address and password come from environment
 * variables. The fixture reads these settings and hands out clients that are logged in and on a
 * chosen database. A test then writes keys under its own prefix, reads them back through the typed
 * calls or raw command lines, and deletes them at the end. The tests for TLS need a second port
 * and a certificate authority file as well. The password test expects a server that demands one.
 */
#include "FakeRedisServer.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace vorndb;
using vorndb::test::failureOf;

namespace {

// A std::string must not be built from a null pointer, so an unset variable reads as empty.
// Callers that need to tell unset from empty use getenv directly.
std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Each test keeps to its own database index and key prefix, so tests may run in parallel.
class RedisLiveServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This has to come first: without a port, std::stoll would throw on the empty string in
        // each test that opens a client.
        VORN_REQUIRE_SERVICE(std::getenv("REDIS_PORT") != nullptr, "a Redis server");
        host = env("REDIS_HOST").empty() ? "127.0.0.1" : env("REDIS_HOST");
        password = env("REDIS_PASSWORD");
    }

    // The studio's connect sequence: connect, AUTH, SELECT, PING.
    std::unique_ptr<RedisClient> connected(int database)
    {
        // The port is parsed for every client. TLS is off and the time-out is 10 seconds.
        auto client = std::make_unique<RedisClient>(host, std::stoll(env("REDIS_PORT")), false, 10);
        client->connect();
        client->auth(std::nullopt, password);
        // A new connection is already on database 0, so SELECT is needed only from 1 upwards.
        if (database >= 1) {
            client->select(database);
        }
        // EXPECT and not ASSERT, because ASSERT macros work only in functions that return void.
        EXPECT_EQ(client->ping(), "PONG");
        return client;
    }

    // Filled by SetUp before each test body runs.
    std::string host;
    std::string password;
};

} // namespace

TEST_F(RedisLiveServer, PasswordIsRequiredAndChecked)
{
    // Built by hand, because connected() would log in and this test needs the state before AUTH.
    RedisClient client(host, std::stoll(env("REDIS_PORT")), false, 10);
    client.connect();
    const auto noAuth = failureOf([&] { client.sendCommand({"GET", "live-auth:k"}); });
    ASSERT_EQ(noAuth.kind(), DatabaseDriverError::Kind::queryFailed);
    // Redis starts this error with NOAUTH. It arrives as an ordinary error reply, so the
    // connection stays open for the attempts that follow.
    EXPECT_NE(std::string(noAuth.what()).find("NOAUTH"), std::string::npos);
    EXPECT_EQ(failureOf([&] { client.auth(std::nullopt, "wrong"); }).kind(), DatabaseDriverError::Kind::queryFailed);
    // The blank user name counts as none, and the login works on the same connection that has just
    // been refused twice.
    client.auth(std::string("  "), password);
    EXPECT_EQ(client.ping(), "PONG");
    // An index beyond the databases the server is configured with is refused by the server, not by
    // the client.
    EXPECT_EQ(failureOf([&] { client.select(100000); }).kind(), DatabaseDriverError::Kind::queryFailed);
}

TEST_F(RedisLiveServer, DatabaseIndexSeparatesKeys)
{
    auto one = connected(3);
    auto two = connected(4);
    // The same key name is used in both databases, so only the selected index can keep them apart.
    one->setString("live-db:k", "in three", std::nullopt);
    // Clears what an interrupted run may have left in database 4, as the check below expects no
    // key there.
    two->deleteKeys({"live-db:k"});
    EXPECT_EQ(one->inspectKey("live-db:k").stringValue, "in three");
    EXPECT_EQ(two->inspectKey("live-db:k").type, "none");
    // At least 1 and not exactly 1, because the database may hold other keys.
    EXPECT_GE(one->dbSize(), 1);
    one->deleteKeys({"live-db:k"});
}

TEST_F(RedisLiveServer, InfoScanAndSummaries)
{
    auto client = connected(5);
    // With a section name the server sends just that section; the call without one must also bring
    // connected_clients.
    const auto server = client->info(std::string("server"));
    EXPECT_FALSE(server.at("redis_version").empty());
    EXPECT_FALSE(client->info().at("connected_clients").empty());

    std::vector<std::string> keys;
    for (int i = 0; i < 30; ++i) {
        keys.push_back("live-scan:" + std::to_string(i));
        // Even numbers expire after an hour and odd ones never, so the listing has both kinds of
        // TTL.
        client->setString(keys.back(), "v", i % 2 == 0 ? std::optional<std::int64_t>(3600) : std::nullopt);
    }
    // The capital L lets the check on order below tell whether case is ignored.
    client->sendCommand({"RPUSH", "live-scan:List", "x"});
    const auto summaries = client->scanKeySummaries(std::string("live-scan:*"), 250);
    // 30 strings and one list, well under the limit of 250.
    ASSERT_EQ(summaries.size(), 31u);
    for (const auto &summary : summaries) {
        if (summary.key == "live-scan:List") {
            EXPECT_EQ(summary.type, "list");
            // A key without expiry is labelled with the infinity sign.
            EXPECT_EQ(summary.ttlLabel(), "\u221E");
        } else if (summary.key == "live-scan:0") {
            EXPECT_EQ(summary.type, "string");
            // The label is cut down to whole units: 3600 seconds give "1h", but once a second has
            // passed, 3599 give "59m".
            EXPECT_TRUE(summary.ttlLabel() == "1h" || summary.ttlLabel() == "59m") << summary.ttlLabel();
        }
    }
    // Case is ignored: "List" sorts after the digits, as "list" would.
    EXPECT_EQ(summaries.back().key, "live-scan:List");
    EXPECT_EQ(client->scanKeySummaries(std::string("live-scan:*"), 5).size(), 5u);

    // SCAN may return a key more than once, so the keys are gathered in a set before they are
    // counted.
    std::set<std::string> scanned;
    std::string cursor = "0";
    // A page may be empty although the scan is not over, so only the cursor "0" ends the loop.
    do {
        auto page = client->scan(cursor, std::string("live-scan:1*"), 5);
        scanned.insert(page.keys.begin(), page.keys.end());
        cursor = page.nextCursor;
    } while (cursor != "0");
    EXPECT_EQ(scanned.size(), 11u); // 1 and 10 to 19

    // DEL counts the keys it really removed: 31 the first time and 0 the second.
    keys.push_back("live-scan:List");
    EXPECT_EQ(client->deleteKeys(keys), 31);
    EXPECT_EQ(client->deleteKeys(keys), 0);
}

TEST_F(RedisLiveServer, InspectsEveryType)
{
    auto client = connected(6);
    const std::string p = "live-inspect:";
    // RPUSH and XADD append to a key that exists, so leftovers from an interrupted run would
    // change the results below.
    client->deleteKeys({p + "s", p + "h", p + "l", p + "set", p + "z", p + "x"});
    client->setString(p + "s", "caf\u00E9", 120);
    client->sendCommand({"HSET", p + "h", "f1", "v1", "f2", "v2"});
    // Each collection is filled by one long command and not by 1000 small ones. For every i the
    // sorted set gets the score i.5 followed by the member, the order ZADD expects.
    std::vector<std::string> push{"RPUSH", p + "l"};
    std::vector<std::string> zadd{"ZADD", p + "z"};
    for (int i = 0; i < 1000; ++i) {
        push.push_back("item" + std::to_string(i));
        zadd.push_back(std::to_string(i) + ".5");
        zadd.push_back("m" + std::to_string(i));
    }
    client->sendCommand(push);
    client->sendCommand(zadd);
    client->sendCommand({"SADD", p + "set", "b", "a", "C"});
    client->sendCommand({"XADD", p + "x", "*", "field", "value"});

    const auto s = client->inspectKey(p + "s");
    EXPECT_EQ(s.type, "string");
    EXPECT_EQ(s.stringValue, "caf\u00E9");
    EXPECT_EQ(s.rawPreview, "caf\u00E9");
    // The expiry was 120 seconds; the margin of 20 allows for a slow run.
    EXPECT_GT(s.ttlSeconds, 100);

    const auto h = client->inspectKey(p + "h");
    EXPECT_EQ(h.hashEntries.size(), 2u);
    EXPECT_EQ(h.ttlSeconds, -1);
    EXPECT_NE(h.rawPreview.find("f1: v1"), std::string::npos);
    // Fields that belong to another type stay unset, so a caller can tell a hash from an empty
    // string.
    EXPECT_FALSE(h.stringValue.has_value());

    const auto l = client->inspectKey(p + "l");
    // Without a page size an inspection reads at most the first 200 items of a list, and the same
    // holds for the sorted set below.
    ASSERT_EQ(l.listItems.size(), 200u);
    EXPECT_EQ(l.listItems.front(), "item0");
    EXPECT_EQ(l.listItems.back(), "item199");

    const auto set = client->inspectKey(p + "set");
    // A set has no order of its own, so the client sorts it, here by bytes: "C" comes before "a".
    // Key summaries differ in this, as they ignore case.
    EXPECT_EQ(set.setMembers, (std::vector<std::string>{"C", "a", "b"}));
    EXPECT_EQ(set.rawPreview, "C\na\nb");

    const auto z = client->inspectKey(p + "z");
    ASSERT_EQ(z.zsetMembers.size(), 200u);
    // Scores are kept as text, so "0.5" is compared as it was received.
    EXPECT_EQ(z.zsetMembers.front(), (RedisSortedSetMember{"m0", "0.5"}));
    EXPECT_EQ(z.rawPreview.substr(0, 8), "m0 (0.5)");

    const auto x = client->inspectKey(p + "x");
    // The contents of a stream are not read; the preview is only the type in brackets.
    EXPECT_EQ(x.type, "stream");
    EXPECT_EQ(x.rawPreview, "(stream)");

    const auto missing = client->inspectKey(p + "missing");
    // -2 is what Redis answers to TTL for a key that does not exist, while -1 means no expiry. The
    // whole struct is compared, so no other field may be set.
    EXPECT_EQ(missing, (RedisKeyDetail{p + "missing", "none", -2, std::nullopt, {}, {}, {}, {}, "(none)"}));

    client->deleteKeys({p + "s", p + "h", p + "l", p + "set", p + "z", p + "x"});
}

TEST_F(RedisLiveServer, AStringLongerThanTheLimitIsReadOnlyInItsHead)
{
    auto client = connected(8);
    const std::string p = "live-head:";
    // Nine letters, two bytes for the accented one and a z make 12 bytes. A head of 10 bytes ends
    // after the first byte of the pair.
    const std::string split = std::string(9, 'a') + "\u00e9z"; // the limit of 10 falls inside the é
    // 13 bytes, and the tenth is 0xFF, which can never occur in UTF-8. The head therefore cannot
    // be mended by dropping a cut character.
    const std::string binary = std::string(9, 'a') + "\xff\xfe" + "zz";
    client->sendCommand({"SET", p + "split", split});
    client->sendCommand({"SET", p + "binary", binary});
    client->sendCommand({"SET", p + "exact", "0123456789"});
    const struct {
        std::string key;
        std::optional<std::string> text;
        std::optional<std::string> bytes;
        std::int64_t size;
        bool cut;
    } cases[] = {
        {"split", std::string(9, 'a'), std::nullopt, 12, true},   // text, less the half character
        {"binary", std::nullopt, binary.substr(0, 10), 13, true}, // the head's bytes as they are
        {"exact", "0123456789", std::nullopt, 10, false},         // just at the limit: read whole
    };
    for (const auto &c : cases) {
        const RedisKeyDetail detail = client->inspectKey(p + c.key, 10);
        // The size is that of the whole value on the server, not of the head that was read.
        EXPECT_EQ(detail.stringBytes, c.size) << c.key;
        EXPECT_EQ(detail.stringCut, c.cut) << c.key;
        EXPECT_EQ(detail.binaryValue, c.bytes) << c.key;
        // The binary row expects no particular text, so only its bytes are compared.
        if (c.text) {
            EXPECT_EQ(detail.stringValue, c.text) << c.key;
        }
    }
    EXPECT_EQ(client->inspectKey(p + "split").stringValue, split) << "no limit: the whole value";
    client->deleteKeys({p + "split", p + "binary", p + "exact"});
}

TEST_F(RedisLiveServer, ACollectionLargerThanAPageIsReadInPagesThatTogetherHoldEveryMember)
{
    auto client = connected(8);
    const std::string p = "live-pages:";
    client->deleteKeys({p + "hash", p + "set", p + "list", p + "zset", p + "small"});
    constexpr int members = 600; // past the small encodings, whose scans give every member at once
    // The four commands are built side by side from the same members, so one list of expected
    // lines can be derived for each type.
    std::vector<std::string> hset{"HSET", p + "hash"};
    std::vector<std::string> sadd{"SADD", p + "set"};
    std::vector<std::string> rpush{"RPUSH", p + "list"};
    std::vector<std::string> zadd{"ZADD", p + "zset"};
    std::vector<std::string> lines; // of each type in the order a whole read gives them
    for (int i = 0; i < members; ++i) {
        const std::string m = "m" + std::to_string(i);
        hset.insert(hset.end(), {m, "v" + std::to_string(i)});
        sadd.push_back(m);
        rpush.push_back(m);
        zadd.insert(zadd.end(), {std::to_string(i), m});
    }
    // Pointers, so that the long argument lists are not copied just to loop over them.
    for (const auto *command : {&hset, &sadd, &rpush, &zadd}) {
        client->sendCommand(*command);
    }
    client->sendCommand({"SADD", p + "small", "b", "a"});
    constexpr std::size_t page = 100;
    for (const std::string type : {"hash", "set", "list", "zset"}) {
        // The 64 is the limit for strings and plays no part here. 600 members against a page of
        // 100 force the paged way of reading.
        const RedisKeyDetail first = client->inspectKey(p + type, 64, page);
        EXPECT_TRUE(first.collectionPaged) << type;
        EXPECT_EQ(first.collectionSize, members) << type;
        // A loose lower bound of 1200 bytes, since the real figure depends on how the server
        // stores the data.
        EXPECT_GT(first.memoryUsage.value_or(0), members * 2) << type;
        ASSERT_TRUE(first.collectionCursor.has_value()) << type;
        // Every page after the first, to the end: every member, a list and a sorted set in their order.
        std::vector<std::string> read;
        // Turns a page of any type into lines: "m7=v7" for a hash, "m7" for a list or set and
        // "m7@7" for a sorted set. The vectors that do not belong to the type add nothing.
        const auto take = [&](const auto &hash, const auto &items, const auto &zset) {
            for (const RedisHashEntry &entry : hash) {
                read.push_back(entry.field + "=" + entry.value);
            }
            read.insert(read.end(), items.begin(), items.end());
            for (const RedisSortedSetMember &member : zset) {
                read.push_back(member.member + "@" + member.score);
            }
        };
        // The first page keeps lists and sets in separate fields, while later pages have one
        // field, items, for both.
        take(first.hashEntries, type == "list" ? first.listItems : first.setMembers, first.zsetMembers);
        // The count given to a scan is only a hint and the server may return somewhat more, so
        // twice the page is allowed.
        EXPECT_LE(read.size(), 2 * page) << type;
        std::optional<std::string> next = first.collectionCursor;
        int pages = 1;
        // Six pages of 100 would be enough. The bound of 50 stops a cursor that never ends, and
        // the check after the loop tells such a stop from a real end.
        while (next && pages < 50) {
            const RedisCollectionPage more = client->collectionPage(p + type, type, *next, page);
            take(more.hashEntries, more.items, more.zsetMembers);
            next = more.next;
            ++pages;
        }
        EXPECT_FALSE(next.has_value()) << type;
        std::vector<std::string> expected;
        for (int i = 0; i < members; ++i) {
            const std::string m = "m" + std::to_string(i);
            expected.push_back(type == "hash"   ? m + "=v" + std::to_string(i)
                               : type == "zset" ? m + "@" + std::to_string(i)
                                                : m);
        }
        // Lists and sorted sets skip this step, so for them a repeated, missing or misplaced
        // member fails the comparison.
        if (type == "hash" || type == "set") { // a scan's order is the server's own, and it may repeat
            std::sort(read.begin(), read.end());
            read.erase(std::unique(read.begin(), read.end()), read.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(read, expected) << type;
    }
    // A collection within a page is read whole, as without one.
    const RedisKeyDetail small = client->inspectKey(p + "small", 64, page);
    // Two members fit into a page of 100, so there is no cursor, and the result is sorted like any
    // whole read.
    EXPECT_FALSE(small.collectionPaged);
    EXPECT_FALSE(small.collectionCursor.has_value());
    EXPECT_EQ(small.setMembers, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(small.rawPreview, "a\nb");
    client->deleteKeys({p + "hash", p + "set", p + "list", p + "zset", p + "small"});
}

TEST_F(RedisLiveServer, RawCommandLines)
{
    auto client = connected(7);
    // The double quotes group the words into one argument and are not stored. In the replies below
    // strings are shown in quotes, numbers with "(integer)" and null as "(nil)".
    EXPECT_EQ(client->executeRawCommandLine(R"(SET live-raw:k "hello world")"), "OK");
    EXPECT_EQ(client->executeRawCommandLine("GET live-raw:k"), "\"hello world\"");
    // Inside single quotes the backslash and the n stay two characters, so STRLEN counts a, \, n
    // and b as 4.
    EXPECT_EQ(client->executeRawCommandLine(R"(SET live-raw:k 'a\nb')"), "OK");
    EXPECT_EQ(client->executeRawCommandLine("STRLEN live-raw:k"), "(integer) 4");
    EXPECT_EQ(client->executeRawCommandLine("GET live-raw:missing"), "(nil)");
    // The result 2 depends on the list not existing before, so the DEL at the end is also needed
    // for the next run.
    EXPECT_EQ(client->executeRawCommandLine("RPUSH live-raw:l a b"), "(integer) 2");
    EXPECT_EQ(client->executeRawCommandLine("LRANGE live-raw:l 0 -1"), "1) \"a\"\n2) \"b\"");
    EXPECT_EQ(client->executeRawCommandLine("   "), "");
    // An unknown command is an error reply from the server, and the connection goes on working
    // afterwards.
    EXPECT_EQ(failureOf([&] { client->executeRawCommandLine("NOSUCHCOMMAND x"); }).kind(),
              DatabaseDriverError::Kind::queryFailed);
    // RESP3 after HELLO 3: maps and doubles decode too.
    client->executeRawCommandLine("HELLO 3");
    EXPECT_EQ(client->executeRawCommandLine("HSET live-raw:h f v"), "(integer) 1");
    EXPECT_EQ(client->executeRawCommandLine("HGETALL live-raw:h"), "f => \"v\"");
    // The typed calls must cope with the switch as well: in RESP3 the reply to HGETALL is a map
    // and no longer a flat array.
    EXPECT_EQ(client->inspectKey("live-raw:h").hashEntries, (std::vector<RedisHashEntry>{{"f", "v"}}));
    // Checks that all three keys were there, and cleans up.
    EXPECT_EQ(client->executeRawCommandLine("DEL live-raw:k live-raw:l live-raw:h"), "(integer) 3");
}

TEST_F(RedisLiveServer, TLSWithVerification)
{
    // Both variables are needed: the port to reach the server and the authority file to verify its
    // certificate.
    VORN_REQUIRE_SERVICE(std::getenv("REDIS_TLS_PORT") != nullptr && std::getenv("REDIS_TLS_CA") != nullptr,
                         "a Redis server over TLS");
    const auto port = std::stoll(env("REDIS_TLS_PORT"));
    RedisTLSSettings trusted;
    trusted.certificateAuthorityFile = env("REDIS_TLS_CA");

    // With no server name in the settings, the certificate has to match the host being connected
    // to.
    RedisClient client(host, port, true, 10, trusted);
    client.connect();
    client.auth(std::nullopt, password);
    client.select(8);
    EXPECT_EQ(client.ping(), "PONG");
    // A TLS record holds at most 16384 bytes, so this value needs at least 13 of them in each
    // direction, and the client has to put them together again.
    client.setString("live-tls:k", std::string(200000, 't'), 60);
    EXPECT_EQ(client.inspectKey("live-tls:k").stringValue->size(), 200000u);
    EXPECT_EQ(client.deleteKeys({"live-tls:k"}), 1);

    // Through a tunnel the address is a loopback one and the certificate's name is given apart.
    RedisTLSSettings named = trusted;
    // The name given here is checked in place of the address, so the certificate has to carry
    // localhost.
    named.serverName = "localhost";
    RedisClient tunnelled("127.0.0.1", port, true, 10, named);
    tunnelled.connect();
    tunnelled.auth(std::nullopt, password);
    EXPECT_EQ(tunnelled.ping(), "PONG");

    // A name the certificate does not carry.
    RedisTLSSettings wrongName = trusted;
    // The authority is still the right one, so only the name can make this connection fail.
    wrongName.serverName = "db.example.org";
    RedisClient mismatched(host, port, true, 10, wrongName);
    // The failure comes from connect itself, before any command could be sent.
    const auto mismatch = failureOf([&] { mismatched.connect(); });
    EXPECT_EQ(mismatch.kind(), DatabaseDriverError::Kind::networkError);
    // The message has to say which name was expected, so that a wrong setting can be recognised.
    EXPECT_NE(std::string(mismatch.what()).find("db.example.org"), std::string::npos) << mismatch.what();
    EXPECT_NE(std::string(mismatch.what()).find("mismatch"), std::string::npos) << mismatch.what();
    EXPECT_FALSE(mismatched.isConnected());

    // Without the test authority the server is not trusted.
    vorn::test::ScopedEnv noFile("SSL_CERT_FILE", std::nullopt);
    RedisClient untrusted(host, port, true, 10);
    const auto unknown = failureOf([&] { untrusted.connect(); });
    EXPECT_EQ(unknown.kind(), DatabaseDriverError::Kind::networkError);
    EXPECT_NE(std::string(unknown.what()).find("certificate"), std::string::npos) << unknown.what();

    // A plain client speaking to the TLS port gets no usable reply.
    RedisClient plain(host, port, false, 2);
    // This succeeds because a plain connect only opens the TCP connection; the mismatch shows with
    // the first command.
    plain.connect();
    // Just the type of the exception is checked, as the server may answer with an alert, close the
    // connection or stay silent until the 2 seconds are over.
    EXPECT_THROW(plain.ping(), DatabaseDriverError);
    EXPECT_FALSE(plain.isConnected());
}

TEST_F(RedisLiveServer, TLSTrustFromTheEnvironment)
{
    VORN_REQUIRE_SERVICE(std::getenv("REDIS_TLS_PORT") != nullptr && std::getenv("REDIS_TLS_CA") != nullptr,
                         "a Redis server over TLS");
    // Has to be set before the client connects. No TLS settings are passed, so the authority can
    // come only from this variable.
    vorn::test::ScopedEnv file("SSL_CERT_FILE", env("REDIS_TLS_CA"));
    RedisClient client(host, std::stoll(env("REDIS_TLS_PORT")), true, 10);
    client.connect();
    client.auth(std::nullopt, password);
    EXPECT_EQ(client.ping(), "PONG");
}
