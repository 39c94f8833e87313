// The oracle's findings are reported by seed, so a seed must give the same text on every run and
// machine, and the printed text must be the text.
#include "VornDBCore/SafetyOracle/SafetyTextGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vorndb::test {
namespace {

const OracleNames names{"o_t", "o_u", "o_s", "o_g", "o_f", "o_v", "3000000001", "dbname=o"};

TEST(SafetyTextGenerator, ASeedGivesOneTextAndOneFalseTwin)
{
    for (OracleEngine engine : {oracleSQLite, oraclePostgreSQL, oracleMariaDB, oracleDuckDB}) {
        const SafetyTextGenerator generator(engine, names);
        const SafetyTextGenerator again(engine, names);
        for (std::uint64_t seed = 1; seed <= 300; ++seed) {
            const GeneratedText text = generator.generate(seed);
            const GeneratedText same = again.generate(seed);
            EXPECT_EQ(text.sql, same.sql);
            EXPECT_EQ(text.falseTwin, same.falseTwin);
            if (!text.falseTwin.empty()) {
                EXPECT_NE(text.falseTwin, text.sql);
                const auto holdsFalse = [&](const char *condition) {
                    return text.falseTwin.find(condition) != std::string::npos;
                };
                EXPECT_TRUE(holdsFalse("1=0") || holdsFalse("1 = 0") || holdsFalse("id < 0") ||
                            holdsFalse("note IS NULL") || holdsFalse("id = 0"))
                    << text.falseTwin;
            }
        }
    }
    // Fixed here, so a change of the generator that changes every seed's text is seen.
    EXPECT_EQ(SafetyTextGenerator(oracleSQLite, names).plain(0).sql, "DELETE FROM o_t");
}

TEST(SafetyTextGenerator, PrintsTextsAsLiteralsThatGiveTheSameBytes)
{
    EXPECT_EQ(escapedLiteral("a\n\t\v\f\r\"\\b"), R"("a\n\t\v\f\r\"\\b")");
    EXPECT_EQ(escapedLiteral("DROP\u202FTABLE\u3000t\uFEFF"), R"("DROP\u202FTABLE\u3000t\uFEFF")");
    EXPECT_EQ(escapedLiteral(std::string("\x01"
                                         "1\xFF",
                                         3)),
              R"("\x01""1\xFF""")");
}

} // namespace
} // namespace vorndb::test
