#include "VornDBCore/ClientPrograms/ClientProgram.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

// Every engine reaches its own client program, or none when it is served in process.
TEST(ClientProgramLookup, EachEngineFindsItsOwnClientOrNone)
{
    struct Case {
        DatabaseEngine engine;
        bool hasClient;
        std::string_view firstExecutable;
    };
    const Case cases[] = {
        {DatabaseEngine::sqlite, false, ""},      {DatabaseEngine::postgresql, true, "psql"},
        {DatabaseEngine::mysql, true, "mysql"},   {DatabaseEngine::redis, false, ""},
        {DatabaseEngine::duckdb, true, "duckdb"},
    };
    ASSERT_EQ(std::size(cases), allDatabaseEngines().size());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.engine)));
        const ClientProgram *program = ClientProgram::forEngine(c.engine);
        ASSERT_EQ(program != nullptr, c.hasClient);
        if (program != nullptr) {
            EXPECT_EQ(program->engine(), c.engine);
            EXPECT_EQ(program->executableNames().front(), c.firstExecutable);
            EXPECT_EQ(ClientProgram::forEngine(c.engine), program); // one instance per engine
        }
    }
}

} // namespace
} // namespace vorndb
