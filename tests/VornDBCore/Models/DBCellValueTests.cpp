/*
 * Pins down how a database cell value is stored, compared, hashed, written as text or JSON and
 * read back from typed input. Values go in through the factories for null, integer, real, decimal,
 * text and blob, and come out in display, editable, export and JSON forms. User input, hexadecimal
 * text and JSON lead the other way, and the tables state what each refuses. A longer test covers
 * storage, where a payload sits inside the cell, on the heap or in a block shared between copies,
 * depending on its size.
 */
#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/Models/DBCellView.h"
#include "VornKit/Foundation/JsonNesting.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using vorndb::DBCellValue;

namespace {

// Bytes count up from 0xA0, so each position shows in the hexadecimal text: 16 bytes end in af,
// and the seventeenth is b0.
DBCellValue bytesCell(std::size_t count)
{
    DBCellValue::Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    return DBCellValue::blob(bytes);
}

// One cell with its three texts. They part ways for null, which is shown as NULL but edited and
// exported as empty, and for blobs, which are shown and edited in hexadecimal but exported in
// Base64.
struct TextFormsCase {
    const char *label;
    DBCellValue cell;
    std::string display;
    std::string editable;
    std::string rawExport;
};

} // namespace

TEST(DBCellValue, TextFormsOfEveryKind)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The display form of a blob stops after 16 bytes: 17 bytes give the first 16, an ellipsis and
    // "(17 B)", while the editable and export forms keep all of them. The bytes 00 0f ff become
    // "0x000fff", "000fff" and "AA//". A whole double keeps a ".0", so 100 reads "100.0" and
    // cannot be mistaken for an integer, and the sign of -0.0 survives.
    const std::vector<TextFormsCase> cases = {
        {"null", DBCellValue::null(), "NULL", "", ""},
        {"text NULL", DBCellValue::text("NULL"), "NULL", "NULL", "NULL"},
        {"integer", DBCellValue::integer(-42), "-42", "-42", "-42"},
        {"int64 min", DBCellValue::integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808",
         "-9223372036854775808", "-9223372036854775808"},
        {"3.0", DBCellValue::real(3.0), "3.0", "3.0", "3.0"},
        {"0.5", DBCellValue::real(0.5), "0.5", "0.5", "0.5"},
        {"-12.25", DBCellValue::real(-12.25), "-12.25", "-12.25", "-12.25"},
        {"-0.0", DBCellValue::real(-0.0), "-0.0", "-0.0", "-0.0"},
        {"100", DBCellValue::real(100), "100.0", "100.0", "100.0"},
        {"-100", DBCellValue::real(-100), "-100.0", "-100.0", "-100.0"},
        {"above -1e15", DBCellValue::real(-999999999999999.0), "-999999999999999.0", "-999999999999999.0",
         "-999999999999999.0"},
        {"below 1e15", DBCellValue::real(999999999999999.0), "999999999999999.0", "999999999999999.0",
         "999999999999999.0"},
        {"1e20", DBCellValue::real(1e20), "1e+20", "1e+20", "1e+20"},
        {"0.1", DBCellValue::real(0.1), "0.1", "0.1", "0.1"},
        {"inf", DBCellValue::real(inf), "inf", "inf", "inf"},
        {"-inf", DBCellValue::real(-inf), "-inf", "-inf", "-inf"},
        {"nan", DBCellValue::real(std::nan("")), "nan", "nan", "nan"},
        {"text", DBCellValue::text(" héllo\n"), " héllo\n", " héllo\n", " héllo\n"},
        {"empty blob", DBCellValue::blob({}), "0x", "", ""},
        {"three bytes", DBCellValue::blob({0x00, 0x0f, 0xff}), "0x000fff", "000fff", "AA//"},
        {"sixteen bytes", bytesCell(16), "0xa0a1a2a3a4a5a6a7a8a9aaabacadaeaf", "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf",
         "oKGio6SlpqeoqaqrrK2urw=="},
        {"seventeen bytes", bytesCell(17), "0xa0a1a2a3a4a5a6a7a8a9aaabacadaeaf\u2026 (17 B)",
         "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0", "oKGio6SlpqeoqaqrrK2ur7A="},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.cell.displayString(), c.display) << c.label;
        // A view appends the same text after what is already there, and gives the cell back.
        std::string appended = "x";
        vorndb::DBCellView(c.cell).appendDisplayString(appended);
        EXPECT_EQ(appended, "x" + c.display) << c.label;
        // Text and kind are compared instead of the cells themselves: the NaN cell is not equal
        // even to itself, and the text "NULL" displays just like null, so neither check would do
        // alone.
        EXPECT_EQ(vorndb::DBCellView(c.cell).value().displayString(), c.display) << c.label;
        EXPECT_EQ(vorndb::DBCellView(c.cell).value().kind(), c.cell.kind()) << c.label;
        EXPECT_EQ(c.cell.editableString(), c.editable) << c.label;
        EXPECT_EQ(c.cell.rawExportString(), c.rawExport) << c.label;
    }
}

TEST(DBCellValue, LargeIntegralDoublesUseTheShortestExactTextThatReadsBack)
{
    // These include the largest double, the smallest one above zero and 9007199254740993, which is
    // 2^53 + 1: no double holds it, so the literal is already rounded to a neighbour, and it is
    // that neighbour the text must give back.
    for (const double value : {1e15, -1e15, 1e16, 1e20, 1.7976931348623157e308, 5e-324, 1e-5, 123456.789,
                               0.30000000000000004, 9007199254740993.0}) {
        const std::string text = DBCellValue::real(value).displayString();
        EXPECT_EQ(text, vorndb::shortestDoubleText(value));
        // A point or an exponent has to be there, or the text would read as an integer.
        EXPECT_TRUE(text.find_first_of(".e") != std::string::npos) << text;
        double back = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        // from_chars stops without an error at the first character it cannot use, so the end
        // position is what proves that the whole text was read.
        EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
        EXPECT_EQ(back, value) << text;
    }
}

TEST(DBCellValue, DoubleTextsIgnoreTheCLocale)
{
    // A Qt program takes LC_NUMERIC from the environment; a comma decimal separator must not leak in.
    vorn::test::ScopedCommaDecimalLocale locale;
    VORN_REQUIRE_SERVICE(locale.active(), "a comma-decimal locale built by localedef");
    std::array<char, 16> printed{};
    // Shows that the comma is really in force; without this the checks below would pass even if
    // the locale had no effect.
    std::snprintf(printed.data(), printed.size(), "%.1f", 3.0);
    EXPECT_STREQ(printed.data(), "3,0") << "the C library follows the locale";
    EXPECT_EQ(DBCellValue::real(3).displayString(), "3.0");
    EXPECT_EQ(DBCellValue::real(2.5).editableString(), "2.5");
    EXPECT_EQ(DBCellValue::real(1e20).displayString(), "1e+20");
    EXPECT_EQ(DBCellValue::fromUserInput("2.5", "REAL"), DBCellValue::real(2.5));
    // The locale does not loosen input either: "2,5" is no number and stays text.
    EXPECT_EQ(DBCellValue::fromUserInput("2,5", "REAL"), DBCellValue::text("2,5"));
}

TEST(DBCellValue, EqualityAndHashing)
{
    EXPECT_EQ(DBCellValue::real(0.0), DBCellValue::real(-0.0));
    // The two zeros differ in their sign bit but compare equal, so the hash must not be taken from
    // the raw bits, or equal cells would land in different buckets.
    EXPECT_EQ(std::hash<DBCellValue>()(DBCellValue::real(0.0)), std::hash<DBCellValue>()(DBCellValue::real(-0.0)));
    const DBCellValue nan = DBCellValue::real(std::nan(""));
    EXPECT_NE(nan, nan);
    // Equality never crosses kinds, even where the number or the text is the same.
    EXPECT_NE(DBCellValue::integer(1), DBCellValue::real(1.0));
    EXPECT_NE(DBCellValue::text("1"), DBCellValue::integer(1));
    EXPECT_NE(DBCellValue::text(""), DBCellValue::null());
    EXPECT_NE(DBCellValue::blob({}), DBCellValue::text(""));
    EXPECT_EQ(DBCellValue(), DBCellValue::null());

    const std::unordered_set<DBCellValue> set = {DBCellValue::integer(7), DBCellValue::integer(7),
                                                 DBCellValue::text("7"), DBCellValue::blob({7})};
    // The repeated integer 7 is dropped, while the text "7" and the blob {7} stay as members of
    // their own.
    EXPECT_EQ(set.size(), 3u);
}

// Payloads up to 15 bytes sit in the cell, longer ones on the heap: every way a cell is copied, moved or
// overwritten keeps each payload whole across that line, and the sanitizer build checks nothing leaks.
TEST(DBCellValue, PayloadsKeepTheirBytesOnBothSidesOfTheInlineLimit)
{
    // These three take indexes 0 to 2. The payload cells follow in pairs, so from index 3 on an
    // odd index is text and an even one a blob.
    const std::vector<DBCellValue> scalars = {DBCellValue::null(), DBCellValue::integer(-7), DBCellValue::real(-0.5)};
    std::vector<DBCellValue> cells = scalars;
    std::vector<std::string> payloads;
    // Around the inline limit and around the size from which copies share their payload.
    constexpr std::size_t shared = DBCellValue::sharedFrom;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{14}, std::size_t{15}, std::size_t{16},
                                   std::size_t{17}, std::size_t{4096}, shared - 1, shared, 3 * shared + 5}) {
        std::string payload(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // The size is part of the formula, so payloads of different lengths differ from the
            // first byte unless their sizes agree modulo 256: size 14 begins with 14 and size 15
            // with 15. A cell holding the wrong payload is then noticed by content as well as by
            // length.
            payload[i] = static_cast<char>(i * 37 + size); // NULs and high bytes too
        }
        cells.push_back(DBCellValue::text(payload));
        cells.push_back(DBCellValue::blob(DBCellValue::ByteView(
            reinterpret_cast<const std::uint8_t *>(payload.data()), payload.size())));
        // Pushed twice, once for the text and once for the blob, so that payloads[index - 3] fits
        // both.
        payloads.push_back(payload);
        payloads.push_back(payload);
    }
    const auto expectHolds = [&](const DBCellValue &cell, std::size_t index) {
        if (index < 3) {
            EXPECT_EQ(cell.kind(), scalars[index].kind());
            EXPECT_EQ(cell.displayString(), scalars[index].displayString());
            return;
        }
        const std::string &payload = payloads[index - 3];
        if (index % 2 == 1) {
            // An ASSERT inside the lambda leaves only the lambda; the test itself goes on with the
            // next cell.
            ASSERT_TRUE(cell.textValue()) << index;
            EXPECT_EQ(*cell.textValue(), payload) << index;
            EXPECT_FALSE(cell.blobValue());
        } else {
            ASSERT_TRUE(cell.blobValue()) << index;
            const auto bytes = *cell.blobValue();
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size()), payload) << index;
            EXPECT_FALSE(cell.textValue());
        }
        // 15 bytes report 0 outside the cell and 16 bytes report 16. Scalars have returned before
        // this point.
        EXPECT_EQ(cell.outOfLineBytes(), payload.size() > 15 ? payload.size() : 0) << index;
    };

    const std::vector<DBCellValue> copies = cells;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        expectHolds(copies[i], i);
        EXPECT_EQ(copies[i], cells[i]);
        EXPECT_EQ(std::hash<DBCellValue>()(copies[i]), std::hash<DBCellValue>()(cells[i]));
        for (std::size_t j = 0; j < cells.size(); ++j) {
            // Two cells are equal when they are the same entry or hold the same bytes in the same
            // kind. Index 3, the empty text, and index 4, the empty blob, have equal bytes but
            // must not match.
            EXPECT_EQ(i == j || (i > 2 && j > 2 && i % 2 == j % 2 && payloads[i - 3] == payloads[j - 3]),
                      cells[i] == cells[j])
                << i << " " << j;
            // Every cell is overwritten by every other, so each kind of storage is released and
            // replaced by each kind, inline by heap and shared by scalar among them.
            DBCellValue copied = cells[j];
            copied = cells[i];
            expectHolds(copied, i);
            DBCellValue moved = cells[j];
            // The temporary gives the assignment something to move from and leaves cells[i] whole
            // for the next passes.
            moved = DBCellValue(cells[i]);
            expectHolds(moved, i);
        }
        DBCellValue self = cells[i];
        const DBCellValue &alias = self;
        // Assigning a cell to itself must not release its payload before that payload has been
        // copied.
        self = alias;
        expectHolds(self, i);
        DBCellValue taken(std::move(self));
        expectHolds(taken, i);
        EXPECT_TRUE(self.isNull()); // NOLINT: a moved-from cell is null
    }

    // A payload from the shared size on is one set of bytes for all copies, and outlives the cell it came
    // from; a smaller one is each copy's own.
    const auto bytesOf = [](const DBCellValue &cell) -> const void * {
        // The pointer leads to the bytes themselves, so equal addresses mean one shared block.
        return cell.textValue() ? static_cast<const void *>(cell.textValue()->data()) : cell.blobValue()->data();
    };
    // Starts past the scalars, which have neither text nor blob for bytesOf to point at.
    for (std::size_t i = 3; i < cells.size(); ++i) {
        const std::size_t size = payloads[i - 3].size();
        auto copy = std::make_unique<DBCellValue>(cells[i]);
        // Below the shared size the addresses must differ, and that includes size 0: an empty
        // payload may not report one common address for all cells.
        EXPECT_EQ(bytesOf(*copy) == bytesOf(cells[i]), size >= shared) << size;
        // A copy of the copy, which then has to keep its bytes after the cell it was made from is
        // destroyed.
        const DBCellValue kept = *copy;
        copy.reset();
        expectHolds(kept, i);
    }
}

TEST(DBCellValue, Flags)
{
    // The kind decides and not the content: the text "NULL" is not null, and the text "5" is not
    // numeric.
    EXPECT_TRUE(DBCellValue::null().isNull());
    EXPECT_FALSE(DBCellValue::text("NULL").isNull());
    EXPECT_TRUE(DBCellValue::integer(0).isNumeric());
    EXPECT_TRUE(DBCellValue::real(0).isNumeric());
    EXPECT_FALSE(DBCellValue::text("5").isNumeric());
    EXPECT_FALSE(DBCellValue::null().isNumeric());
}

TEST(DBCellValue, PrettyJSONIfPossible)
{
    // Surrounding whitespace is dropped and the members come out sorted by name, so "a" is written
    // before "b" although it was read after it.
    EXPECT_EQ(DBCellValue::text(" {\"b\":1,\"a\":[1,2]}\n").prettyJSONIfPossible(),
              "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": 1\n}");
    EXPECT_EQ(DBCellValue::text("[]").prettyJSONIfPossible(), "[]");
    // Only a complete object or array is laid out. A bare "text" or 42 is valid JSON but gives
    // none, as do trailing characters and a comma before the closing bracket.
    for (const char *absent :
         {"{\"a\": 1", "[1, 2", "\"text\"", "42", "{\"a\": 1} x", "[1,]", "{x}", "", "  ", "{\"a\": 1}]", "{", "}"}) {
        EXPECT_EQ(DBCellValue::text(absent).prettyJSONIfPossible(), std::nullopt) << absent;
    }
    EXPECT_EQ(DBCellValue::integer(1).prettyJSONIfPossible(), std::nullopt);
    EXPECT_EQ(DBCellValue::null().prettyJSONIfPossible(), std::nullopt);
    // The bytes spell "{}", but a blob is not looked into.
    EXPECT_EQ(DBCellValue::blob({'{', '}'}).prettyJSONIfPossible(), std::nullopt);
}

// Writing a document out recurses once per level: a cell holding one nested far deeper than any real
// document overflowed the stack when the editor asked for its pretty form.
TEST(DBCellValue, PrettyJSONOfTextNestedTooDeepIsNoneInsteadOfOverflowingTheStack)
{
    auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_EQ(DBCellValue::text(nested(200'000)).prettyJSONIfPossible(), std::nullopt);
    // The limit itself is still allowed, so a document nested exactly that deep is laid out.
    EXPECT_NE(DBCellValue::text(nested(vorn::jsonNestingLimit)).prettyJSONIfPossible(), std::nullopt);
}

TEST(DBCellValue, FromUserInput)
{
    // The hint is a column's type name. An absent hint is kept apart from an empty one here so
    // that both can be tried, and both let "42" become an integer.
    struct Case {
        const char *input;
        std::optional<const char *> hint;
        DBCellValue expected;
    };
    // The word null in any case and with spaces around it gives null under every hint tried.
    // Otherwise the type decides, and input that does not fit stays text exactly as typed. An
    // integer type takes 9223372036854775807 as an integer but the next number up as a decimal, so
    // no digit is lost. A real type leaves "inf", "nan" and the overflowing "1e999" as text. A
    // decimal type keeps the trailing zero of "1.50". With no hint only an integer in its plain
    // form is converted: "042" and "+42" would not read back as typed, so they stay text.
    const std::vector<Case> cases = {
        {"null", std::nullopt, DBCellValue::null()},
        {"  Null \n", "INTEGER", DBCellValue::null()},
        {"NULL", "TEXT", DBCellValue::null()},
        {"abc", "INTEGER", DBCellValue::text("abc")},
        {"12.0", "INTEGER", DBCellValue::text("12.0")},
        {" 12 ", "bigint", DBCellValue::integer(12)},
        {"+5", "SMALLSERIAL", DBCellValue::integer(5)},
        {"-0", "INT", DBCellValue::integer(0)},
        {"1", "BOOLEAN", DBCellValue::integer(1)},
        {"9223372036854775807", "INTEGER", DBCellValue::integer(9223372036854775807)},
        {"9223372036854775808", "INTEGER", DBCellValue::decimal("9223372036854775808")},
        {"-170141183460469231731687303715884105728", "HUGEINT", DBCellValue::decimal("-170141183460469231731687303715884105728")},
        {"1 2", "INTEGER", DBCellValue::text("1 2")},
        {"+-1", "INTEGER", DBCellValue::text("+-1")},
        {"1e3", "REAL", DBCellValue::real(1000)},
        {"inf", "DOUBLE", DBCellValue::text("inf")},
        {"nan", "FLOAT", DBCellValue::text("nan")},
        {"1e999", "DOUBLE", DBCellValue::text("1e999")},
        {"-2.5", "numeric(10,2)", DBCellValue::decimal("-2.5")},
        {"+.5", "DECIMAL", DBCellValue::decimal("+.5")},
        {"1.50", "DECIMAL(10,2)", DBCellValue::decimal("1.50")},
        {"1234567890123456789012345678.0123456789", "numeric(38,10)",
         DBCellValue::decimal("1234567890123456789012345678.0123456789")},
        {"1e3", "NUMERIC", DBCellValue::decimal("1e3")},
        {"1,5", "DECIMAL", DBCellValue::text("1,5")},
        {"0x1F", "DECIMAL", DBCellValue::text("0x1F")},
        {"1", "enum('1','2')", DBCellValue::text("1")}, // an ENUM's "1" names a member, not a number
        {"1", "point", DBCellValue::text("1")},
        {"1", "interval", DBCellValue::text("1")},
        {"12", "DOUBLE PRECISION", DBCellValue::real(12)},
        {"3.5", "DECINT", DBCellValue::decimal("3.5")}, // both groups: integer first, then exact
        {"7", "DECINT", DBCellValue::integer(7)},
        {"x", "REAL", DBCellValue::text("x")},
        {" 42 ", "TEXT", DBCellValue::text(" 42 ")},
        {"42", "VARCHAR(20)", DBCellValue::text("42")},
        {"42", std::nullopt, DBCellValue::integer(42)},
        {"-7", std::nullopt, DBCellValue::integer(-7)},
        {" 42\n", std::nullopt, DBCellValue::integer(42)},
        {"042", std::nullopt, DBCellValue::text("042")},
        {"+42", std::nullopt, DBCellValue::text("+42")},
        {"-0", std::nullopt, DBCellValue::text("-0")},
        {"3.5", std::nullopt, DBCellValue::text("3.5")},
        {"42", "", DBCellValue::integer(42)},
        {"5", "\u0131nteger", DBCellValue::integer(5)}, // a dotless i upper-cases to I
        {"0.5", "\ufb02oat", DBCellValue::real(0.5)},   // the ligature upper-cases to FL
        {"", std::nullopt, DBCellValue::text("")},
        {"  ", "INTEGER", DBCellValue::text("  ")},
    };
    for (const auto &c : cases) {
        // An absent hint must stay absent, because a string_view cannot be built from a null
        // pointer.
        const auto hint = c.hint ? std::optional<std::string_view>(*c.hint) : std::nullopt;
        EXPECT_EQ(DBCellValue::fromUserInput(c.input, hint), c.expected)
            << "'" << c.input << "' with hint " << c.hint.value_or("(none)");
    }
}

TEST(DBCellValue, JSONForm)
{
    // A cell is an object with one member named after its kind, with the payload under "_0". Null
    // has an empty object there, real numbers go by "double", and blobs are Base64. A decimal
    // travels as a string, since a JSON number could be read as a double and lose digits.
    const std::vector<std::pair<DBCellValue, nlohmann::json>> cases = {
        {DBCellValue::null(), {{"null", nlohmann::json::object()}}},
        {DBCellValue::integer(-3), {{"integer", {{"_0", -3}}}}},
        {DBCellValue::real(2.5), {{"double", {{"_0", 2.5}}}}},
        {DBCellValue::text("hi"), {{"text", {{"_0", "hi"}}}}},
        {DBCellValue::blob({0x00, 0x0f, 0xff}), {{"blob", {{"_0", "AA//"}}}}},
        {DBCellValue::decimal("-1.50"), {{"decimal", {{"_0", "-1.50"}}}}},
    };
    for (const auto &[cell, json] : cases) {
        EXPECT_EQ(nlohmann::json(cell), json) << json.dump();
        EXPECT_EQ(json.get<DBCellValue>(), cell) << json.dump();
    }
    // A whole JSON number is accepted for a double; the reverse, 1.5 for an integer, is refused in
    // the next test.
    EXPECT_EQ(nlohmann::json::parse(R"({"double": {"_0": 4}})").get<DBCellValue>(), DBCellValue::real(4));
}

TEST(DBCellValue, JSONReadingIsStrict)
{
    // Caught by hand instead of with EXPECT_THROW, because the message is checked too.
    try {
        (void)nlohmann::json::parse(R"({"integer": {"_0": 1}, "text": {"_0": "a"}})").get<DBCellValue>();
        FAIL() << "two members were accepted";
    } catch (const nlohmann::json::exception &error) {
        EXPECT_NE(std::string(error.what()).find("Invalid number of keys found, expected one."), std::string::npos);
    }
    // Besides wrong names and types, this covers Base64 of a wrong length ("AA=") or with a
    // character outside its alphabet ("A@=="), and 9223372036854775808, one more than an int64 can
    // hold.
    for (const char *bad :
         {R"({})", R"({"float": {"_0": 1.5}})", R"({"integer": {"_0": 1.5}})", R"({"integer": {}})",
          R"({"integer": 3})", R"({"text": {"_0": 3}})", R"({"blob": {"_0": "AA="}})", R"({"blob": {"_0": "A@=="}})",
          R"("null")", R"({"integer": {"_0": 9223372036854775808}})"}) {
        EXPECT_THROW((void)nlohmann::json::parse(bad).get<DBCellValue>(), nlohmann::json::exception) << bad;
    }
}

TEST(DBCellValue, DecimalsKeepTheirDigits)
{
    // A numeral is an optional sign, digits with at most one point and at least one digit on
    // either side of it, then optionally an exponent that has digits of its own. So ".5" and "5."
    // pass while "." and "1e" do not. Spaces, commas, hexadecimal and digits outside ASCII are
    // refused.
    const struct {
        std::string_view text;
        bool numeral;
    } numerals[] = {
        {"0", true}, {"-12", true}, {"+12", true}, {"1.50", true}, {".5", true}, {"5.", true}, {"1e10", true},
        {"-1.5E-3", true}, {"123456789012345678901234567890.0123456789", true}, {"", false}, {"-", false},
        {".", false}, {"1e", false}, {"e5", false}, {"1.2.3", false}, {" 1", false}, {"1 ", false},
        {"0x10", false}, {"1,5", false}, {"1;DROP", false}, {"NaN", false}, {"\u0661", false},
    };
    for (const auto &c : numerals) {
        EXPECT_EQ(DBCellValue::isExactNumeral(c.text), c.numeral) << c.text;
    }
    // The factory throws on anything isExactNumeral refuses, so text that may not be a number has
    // to be tested first.
    EXPECT_THROW(DBCellValue::decimal("1; DROP TABLE t"), std::invalid_argument);

    // 39 digits: past any double's precision and past the inline payload.
    const std::string_view huge = "170141183460469231731687303715884105727";
    const DBCellValue cell = DBCellValue::decimal(huge);
    EXPECT_TRUE(cell.isNumeric());
    EXPECT_EQ(cell.decimalValue(), huge);
    EXPECT_EQ(cell.displayString(), huge);
    EXPECT_EQ(cell.editableString(), huge);
    EXPECT_EQ(cell.rawExportString(), huge);
    EXPECT_EQ(vorndb::DBCellView(cell).value(), cell);
    EXPECT_NE(DBCellValue::decimal("1.50"), DBCellValue::decimal("1.5")); // the digits as written
    EXPECT_NE(DBCellValue::decimal("1"), DBCellValue::integer(1));
    EXPECT_NE(DBCellValue::decimal("1"), DBCellValue::text("1"));
    EXPECT_EQ(std::hash<DBCellValue>()(DBCellValue::decimal(huge)), std::hash<DBCellValue>()(cell));
    // Reading JSON applies the same numeral rule, so a string that is no number cannot become a
    // decimal cell.
    EXPECT_THROW(nlohmann::json::parse(R"({"decimal": {"_0": "1 OR 1=1"}})").get<DBCellValue>(), std::exception);
}

TEST(DBCellValue, BlobsFromHexadecimalText)
{
    // Digits may be separated by spaces, follow "0x" or stand inside x'...', and upper and lower
    // case are alike. An odd digit, a character that is not hexadecimal or a missing closing quote
    // gives no value at all, not a shortened blob.
    const struct {
        std::string_view input;
        std::optional<DBCellValue> expected;
    } cases[] = {
        {"00ff11", DBCellValue::blob({0x00, 0xff, 0x11})},
        {"00 FF 11", DBCellValue::blob({0x00, 0xff, 0x11})},
        {"0x00ff", DBCellValue::blob({0x00, 0xff})},
        {"x'61ff'", DBCellValue::blob({0x61, 0xff})},
        {"", DBCellValue::blob({})},
        {"0", std::nullopt},
        {"0g", std::nullopt},
        {"x'61", std::nullopt},
        {"hello", std::nullopt},
    };
    for (const auto &c : cases) {
        // Compares optionals, so an empty blob, which is a valid result, stays distinct from none,
        // which means the text was refused.
        EXPECT_EQ(DBCellValue::blobFromHex(c.input), c.expected) << c.input;
    }
}
