// The checked write against the real server, for each way the key's digest can be taken: another client's
// change of the expiry alone refuses a write as a change of the value does.
#include "VornDBCore/RedisRESPDriver/RedisCheckedWrite.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {
namespace {

// The fallback applies only when the variable is unset; one set to an empty string is returned
// empty.
std::string env(const char *name, const char *fallback = "")
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

// The test empties this database when it finishes, so nothing else may keep keys in it. The server
// has to be configured with at least 45 databases, more than Redis's default of 16.
constexpr std::int64_t database = 44;

// Authentication comes before the database is selected, because a server that demands a password
// refuses other commands until then. The port has no fallback: std::stoll throws on an empty
// string, so the caller checks REDIS_PORT first.
std::unique_ptr<RedisClient> connected(const std::optional<std::string> &user, const std::string &password)
{
    auto client =
        std::make_unique<RedisClient>(env("REDIS_HOST", "127.0.0.1"), std::stoll(env("REDIS_PORT")), false, 10);
    client->connect();
    client->auth(user, password);
    client->select(database);
    return client;
}

TEST(RedisCheckedWrite, AnExpiryChangedByAnotherClientRefusesTheWriteWhicheverWayTheDigestIsTaken)
{
    VORN_REQUIRE_SERVICE(std::getenv("REDIS_PORT") != nullptr, "a Redis server");
    const auto other = connected(std::nullopt, env("REDIS_PASSWORD"));
    const std::string user = "vorn_checked_write";
    // Taking commands away steers which way the digest is computed, and the expected prefix proves
    // that the intended way was used. Without it a row could pass by testing another row's path.
    const struct {
        const char *name;
        std::vector<std::string> refused; // commands the user may not run
        const char *digestKind;
    } users[] = {
        {"read-only scripts", {}, "lua:"},
        {"no scripts", {"-eval_ro"}, "dump:"},
        {"no scripts, no expiry time", {"-eval_ro", "-pexpiretime"}, "dump:"},
    };
    // KEEPTTL in the last row leaves the expiry alone, so only the value differs; the two rows
    // before it change only the expiry.
    const struct {
        const char *name;
        std::vector<std::string> meanwhile; // the other client's change between reading and writing
        bool written;
    } changes[] = {
        {"nothing", {}, true},
        {"the expiry moved", {"EXPIRE", "k", "6000"}, false},
        {"the expiry removed", {"PERSIST", "k"}, false},
        {"the value replaced, the expiry kept", {"SET", "k", "other", "KEEPTTL"}, false},
    };
    // The user and the keys live on the server beyond this process, so an exception removes them
    // too before it is passed on.
    try {
        for (const auto &u : users) {
            // The server applies these rules from left to right. "reset" clears what the previous
            // round left on the user, and the removals must follow "+@all", which would otherwise
            // grant the commands again.
            std::vector<std::string> rule{"ACL", "SETUSER", user, "reset", "on", ">checked-pw", "~*", "+@all"};
            rule.insert(rule.end(), u.refused.begin(), u.refused.end());
            other->sendCommand(rule);
            const auto client = connected(user, "checked-pw");
            for (const auto &c : changes) {
                // Restores value and expiry each round, undoing the previous row's change. The
                // 3000 seconds differ from the 6000 set by the row that moves the expiry.
                other->sendCommand({"SET", "k", "v", "EX", "3000"});
                const RedisKeyDetail seen = RedisCheckedWrite::inspect(*client, "k", std::nullopt, std::nullopt);
                ASSERT_TRUE(seen.contentDigest.has_value()) << u.name;
                EXPECT_TRUE(seen.contentDigest->starts_with(u.digestKind)) << u.name << ": " << *seen.contentDigest;
                if (!c.meanwhile.empty()) {
                    other->sendCommand(c.meanwhile);
                }
                // Read after the other client's change and before the write, so the comparison at
                // the end of the round isolates the write's own effect. A written value must keep
                // the expiry through KEEPTTL, and a refused write must leave it alone.
                const auto before = other->sendCommand({"PEXPIRETIME", "k"}).intValue();
                const auto outcome =
                    RedisCheckedWrite::write(*client, "k", seen.contentDigest, {{"SET", "k", "mine", "KEEPTTL"}});
                EXPECT_EQ(outcome,
                          c.written ? RedisCheckedWrite::Outcome::written : RedisCheckedWrite::Outcome::changed)
                    << u.name << ", " << c.name;
                // front() is reached only when the write was refused, and the rows that expect
                // this have a command, so the list is not empty there.
                EXPECT_EQ(other->sendCommand({"GET", "k"}).stringValue(), c.written                      ? "mine"
                                                                          : c.meanwhile.front() == "SET" ? "other"
                                                                                                         : "v")
                    << u.name << ", " << c.name;
                EXPECT_EQ(other->sendCommand({"PEXPIRETIME", "k"}).intValue(), before) << u.name << ", " << c.name;
            }
        }
    } catch (...) {
        other->sendCommand({"ACL", "DELUSER", user});
        other->sendCommand({"FLUSHDB"});
        throw;
    }
    other->sendCommand({"ACL", "DELUSER", user});
    other->sendCommand({"FLUSHDB"});
}

} // namespace
} // namespace vorndb
