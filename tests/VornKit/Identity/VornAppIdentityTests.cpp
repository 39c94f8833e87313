/*
 * Checks how a program finds out which member of a fixed family it is. Loose names go through
 * resolve, which normalises them and knows aliases, while raw values and JSON must match exactly.
 * The lookup of the current program feeds its names to the same rules in a fixed order and takes
 * the first that resolves. Those names are global to the process, so the last test swaps them
 * through a scoped helper that restores them.
 */
#include "VornKit/Identity/VornAppIdentity.h"
#include "VornKit/Platform/ProgramInfo.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

using vorn::VornAppIdentity;

namespace {

// Puts the program's names back as they were, so other tests see the test program's own.
class ScopedProgramNames {
public:
    // The old names are saved in the initialiser list, which runs before the body overwrites them.
    ScopedProgramNames(std::string desktopFileId, std::string displayName, std::string name)
        : desktopFileId_(vorn::ProgramInfo::desktopFileId()), displayName_(vorn::ProgramInfo::displayName()),
          name_(vorn::ProgramInfo::name())
    {
        vorn::ProgramInfo::setDesktopFileId(std::move(desktopFileId));
        vorn::ProgramInfo::setDisplayName(std::move(displayName));
        vorn::ProgramInfo::setName(std::move(name));
    }
    // Runs however the block is left, so a failed or throwing check cannot leak the replaced names
    // into another test.
    ~ScopedProgramNames()
    {
        vorn::ProgramInfo::setDesktopFileId(desktopFileId_);
        vorn::ProgramInfo::setDisplayName(displayName_);
        vorn::ProgramInfo::setName(name_);
    }
    // A copy would restore the names a second time, perhaps over those that a later scope had set.
    ScopedProgramNames(const ScopedProgramNames &) = delete;
    ScopedProgramNames &operator=(const ScopedProgramNames &) = delete;

private:
    std::string desktopFileId_, displayName_, name_;
};

} // namespace

TEST(VornAppIdentity, ResolvesTheNamesAProgramMeetsTheSystemUnder)
{
    struct Case {
        std::string name;
        std::optional<VornAppIdentity> expected;
    };
    // Letter case, spaces, hyphens and underscores do not matter, and only the last non-empty part
    // between dots counts. So "com.halvanon.vorndb" and "..vorndb.." both come down to vorndb,
    // while "VornDB.app" comes down to app, which is unknown. Letters outside basic Latin are kept
    // and spoil the match; dropping them could turn a foreign name into a known one.
    const Case cases[] = {
        {"VornDB", VornAppIdentity::vornDB},
        {"vorndb", VornAppIdentity::vornDB},
        {"Vorn DB", VornAppIdentity::vornDB},
        {"vorn-db", VornAppIdentity::vornDB},
        {"VORN_DB", VornAppIdentity::vornDB},
        {"com.halvanon.vorndb", VornAppIdentity::vornDB},
        {"..vorndb..", VornAppIdentity::vornDB},
        {"VornDB.app", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"...", std::nullopt},
        {"vornbrowser", VornAppIdentity::vornAgentBrowser},
        {"Vorn Browser", VornAppIdentity::vornAgentBrowser},
        {"vornagentbrowser", VornAppIdentity::vornAgentBrowser},
        {"Vorn Agent Browser", VornAppIdentity::vornAgentBrowser},
        {"vornnote", VornAppIdentity::vornNotePlus},
        {"VornNotePlus", VornAppIdentity::vornNotePlus},
        {"CLIPWEAVE", VornAppIdentity::clipWeave},
        {"Metastrip", VornAppIdentity::metastrip},
        {"Vorn SMART", VornAppIdentity::vornSMART},
        {"VornDB™", VornAppIdentity::vornDB},       // a symbol goes
        {"VörnDB", std::nullopt},                   // a letter beyond basic Latin stays
        {"ВорнDB", std::nullopt},
        {"vornd\xC3", std::nullopt},                // broken UTF-8 is dropped, not read as a letter
        {"vorndb2", std::nullopt},
    };
    for (const auto &[name, expected] : cases) {
        EXPECT_EQ(VornAppIdentity::resolve(name), expected) << name;
    }
}

TEST(VornAppIdentity, AliasesAreLowerCaseWordsOfTheirOwn)
{
    // Each word fails as a raw value but resolves, which proves that it is an alias and not a case
    // of its own.
    for (const std::string alias : {"metawipe", "exifstrip", "weave"}) {
        EXPECT_FALSE(VornAppIdentity::fromRawValue(alias)) << alias;
        EXPECT_TRUE(VornAppIdentity::resolve(alias)) << alias;
    }
    EXPECT_EQ(VornAppIdentity::resolve("Metawipe"), VornAppIdentity::metastrip);
    EXPECT_EQ(VornAppIdentity::resolve("exif-strip"), VornAppIdentity::metastrip);
    EXPECT_EQ(VornAppIdentity::resolve("Weave"), VornAppIdentity::clipWeave);
}

TEST(VornAppIdentity, HasSeventyNineCasesInTheirFixedOrder)
{
    const auto &all = VornAppIdentity::allCases();
    // Stops on a wrong size, since the fixed indexes below reach up to 78.
    ASSERT_EQ(all.size(), 79U);
    EXPECT_EQ(all[0], VornAppIdentity::vornDesk);
    EXPECT_EQ(all[27], VornAppIdentity::vornOmni);
    EXPECT_EQ(all[28], VornAppIdentity::vornView);
    EXPECT_EQ(all[45], VornAppIdentity::vornTV);
    EXPECT_EQ(all[46], VornAppIdentity::vornClean);
    EXPECT_EQ(all[65], VornAppIdentity::vornDB);
    EXPECT_EQ(all[78], VornAppIdentity::vornShield);
    // Two names for one value, so the browser takes up a single place in the list.
    EXPECT_EQ(VornAppIdentity::vornBrowser, VornAppIdentity::vornAgentBrowser);

    std::set<std::string_view> raw;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // A case's number is its position, so inserting one in the middle would shift all that
        // follow.
        EXPECT_EQ(static_cast<std::size_t>(all[i]), i);
        EXPECT_EQ(all[i].id(), all[i].rawValue());
        EXPECT_EQ(VornAppIdentity::fromRawValue(all[i].rawValue()), all[i]);
        raw.insert(all[i].rawValue());
    }
    // A set drops repeats, so a full count means that no two cases share a raw value.
    EXPECT_EQ(raw.size(), 79U);
    EXPECT_EQ(VornAppIdentity(VornAppIdentity::vornDB).rawValue(), "vorndb");
    EXPECT_EQ(VornAppIdentity(VornAppIdentity::vornGameStudio).rawValue(), "vorngamestudio");
    EXPECT_EQ(VornAppIdentity(VornAppIdentity::vornDB).caseName(), "vornDB");
}

TEST(VornAppIdentity, RawValuesMatchExactly)
{
    EXPECT_FALSE(VornAppIdentity::fromRawValue("VornDB"));
    // This alias resolves to another case, but the strict lookup must not accept it.
    EXPECT_FALSE(VornAppIdentity::fromRawValue("vornnote"));
    EXPECT_FALSE(VornAppIdentity::fromRawValue(" vorndb"));
    EXPECT_EQ(VornAppIdentity::fromRawValue("vorndb"), VornAppIdentity::vornDB);
}

TEST(VornAppIdentity, CodesAsItsRawValueOnly)
{
    EXPECT_EQ(nlohmann::json(VornAppIdentity(VornAppIdentity::vornNotePlus)), nlohmann::json("vornnoteplus"));
    EXPECT_EQ(nlohmann::json("vorndb").get<VornAppIdentity>(), VornAppIdentity::vornDB);
    // Decoding is as strict as the raw value lookup. 65 is the position of vornDB in the list, and
    // still a number is refused.
    for (const auto &bad : {nlohmann::json("vornnote"), nlohmann::json("VornDB"), nlohmann::json(65)}) {
        EXPECT_THROW((void)bad.get<VornAppIdentity>(), nlohmann::json::exception) << bad.dump();
    }
}

TEST(VornAppIdentity, CurrentReadsTheProgramsNamesInOrder)
{
    {
        // Each block ends before the next begins, so the old names are back before new ones are
        // set.
        const ScopedProgramNames names("com.halvanon.vorndb", "", "");
        EXPECT_EQ(VornAppIdentity::current(), VornAppIdentity::vornDB);
    }
    {
        // The desktop file id wins over the names after it.
        const ScopedProgramNames names("com.halvanon.vornpad", "VornDB", "vornterm");
        EXPECT_EQ(VornAppIdentity::current(), VornAppIdentity::vornPad);
    }
    {
        // An unknown desktop file id does not end the search. The display name comes next and wins
        // over the last name, which would have given vornDB.
        const ScopedProgramNames names("com.example.unknown", "Vorn Term", "vorndb");
        EXPECT_EQ(VornAppIdentity::current(), VornAppIdentity::vornTerm);
    }
    {
        // Empty names are passed over, leaving the plain program name to decide.
        const ScopedProgramNames names("", "", "vorn-db");
        EXPECT_EQ(VornAppIdentity::current(), VornAppIdentity::vornDB);
    }
    {
        // This test program's process name resolves to nothing either.
        const ScopedProgramNames names("org.example.tool", "Some Tool", "sometool");
        EXPECT_EQ(VornAppIdentity::current(), std::nullopt);
    }
}
