/*
 * Checks the small parts a command line tool is built from: writing JSON, parsing arguments and
 * expanding a leading tilde in a path. JSON strings are tested from two sides, against literal
 * expected texts and against quotedByteByByte, a slow and simple reference that the writer must
 * match byte for byte. The ways of writing a string differ in how they treat ill-formed UTF-8: it
 * is replaced, refused or escaped so that it can be recovered. The path tests set HOME themselves,
 * so their results don't depend on who runs them.
 */
#include "VornDBCLI/CommandLine.h"
#include "VornDBCLI/JsonWriter.h"
#include "VornDBCore/Models/PathTilde.h"
#include "VornKit/Text/Utf8.h"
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

// The escaping a byte at a time, the way the writer did it before it took words: what it must still give.
std::string quotedByteByByte(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t consumed = 1;
        if (byte >= 0x80) {
            // A length of 0 marks an ill-formed part, and consumed then says how many bytes the
            // one U+FFFD stands for. A cut E2 82 is consumed whole and gives one, while C0 AF is
            // taken a byte at a time and gives two.
            const std::size_t length = vorn::utf8::sequenceLengthAt(text.substr(i), consumed);
            out += length > 0 ? text.substr(i, length) : "\xEF\xBF\xBD";
        } else if (byte == '"' || byte == '\\' || byte == '/') {
            out += {'\\', static_cast<char>(byte)};
        } else if (byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r' || byte == '\t') {
            // The two strings run in parallel: a newline is at index 2 of the control characters,
            // and index 2 of the letters is n.
            out += {'\\', "bfnrt"[std::string_view("\b\f\n\r\t").find(static_cast<char>(byte))]};
        } else if (byte < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[byte >> 4];
            out += "0123456789abcdef"[byte & 0xF];
        } else {
            out += static_cast<char>(byte);
        }
        i += consumed;
    }
    return out + "\"";
}

} // namespace

TEST(JsonWriter, EscapesAWordAtATimeAsAByteAtATime)
{
    // Each fragment inside plain runs of every length around a word, so it falls at each place in one.
    const std::string fragments[] = {
        "",          std::string("\0", 1), "\x1f",        "\x7f",         "\"",           "\\",
        "/",         "\b\t\n",           "\x20\x21\x5b", "é",            "\u2028",       "😀",
        "\xFF",      "\x80",             "\xC0\xAF",    "\xED\xA0\x80", "\xE2\x82",     "\xF4\x90\x80\x80",
        "\xF0\x9F\x98", "\xC3",             "a\"\\/\x01" "b", "\xE2\x82\x22", std::string("\xC2\x80\x00\x7f", 4)};
    for (const std::string &fragment : fragments) {
        // Prefixes of 0 to 17 bytes and the chosen suffixes pass both 8 and 16, so a special byte
        // comes just before, on and just after those boundaries.
        for (std::size_t before = 0; before <= 17; ++before) {
            for (std::size_t after : {0, 1, 7, 8, 9, 16, 23}) {
                // The second copy ends the text, where a cut sequence has nothing after it to
                // read.
                const std::string text = std::string(before, 'p') + fragment + std::string(after, 'q') + fragment;
                SCOPED_TRACE(testing::PrintToString(text));
                const std::string expected = quotedByteByByte(text);
                EXPECT_EQ(jsonQuoted(text), expected);

                // writeString doesn't grow its target: the room has to be there beforehand, and
                // the returned pointer marks the end of what was written. With true as its last
                // argument it refuses ill-formed text by returning null, where appendString
                // repairs it.
                std::string room(JsonWriter::maxStringSize(text.size()), '\0');
                char *end = JsonWriter::writeString(room.data(), text, true);
                if (vorn::utf8::isValid(text)) {
                    ASSERT_NE(end, nullptr);
                    EXPECT_EQ(std::string_view(room.data(), static_cast<std::size_t>(end - room.data())), expected);
                } else {
                    EXPECT_EQ(end, nullptr);
                }
            }
        }
    }
}

TEST(JsonWriter, EscapesAsTheJSONLineFormatSays)
{
    EXPECT_EQ(jsonQuoted("a/b"), R"("a\/b")");
    EXPECT_EQ(jsonQuoted("q\"b\\"), R"("q\"b\\")");
    EXPECT_EQ(jsonQuoted("\b\f\n\r\t"), R"("\b\f\n\r\t")");
    EXPECT_EQ(jsonQuoted(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\x7f\"");
    // The explicit length keeps the NUL inside the text; without it the string would end at "nul".
    EXPECT_EQ(jsonQuoted(std::string("nul\0!", 5)), R"("nul\u0000!")");
    EXPECT_EQ(jsonQuoted("çağrı 😀 \u2028"), "\"çağrı 😀 \u2028\"");
}

TEST(JsonWriter, ReplacesInvalidUtf8WithReplacementCharacters)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // The literals are split after \xFF because a hex escape takes in all hex digits that follow,
    // and b is one.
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

TEST(JsonWriter, EscapesEachStrayByteAsALoneSurrogateWhenAskedTo)
{
    // Every byte of an ill-formed part has its own escape, so the text reads back whole; valid text,
    // U+FFFD itself included, is written as writeString writes it.
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {"a\xFF"
         "b",
         R"("a\udcffb")"},
        {"\xE2\x82x", R"("\udce2\udc82x")"},
        {"\xED\xA0\x80", R"("\udced\udca0\udc80")"},
        {std::string("a\xFF\0/", 4), R"("a\udcff\u0000\/")"},
        {"a\uFFFD"
         "b",
         "\"a\uFFFD"
         "b\""},
        {"plain text \u00e7 \"q\"", "\"plain text \u00e7 \\\"q\\\"\""},
    };
    for (const auto &c : cases) {
        std::string room(JsonWriter::maxStringSize(c.input.size()), '\0');
        const char *end = JsonWriter::writeStringEscapingBytes(room.data(), c.input);
        EXPECT_EQ(std::string_view(room.data(), static_cast<std::size_t>(end - room.data())), c.output);
    }
}

TEST(JsonWriter, SeparatesMembersAndRefusesNonFiniteNumbers)
{
    std::string out;
    JsonWriter json(out);
    json.beginObject();
    json.key("a");
    json.beginArray();
    // The smallest 64-bit integer is built by subtraction, since 9223372036854775808 without its
    // sign doesn't fit a signed 64-bit literal.
    json.integer(-9223372036854775807 - 1);
    json.number(0.5);
    json.boolean(true);
    json.beginArray();
    json.endArray();
    json.endArray();
    json.key("b");
    json.string("x");
    // A refused number must leave neither a comma nor a digit behind: the text compared below goes
    // straight from "x" to the closing brace.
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
    // positionals drops everything here that begins with a dash. queryOperands keeps -1 and
    // --JSON, which come after the database path, but drops -x before it and the exact flag
    // --json.
    EXPECT_EQ(line.positionals(), (std::vector<std::string>{"db.sqlite", "SELECT"}));
    EXPECT_EQ(line.queryOperands(), (std::vector<std::string>{"db.sqlite", "SELECT", "-1", "--JSON"}));

    const auto flagFirst = CommandLine::parse({"--read-only", "query"});
    EXPECT_EQ(flagFirst.commandWord, "--read-only");
    EXPECT_FALSE(flagFirst.readOnly); // only counted after the command word
    // Unlike --read-only, --json counts even as the first argument.
    EXPECT_TRUE(CommandLine::parse({"--json"}).json);
    EXPECT_FALSE(CommandLine::parse({}).commandWord);
    // Lowercasing follows Unicode: İ becomes an i and a combining dot above, two code points for
    // one.
    EXPECT_EQ(CommandLine::parse({"LİSTE"}).commandWord, "li̇ste");
}

TEST(PathExpansion, ExpandsOnlyALeadingTildeWithoutAShell)
{
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(expandingTildeInPath("~"), "/home/someone");
    EXPECT_EQ(expandingTildeInPath("~/a.db"), "/home/someone/a.db");
    EXPECT_EQ(expandingTildeInPath("a/~/b.db"), "a/~/b.db");
    EXPECT_EQ(expandingTildeInPath("$HOME/b.db"), "$HOME/b.db");
    // An unknown user leaves the path unchanged instead of failing.
    EXPECT_EQ(expandingTildeInPath("~no-such-user-4711/x.db"), "~no-such-user-4711/x.db");
    const passwd *root = ::getpwnam("root");
    ASSERT_NE(root, nullptr);
    // A named user's folder is the one in the password database, whatever HOME says.
    EXPECT_EQ(expandingTildeInPath("~root"), root->pw_dir);
    EXPECT_EQ(expandingTildeInPath("~root/x.db"), std::string(root->pw_dir) + "/x.db");
    ScopedEnv rootHome("HOME", "/");
    // With HOME at the root the slashes must not double into "//x.db".
    EXPECT_EQ(expandingTildeInPath("~/x.db"), "/x.db");
}
