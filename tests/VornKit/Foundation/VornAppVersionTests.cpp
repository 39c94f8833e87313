/*
 * Pins how a version is built from two optional texts and then shown and compared. The first test
 * drives the fallback rules through a table, the second holds the build's own version to those
 * same rules, and the last works on fixed values, so it does not depend on the build.
 */
#include "VornKit/BuildInfo.h"
#include "VornKit/Foundation/VornAppVersion.h"
#include "support/TestSupport.h"

using vorn::VornAppVersion;

TEST(VornAppVersion, ResolvesTrimmedValuesAndFallsBackForAbsentOrBlankOnes)
{
    struct Case {
        std::optional<std::string_view> shortVersion, buildNumber;
        VornAppVersion expected;
    };
    // Each value falls back on its own: in the second row the blank version becomes 1.0.0 while
    // the build number keeps its 112.
    const Case cases[] = {
        {"  2.1.0 \n", "57", {"2.1.0", "57"}},
        {"   ", "\t112\n", {"1.0.0", "112"}},
        {"2.1.0", std::nullopt, {"2.1.0", "100"}}, // a build number that is not a text
        {std::nullopt, "", {"1.0.0", "100"}},
        {"\u00a02.0.0\u2028", "7", {"2.0.0", "7"}}, // Unicode spaces and line separators trim too
        {"beta one", "x", {"beta one", "x"}},       // any non-blank text is kept as it is
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VornAppVersion::resolve(c.shortVersion, c.buildNumber, "1.0.0", "100"), c.expected)
            << c.shortVersion.value_or("(none)");
    }
}

TEST(VornAppVersion, CurrentReadsTheBuildsOwnVersion)
{
    const auto version = VornAppVersion::current("1.0.0", "100");
    EXPECT_EQ(version,
              VornAppVersion::resolve(vorn::buildinfo::shortVersion, vorn::buildinfo::buildNumber, "1.0.0", "100"));
    EXPECT_FALSE(version.shortVersion.empty());
    EXPECT_FALSE(version.buildNumber.empty());
    EXPECT_TRUE(version.semVer().has_value()) << "the project version is MAJOR.MINOR.PATCH";
}

TEST(VornAppVersion, DisplaysTagDetailsAndSemVer)
{
    const VornAppVersion version("2.1.0", "57");
    EXPECT_EQ(version.tag(), "v2.1.0");
    EXPECT_EQ(version.detailedDisplay(), "v2.1.0 (57)");
    EXPECT_EQ(version.semVer(), vorn::VornSemVer(2, 1, 0));
    // Two parts are not enough for a semantic version, so there is no value rather than a
    // filled-in 2.1.0.
    EXPECT_EQ(VornAppVersion("2.1", "57").semVer(), std::nullopt);
    EXPECT_NE(VornAppVersion("2.1.0", "57"), VornAppVersion("2.1.0", "58"));
}
