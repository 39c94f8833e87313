// Redis command lines that carry credentials, run on a real server and then kept: the history file, the
// console's echo and the error messages the server gave hold none of them.
#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPValue.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornDBCore/Store/SecretRedactor.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace vorndb {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

struct Outcome {
    bool succeeded = false;
    std::string message;
};

Outcome run(RedisClient &client, const std::string &line)
{
    try {
        return {true, client.executeRawCommandLine(line)};
    } catch (const DatabaseDriverError &error) {
        return {false, error.what()};
    }
}

TEST(RedisHistorySecrets, CommandsThatCarryCredentialsAreKeptWithout)
{
    // The server's password is set again to itself: without one the test would give the server one.
    VORN_REQUIRE_SERVICE(std::getenv("REDIS_PORT") != nullptr && env("REDIS_PASSWORD").size() >= 4,
                         "a Redis server with a password");
    const std::string host = env("REDIS_HOST").empty() ? "127.0.0.1" : env("REDIS_HOST");
    const std::string password = env("REDIS_PASSWORD");
    RedisClient client(host, std::stoll(env("REDIS_PORT")), false, 10);
    client.connect();
    client.auth(std::nullopt, password);
    const std::string user = "hist-secrets-" + std::to_string(::getpid());
    const std::string hash(64, 'a');

    // The secret of each line is the server's own password (set again to itself) or a text no other
    // line holds; `kept` is the command line as the history file keeps it.
    const struct {
        std::string line;
        std::string secret;
        std::string kept;
        bool serverRefuses;
    } cases[] = {
        {"CONFIG SET requirepass " + password, password, "CONFIG SET requirepass [REDACTED]", false},
        {"config set maxmemory-policy noeviction REQUIREPASS '" + password + "'", password,
         "config set maxmemory-policy noeviction REQUIREPASS [REDACTED]", false},
        {"CONFIG SET masterauth \"mast3r-word\"", "mast3r-word", "CONFIG SET masterauth [REDACTED]", false},
        {"CONFIG SET requirepass", "", "CONFIG SET requirepass", true},
        {"CONFIG SET masterauth \"\"", "", "CONFIG SET masterauth [REDACTED]", false},
        {"CONFIG SET maxmemory bogus requirepass odd-w0rd", "odd-w0rd",
         "CONFIG SET maxmemory bogus requirepass [REDACTED]", true},
        // Every rule after the name goes: a password typed without its ">" is refused, but still typed.
        {"ACL SETUSER " + user + " on >us3r-word ~hs:* +get", "us3r-word",
         "ACL SETUSER " + user + " [REDACTED] [REDACTED] [REDACTED] [REDACTED]", false},
        {"ACL SETUSER " + user + " <us3r-word #" + hash, hash, "ACL SETUSER " + user + " [REDACTED] [REDACTED]", false},
        // The server repeats a refused rule in its message.
        {"ACL SETUSER " + user + " #not-a-hash-w0rd", "not-a-hash-w0rd", "ACL SETUSER " + user + " [REDACTED]", true},
        {"ACL SETUSER " + user + " '(>sel3ctor-word)'", "sel3ctor-word", "ACL SETUSER " + user + " [REDACTED]", true},
        {"ACL SETUSER " + user + " on pl4in-typed-w0rd ~*", "pl4in-typed-w0rd",
         "ACL SETUSER " + user + " [REDACTED] [REDACTED] [REDACTED]", true},
        {"acl setuser " + user + " reset +Rule-l00king-word", "Rule-l00king-word",
         "acl setuser " + user + " [REDACTED] [REDACTED]", true},
        {"MIGRATE 127.0.0.1 1 hs:k 0 100 COPY AUTH m1grate-word", "m1grate-word",
         "MIGRATE 127.0.0.1 1 hs:k 0 100 COPY AUTH [REDACTED]", true},
        {"migrate 127.0.0.1 1 \"\" 0 100 auth2 hs-user m1grate-word2 keys auth hs:k", "m1grate-word2",
         "migrate 127.0.0.1 1 \"\" 0 100 auth2 [REDACTED] [REDACTED] keys auth hs:k", true},
        {"MIGRATE 127.0.0.1 1 AUTH 0 100 AUTH \"m1 grate\"", "m1 grate",
         "MIGRATE 127.0.0.1 1 AUTH [REDACTED] 100 AUTH [REDACTED]", false}, // no such key: NOKEY
        {"AUTH default " + password, password, "AUTH [REDACTED]", false},
    };
    run(client, "SET hs:k v"); // MIGRATE of a missing key answers NOKEY without connecting
    std::vector<QueryHistoryEntry> entries;
    for (const auto &c : cases) {
        const Outcome outcome = run(client, c.line);
        EXPECT_EQ(outcome.succeeded, !c.serverRefuses) << c.line << ": " << outcome.message;
        QueryHistoryEntry entry;
        entry.id = UUID::random();
        entry.connectionName = "R";
        entry.engine = DatabaseEngine::redis;
        entry.sql = c.line;
        entry.succeeded = outcome.succeeded;
        if (!outcome.succeeded) {
            entry.errorMessage = outcome.message;
        }
        entries.push_back(entry);
        if (!c.secret.empty()) {
            EXPECT_THAT(RedisCommandRedaction::maskedCommandLine(c.line), Not(HasSubstr(c.secret))) << c.line;
        }
    }
    run(client, "ACL DELUSER " + user);
    run(client, "DEL hs:k");
    run(client, "CONFIG SET masterauth \"\"");
    // Unguarded, the server's own message for a refused hash or rule names it.
    EXPECT_THAT(*entries[8].errorMessage, HasSubstr("not-a-hash-w0rd"));
    EXPECT_THAT(*entries[10].errorMessage, HasSubstr("pl4in-typed-w0rd"));

    vorn::test::TempDir dir;
    ConnectionStore store(dir.path());
    store.saveHistory(entries, 250);
    const std::string file = vorn::test::readFile(store.historyURL());
    for (const auto &c : cases) {
        if (!c.secret.empty()) {
            EXPECT_THAT(file, Not(HasSubstr(c.secret))) << c.line;
        }
    }
    const auto reloaded = store.loadHistory();
    ASSERT_EQ(reloaded.size(), std::size(cases));
    for (std::size_t i = 0; i < reloaded.size(); ++i) {
        EXPECT_EQ(reloaded[i].sql, cases[i].kept) << cases[i].line;
    }
    store.saveHistory(reloaded, 250);
    EXPECT_EQ(vorn::test::readFile(store.historyURL()), file) << "saving the kept history again changes nothing";
}

// The store splits a line as the console that sent it does, by user-perceived characters: a quote
// carrying a combining mark is a letter, so a byte reading would find the secret in the wrong place.
TEST(RedisHistorySecrets, LinesAreSplitAsTheConsoleSplitsThem)
{
    const struct {
        const char *line;
        const char *kept;
    } cases[] = {
        {"CONFIG SET requirepass '\xCC\x81pw x", "CONFIG SET requirepass [REDACTED] x"},
        {"HELLO 3 AUTH u\xC2\xA0pw SETNAME c", "HELLO 3 AUTH [REDACTED]\xC2\xA0[REDACTED] SETNAME c"},
        {"ACL SETUSER u on \">p\\\"w q\" ~*", "ACL SETUSER u [REDACTED] [REDACTED] [REDACTED]"},
        {"SENTINEL SET main auth-pass s3ntinel quorum 2", "SENTINEL SET main auth-pass [REDACTED] quorum 2"},
        {"SENTINEL CONFIG SET sentinel-pass s3ntinel", "SENTINEL CONFIG SET sentinel-pass [REDACTED]"},
        {"CONFIG SET tls-key-file-pass k tls-client-key-file-pass c",
         "CONFIG SET tls-key-file-pass [REDACTED] tls-client-key-file-pass [REDACTED]"},
        {"GET requirepass", "GET requirepass"},
        {"MIGRATE h 1 k 0 5 KEYS AUTH x", "MIGRATE h 1 k 0 5 KEYS AUTH x"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SecretRedactor::redactRedisCommand(c.line), c.kept) << c.line;
        EXPECT_EQ(SecretRedactor::redactRedisCommand(c.kept), c.kept) << "a second pass changes nothing";
    }
}

// Errors inside a reply are kept as the command that drew them keeps its own: EXEC's by the commands it
// ran, in the order they were queued; any other array's, at any depth, by the command itself.
TEST(RedisHistorySecrets, ErrorsInsideRepliesAreKeptAsTheirCommandsKeepThem)
{
    using Args = std::vector<std::string>;
    const auto error = [](std::string text) { return RESPValue::error(std::move(text)); };
    const std::vector<Args> queued = {
        {"EVAL", "return redis.error_reply('rejected ' .. ARGV[1])", "0", "execreply-S3cret-1"},
        {"SET", "k", "v"},
        {"HSET", "k", "f"},
    };
    const struct {
        Args command;
        RESPValue reply;
        std::string kept;
    } cases[] = {
        {{"EXEC"},
         RESPValue::array({error("rejected execreply-S3cret-1"), RESPValue::simpleString("OK"),
                           error("ERR wrong number of arguments for 'hset' command")}),
         "1) (error) [REDACTED]\n2) OK\n3) (error) ERR wrong number of arguments for [REDACTED] command"},
        // Each against its own command; more replies than commands known to be queued: read as a script's.
        {{"exec"},
         RESPValue::array({error("x"), error("y"), error("z"), error("ERR execextra-S3cret-2")}),
         "1) (error) [REDACTED]\n2) (error) y\n3) (error) z\n4) (error) ERR"},
        {{"EVAL", "return {1, redis.error_reply(ARGV[1])}", "0", "arrayreply-S3cret-3"},
         RESPValue::array({RESPValue::integer(1), error("arrayreply-S3cret-3 refused")}),
         "1) (integer) 1\n2) (error) [REDACTED]"},
        {{"EVAL", "return {{redis.error_reply('x ' .. ARGV[1])}}", "0", "nestedreply-S3cret-4"},
         RESPValue::array({RESPValue::array({error("x nestedreply-S3cret-4")})}),
         "1) 1) (error) [REDACTED]"},
        {{"GET", "k"}, RESPValue::bulkString("value-kept-as-asked"), "\"value-kept-as-asked\""},
    };
    for (const auto &c : cases) {
        const std::string kept = SecretRedactor::redactRedisReply(c.reply, c.command, queued).prettyFormatted(0);
        EXPECT_EQ(kept, c.kept) << c.command[0];
        EXPECT_EQ(kept.find("S3cret"), std::string::npos) << kept;
    }
}

// An empty password ('') has nothing to look for in the server's message, and must not end the program.
TEST(RedisHistorySecrets, AnEmptySecretLeavesTheMessageToItsQuotes)
{
    EXPECT_EQ(SecretRedactor::redactRedisMessage("ERR invalid password 'x'", "AUTH u ''"),
              "ERR invalid password " + std::string(SecretRedactor::marker));
}

} // namespace
} // namespace vorndb
