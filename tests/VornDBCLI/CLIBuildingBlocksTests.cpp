#include "VornDBCLI/CommandLine.h"
#include "VornDBCLI/JsonWriter.h"
#include "VornDBCore/Models/PathTilde.h"
#include "support/TestSupport.h"

#include <cmath>
#include <pwd.h>
#include <unistd.h>

using namespace vorndb::cli;
using vorn::test::ScopedEnv;
using vorndb::expandingTildeInPath;

namespace {

std::string jsonQuoted(std::string_view text)
{
    std::string out;
    JsonWriter::appendString(out, text);
    return out;
}

} // namespace

TEST(JsonWriter, EscapesAsTheJSONLineFormatSays)
{
    EXPECT_EQ(jsonQuoted("a/b"), R"("a\/b")");
    EXPECT_EQ(jsonQuoted("q\"b\\"), R"("q\"b\\")");
    EXPECT_EQ(jsonQuoted("\b\f\n\r\t"), R"("\b\f\n\r\t")");
    EXPECT_EQ(jsonQuoted(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\x7f\"");
    EXPECT_EQ(jsonQuoted(std::string("nul\0!", 5)), R"("nul\u0000!")");
    EXPECT_EQ(jsonQuoted("çağrı 😀 \u2028"), "\"çağrı 😀 \u2028\"");
}

TEST(JsonWriter, ReplacesInvalidUtf8WithReplacementCharacters)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {"a\xFF"
         "b",
         "a" + fffd + "b"},
        {"\xC0\xAF", fffd + fffd},                       // an overlong slash
        {"\xED\xA0\x80", fffd + fffd + fffd},            // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}, // past U+10FFFF
        {"\xE2\x82", fffd},                              // a cut sequence counts once
        {"\xE2\x82x", fffd + "x"},
        {"\xF0\x9F\x98", fffd},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(jsonQuoted(c.input), "\"" + c.output + "\"");
    }
}

TEST(JsonWriter, SeparatesMembersAndRefusesNonFiniteNumbers)
{
    std::string out;
    JsonWriter json(out);
    json.beginObject();
    json.key("a");
    json.beginArray();
    json.integer(-9223372036854775807 - 1);
    json.number(0.5);
    json.boolean(true);
    json.beginArray();
    json.endArray();
    json.endArray();
    json.key("b");
    json.string("x");
    EXPECT_THROW(json.number(std::nan("")), JsonEncodingError);
    EXPECT_THROW(json.number(HUGE_VAL), JsonEncodingError);
    json.endObject();
    EXPECT_EQ(out, R"({"a":[-9223372036854775808,0.5,true,[]],"b":"x"})");
}

TEST(CommandLine, DerivesTheCommandWordFlagsAndOperands)
{
    const auto line =
        CommandLine::parse({"QUERY", "--read-only", "-x", "db.sqlite", "SELECT", "-1", "--JSON", "--json"});
    EXPECT_EQ(line.commandWord, "query");
    EXPECT_TRUE(line.json);
    EXPECT_TRUE(line.readOnly);
    EXPECT_EQ(line.positionals(), (std::vector<std::string>{"db.sqlite", "SELECT"}));
    EXPECT_EQ(line.queryOperands(), (std::vector<std::string>{"db.sqlite", "SELECT", "-1", "--JSON"}));

    const auto flagFirst = CommandLine::parse({"--read-only", "query"});
    EXPECT_EQ(flagFirst.commandWord, "--read-only");
    EXPECT_FALSE(flagFirst.readOnly); // only counted after the command word
    EXPECT_TRUE(CommandLine::parse({"--json"}).json);
    EXPECT_FALSE(CommandLine::parse({}).commandWord);
    EXPECT_EQ(CommandLine::parse({"LİSTE"}).commandWord, "li̇ste");
}

TEST(PathExpansion, ExpandsOnlyALeadingTildeWithoutAShell)
{
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(expandingTildeInPath("~"), "/home/someone");
    EXPECT_EQ(expandingTildeInPath("~/a.db"), "/home/someone/a.db");
    EXPECT_EQ(expandingTildeInPath("a/~/b.db"), "a/~/b.db");
    EXPECT_EQ(expandingTildeInPath("$HOME/b.db"), "$HOME/b.db");
    EXPECT_EQ(expandingTildeInPath("~no-such-user-4711/x.db"), "~no-such-user-4711/x.db");
    const passwd *root = ::getpwnam("root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(expandingTildeInPath("~root"), root->pw_dir);
    EXPECT_EQ(expandingTildeInPath("~root/x.db"), std::string(root->pw_dir) + "/x.db");
    ScopedEnv rootHome("HOME", "/");
    EXPECT_EQ(expandingTildeInPath("~/x.db"), "/x.db");
}
