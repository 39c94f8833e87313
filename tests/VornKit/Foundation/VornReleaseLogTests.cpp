/*
 * Checks how a release log, one JSON object per line, becomes records and how those records pick
 * their text for a language. Most reader tests write a small log to a temporary folder, load it
 * and compare just the versions, which shows selection and order at once. Records come back with
 * the last line first, undecodable lines drop out singly, and an optional program name narrows the
 * result. The record tests cover defaults, the JSON round trip, the short date and the fallback
 * between languages. One test reads the log that ships with the program, so a broken line there
 * fails the build's tests.
 */
#include "VornKit/Foundation/VornReleaseLogReader.h"
#include "VornKit/Platform/XdgPaths.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

using vorn::VornLanguage;
using vorn::VornReleaseLogReader;
using vorn::VornReleaseLogRecord;
using vorn::test::TempDir;

namespace {

// Leaving out the app means no filter at all. An empty string is a different request, which
// matches only records whose app is empty.
std::vector<VornReleaseLogRecord> loadText(const std::string &text, std::optional<std::string_view> app = std::nullopt)
{
    TempDir dir;
    vorn::test::writeFile(dir / "release-log.jsonl", text);
    return VornReleaseLogReader::load(dir / "release-log.jsonl", app);
}

// Reduces records to one field, so a single comparison checks both which lines survived and in
// what order.
std::vector<std::string> toVersions(const std::vector<VornReleaseLogRecord> &records)
{
    std::vector<std::string> versions;
    for (const auto &record : records) {
        versions.push_back(record.toVersion);
    }
    return versions;
}

} // namespace

TEST(VornReleaseLogRecord, MissingAndNullKeysTakeTheirDefaults)
{
    // The second line adds explicit nulls and an unknown key, yet must equal the first: null reads
    // as absent and unknown keys are ignored.
    const auto records = loadText(R"({"toVersion":"2.0.0","app":"VornDB"})"
                                  "\n"
                                  R"({"toVersion":"2.0.0","app":"VornDB","fromBuild":null,"details":null,"x":[1]})");
    // Stops the test on a wrong count, because the indexing below would read past the end.
    ASSERT_EQ(records.size(), 2u);
    // Starts from a default-made record, so decoding and plain construction must agree on the
    // defaults; the literals further down then fix what those defaults are.
    VornReleaseLogRecord expected;
    expected.app = "VornDB";
    expected.toVersion = "2.0.0";
    EXPECT_EQ(records[0], expected);
    EXPECT_EQ(records[1], expected);
    EXPECT_EQ(expected.fromVersion, "0.0.0");
    EXPECT_EQ(expected.fromBuild, 0);
    EXPECT_EQ(expected.toBuild, 100);
    EXPECT_EQ(expected.bumpKind, "patch");
    EXPECT_EQ(expected.section, "Changed");
    EXPECT_TRUE(expected.timestamp.empty() && expected.summary.empty() && expected.gitCommit.empty());
    EXPECT_TRUE(expected.details.empty() && expected.summaryI18n.empty() && expected.detailsI18n.empty());
}

TEST(VornReleaseLogRecord, WritesAllKeysAndReadsThemBack)
{
    // Values go in by position. The two versions and the two builds have matching types, so
    // swapping either pair would still compile.
    const VornReleaseLogRecord record{"2025-11-03T10:00:00Z",
                                      "VornDB",
                                      "1.1.0",
                                      "1.2.0",
                                      110,
                                      120,
                                      "minor",
                                      "Added",
                                      "Redis browser",
                                      {"Scan keys", "Inspect values"},
                                      {{"tr", "Redis gezgini"}},
                                      {{"tr", {"Anahtarları tara"}}},
                                      "abc123"};
    const nlohmann::json json = record;
    // Thirteen entries together with the thirteen names below prove that no other key is written.
    EXPECT_EQ(json.size(), 13u);
    for (const char *key : {"timestamp", "app", "fromVersion", "toVersion", "fromBuild", "toBuild", "bumpKind",
                            "section", "summary", "details", "summary_i18n", "details_i18n", "gitCommit"}) {
        EXPECT_TRUE(json.contains(key)) << key;
    }
    EXPECT_EQ(json.get<VornReleaseLogRecord>(), record);
    // A record of defaults writes every key too, so empty values are not left out of the JSON.
    EXPECT_EQ(nlohmann::json(VornReleaseLogRecord{}).size(), 13u);
    // The id joins timestamp, app, new version and new build. Records that differ only in other
    // fields, such as the summary, share an id.
    EXPECT_EQ(record.id(), "2025-11-03T10:00:00Z-VornDB-1.2.0-120");
}

TEST(VornReleaseLogRecord, ShortDateIsTheFirstTenCharacters)
{
    // Ten counts characters as a reader sees them. A full-width digit takes three bytes, so a cut
    // at ten bytes would split one. The last row holds twelve code points but only six characters,
    // so it comes back whole, as does other text shorter than ten.
    const std::pair<std::string, std::string> cases[] = {
        {"2025-11-03T10:00:00Z", "2025-11-03"},
        {"", ""},
        {"2025-11", "2025-11"},
        {"2025-11-03", "2025-11-03"},
        {"２０２５年１１月０３日です", "２０２５年１１月０３"}, // characters, not bytes
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"},
    };
    for (const auto &[timestamp, expected] : cases) {
        VornReleaseLogRecord record;
        record.timestamp = timestamp;
        EXPECT_EQ(record.shortDate(), expected) << timestamp;
    }
}

TEST(VornReleaseLogReader, SkipsLinesThatDoNotDecodeAndKeepsTheirNeighbours)
{
    // One value of the wrong type rejects the whole line; the field does not quietly fall back to
    // its default. A null inside a translation map is refused as well, although a null field is
    // accepted. Builds must be whole numbers that fit: 1.5 and true fail, and 9223372036854775808
    // is one past the largest signed 64-bit value.
    const std::string badLines[] = {
        R"({"toVersion":"9.9.9","toBuild":"120"})",
        R"(not json)",
        R"({"toVersion":9})",
        R"({"toVersion":"9.9.9","summary":["a"]})",
        R"({"toVersion":"9.9.9","details":["a",1]})",
        R"({"toVersion":"9.9.9","details":"a"})",
        R"({"toVersion":"9.9.9","summary_i18n":{"tr":null}})",
        R"({"toVersion":"9.9.9","details_i18n":{"tr":"a"}})",
        R"({"toVersion":"9.9.9","fromBuild":1.5})",
        R"({"toVersion":"9.9.9","fromBuild":true})",
        R"({"toVersion":"9.9.9","toBuild":9223372036854775808})",
        R"(["toVersion","9.9.9"])",
        R"({"toVersion":"9.9.9"} trailing)",
        R"({"toVersion":"9.9.9")",
    };
    for (const auto &bad : badLines) {
        // The bad line sits between two good ones, so the result shows that reading goes on after
        // it and that nothing before it is lost.
        const auto records = loadText("{\"toVersion\":\"1.0.0\"}\n" + bad + "\n{\"toVersion\":\"1.1.0\"}\n");
        EXPECT_EQ(toVersions(records), (std::vector<std::string>{"1.1.0", "1.0.0"})) << bad;
    }
}

TEST(VornReleaseLogReader, AcceptsWholeNumbersWrittenAsFloats)
{
    // The line has no toVersion and still decodes, so no key used here depends on another being
    // present.
    const auto records = loadText(R"({"toBuild":120.0,"fromBuild":-3})");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].toBuild, 120);
    EXPECT_EQ(records[0].fromBuild, -3);
}

TEST(VornReleaseLogReader, ReturnsLinesInReverseOrderWhateverTheirTimestamps)
{
    // Sorting by time would put 1.2.0 in the middle, whichever way it ran, so the expected order
    // can only come from reversing the lines. The empty line and the CRLF ending must not cost a
    // record.
    const auto records = loadText(R"({"timestamp":"2027-01-01T00:00:00Z","toVersion":"1.0.0"})"
                                  "\n\n"
                                  R"({"timestamp":"2020-01-01T00:00:00Z","toVersion":"1.1.0"})"
                                  "\r\n"
                                  R"({"timestamp":"2025-01-01T00:00:00Z","toVersion":"1.2.0"})");
    EXPECT_EQ(toVersions(records), (std::vector<std::string>{"1.2.0", "1.1.0", "1.0.0"}));
}

TEST(VornReleaseLogReader, FiltersByProgramNameInLowerCase)
{
    const std::string text = R"({"app":"VornDB","toVersion":"1.0.0"})"
                             "\n"
                             R"({"app":"VORNDB","toVersion":"1.1.0"})"
                             "\n"
                             R"({"app":"VornServe","toVersion":"3.0.0"})"
                             "\n"
                             R"({"app":" vorndb","toVersion":"4.0.0"})"
                             "\n"
                             R"({"toVersion":"5.0.0"})";
    // Both the filter and the stored name are lowered before they are compared, but not trimmed,
    // so the record with a leading space in its app stays out.
    EXPECT_EQ(toVersions(loadText(text, "vorndb")), (std::vector<std::string>{"1.1.0", "1.0.0"}));
    EXPECT_EQ(toVersions(loadText(text, "VornDB")), (std::vector<std::string>{"1.1.0", "1.0.0"}));
    EXPECT_EQ(toVersions(loadText(text)), (std::vector<std::string>{"5.0.0", "4.0.0", "3.0.0", "1.1.0", "1.0.0"}));
    // The one record without an app has the default empty name, which is what an empty filter asks
    // for.
    EXPECT_EQ(toVersions(loadText(text, "")), (std::vector<std::string>{"5.0.0"}));
}

TEST(VornReleaseLogReader, UnreadableFilesGiveNoRecords)
{
    TempDir dir;
    EXPECT_TRUE(VornReleaseLogReader::load(dir / "missing.jsonl").empty());
    EXPECT_TRUE(VornReleaseLogReader::load(dir.path()).empty()) << "a folder";
    EXPECT_TRUE(loadText("").empty());
    EXPECT_TRUE(loadText("\n\n").empty());
    // Invalid UTF-8 discards the whole file, including the good first line, whereas a line of
    // broken JSON costs only itself.
    EXPECT_TRUE(loadText("{\"toVersion\":\"1.0.0\"}\n{\"summary\":\"\xff\"}\n").empty()) << "not UTF-8";
    EXPECT_TRUE(VornReleaseLogReader::loadBundled("VornDB", dir.path()).empty()) << "no resource in the folder";
    // Now the resource name exists but is a folder, which must give an empty list just as a
    // missing file does.
    std::filesystem::create_directory(dir / "release-log.jsonl");
    EXPECT_TRUE(VornReleaseLogReader::loadBundled("VornDB", dir.path()).empty());
}

TEST(VornReleaseLogReader, LoadsTheLogFromTheGivenResourceFolder)
{
    TempDir dir;
    vorn::test::writeFile(dir / "release-log.jsonl", R"({"app":"VornDB","toVersion":"1.0.0"})"
                                                     "\n"
                                                     R"({"app":"Other","toVersion":"2.0.0"})");
    EXPECT_EQ(toVersions(VornReleaseLogReader::loadBundled("vorndb", dir.path())), std::vector<std::string>{"1.0.0"});
    EXPECT_EQ(VornReleaseLogReader::loadBundled(std::nullopt, dir.path()).size(), 2u);
}

TEST(VornReleaseLogReader, EveryShippedLineDecodes)
{
    const auto folder = vorn::XdgPaths::resourceDirectory();
    // Stops here when there is no folder, since the next line dereferences the optional.
    ASSERT_TRUE(folder.has_value()) << "the build copies the resources to <build>/share/vorndb";
    const auto text = vorn::test::readFile(*folder / "release-log.jsonl");
    std::size_t lines = 0;
    // Counts the lines that are not empty. When no newline is left, find gives npos, which min
    // cuts to the text's size, and the next start then ends the loop. For "a\n\nb" the ranges are
    // 0 to 1, 2 to 2 and 3 to 4, so two lines count.
    for (std::size_t start = 0; start < text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        lines += end > start ? 1 : 0;
        start = end + 1;
    }
    // With an empty log the comparison of counts below would hold without proving anything.
    ASSERT_GT(lines, 0u);
    const auto records = VornReleaseLogReader::loadBundled();
    // The reader drops bad lines silently, so a lower count is the only sign of one.
    EXPECT_EQ(records.size(), lines);
    EXPECT_EQ(VornReleaseLogReader::loadBundled("vorndb"), records) << "it is this program's own history";
    for (const auto &record : records) {
        EXPECT_FALSE(record.summary.empty()) << record.id();
        EXPECT_FALSE(record.localizedSummary(VornLanguage::tr).empty()) << record.id();
    }
}

TEST(VornReleaseLogRecord, ChoosesTheSummaryForTheLanguage)
{
    struct Case {
        VornLanguage language;
        std::map<std::string, std::string> summaries;
        std::string expected;
    };
    // The search runs from the language itself to its parent, then English, then the base summary,
    // and an empty text counts as missing. Portuguese of Portugal borrows from Brazil and
    // traditional Chinese from simplified, never the reverse. In the second row the own text is
    // empty and there is no Brazilian one, so English answers.
    const Case cases[] = {
        {VornLanguage::ptPT, {{"pt-BR", "brasileiro"}, {"en", "english"}}, "brasileiro"},
        {VornLanguage::ptPT, {{"pt-PT", ""}, {"en", "english"}}, "english"},
        {VornLanguage::ptPT, {{"pt-PT", "europeu"}, {"pt-BR", "brasileiro"}}, "europeu"},
        {VornLanguage::ptPT, {}, "base"},
        {VornLanguage::zhHant, {{"zh-Hans", "简体"}, {"en", "english"}}, "简体"},
        {VornLanguage::ptBR, {{"pt-PT", "europeu"}, {"en", "english"}}, "english"}, // only one direction
        {VornLanguage::zhHans, {{"zh-Hant", "繁體"}}, "base"},
        {VornLanguage::tr, {{"tr", "türkçe"}, {"en", "english"}}, "türkçe"},
        {VornLanguage::de, {{"tr", "türkçe"}}, "base"},
        {VornLanguage::de, {{"en", ""}}, "base"},
    };
    for (const auto &c : cases) {
        VornReleaseLogRecord record;
        record.summary = "base";
        record.summaryI18n = c.summaries;
        EXPECT_EQ(record.localizedSummary(c.language), c.expected) << c.language.rawValue();
    }
    EXPECT_EQ(VornReleaseLogRecord{}.localizedSummary(VornLanguage::en), "") << "the base text even when empty";
}

TEST(VornReleaseLogRecord, ChoosesTheDetailsForTheLanguage)
{
    using Lines = std::vector<std::string>;
    VornReleaseLogRecord record;
    record.details = {"base"};
    // The Turkish list is there but empty, so it is passed over in favour of the two English
    // lines.
    record.detailsI18n = {{"tr", {}}, {"en", {"one", "two"}}, {"zh-Hans", {"简体"}}};
    EXPECT_EQ(record.localizedDetails(VornLanguage::tr), (Lines{"one", "two"}));
    EXPECT_EQ(record.localizedDetails(VornLanguage::zhHant), Lines{"简体"});
    // Without English the same empty Turkish list leads on to the base details.
    record.detailsI18n.erase("en");
    EXPECT_EQ(record.localizedDetails(VornLanguage::tr), Lines{"base"});
    EXPECT_EQ(record.localizedDetails(VornLanguage::ptPT), Lines{"base"});
}
