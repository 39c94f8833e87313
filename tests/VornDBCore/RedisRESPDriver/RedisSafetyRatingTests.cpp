#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisSafetyRating.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorndb {
namespace {

using L = SQLSafetyLevel;

// The console line is rated as the console's reader cuts it: however it is quoted or escaped, the
// command the server gets is the command rated.
TEST(RedisSafetyRating, RatesTheCommandTheConsoleSends)
{
    struct Case {
        std::string line;
        SQLSafetyLevel level;
    };
    const std::vector<Case> cases = {
        {"FLUSHDB", L::destructive},
        {"\"FLUSHDB\"", L::destructive},
        {"FLUSH\"DB\"", L::destructive},
        {"'flushdb'", L::destructive},
        {"\t\"fLuSh\"db ASYNC", L::destructive},
        {"\"flush\\x64b\"", L::caution}, // the reader keeps the escape: no such command
        {"  'FLUSH''ALL'", L::destructive},
        {"EVAL \"return redis.call('FLUSHDB')\" 0", L::destructive},
        {"'eval' 'return 1' 0", L::destructive},
        {"EVALSHA 0123456789abcdef0123456789abcdef01234567 0", L::destructive},
        {"fcall wipe 0", L::destructive},
        {"SWAPDB 0 1", L::destructive},
        {"FUNCTION FLUSH", L::destructive},
        {"DEBUG RELOAD", L::destructive},
        {"REPLICAOF 127.0.0.1 1", L::destructive},
        {"SHUTDOWN NOSAVE", L::destructive},
        {"REPLICAOF NO ONE", L::caution},
        {"DEL k", L::caution},
        {"SET k v", L::caution},
        {"EVAL_RO \"return 1\" 0", L::caution},
        {"NOSUCHCOMMAND x", L::caution},
        {"\"GET\" k", L::safe},
        {"GET k", L::safe},
        {"scan 0 MATCH *", L::safe},
        {"KEYS *", L::safe},
        {"", L::safe},
    };
    for (const Case &c : cases) {
        const SQLSafetyAssessment assessment = RedisSafetyRating::assessLine(c.line, EnvironmentTag::production);
        EXPECT_EQ(assessment.level, c.level) << c.line;
        EXPECT_EQ(assessment,
                  RedisSafetyRating::assess(RESPCodec::parseCommandLine(c.line), EnvironmentTag::production))
            << c.line;
        EXPECT_EQ(assessment.reasonsEN.size(), assessment.reasonsTR.size()) << c.line;
        EXPECT_EQ(assessment.reasonsEN.empty(), c.level == L::safe) << c.line;
        EXPECT_TRUE(assessment.requiresConfirmation(EnvironmentTag::production, false, false) ==
                    (c.level == L::destructive))
            << c.line;
    }
    EXPECT_EQ(RedisSafetyRating::assessLine("'flushdb'", EnvironmentTag::local).reasonsEN,
              std::vector<std::string>{"Contains FLUSHDB command (flushes Redis database keys)."});
}

} // namespace
} // namespace vorndb
