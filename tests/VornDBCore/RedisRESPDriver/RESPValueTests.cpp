/*
 * Checks how a decoded value is read back: as text, as an integer, as an array, as printed output
 * and by comparison. The accessors report a kind they cannot convert as absent, or as a null
 * pointer for arrays, instead of throwing. Text and printing differ on purpose: bytes that are not
 * UTF-8 are replaced in the one and shown as hex in the other.
 */
#include "VornDBCore/RedisRESPDriver/RESPValue.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vorndb;

TEST(RESPValue, StringValue)
{
    // Whole doubles keep a ".0", so 3.0 stays distinct from the integer 3, and large ones such as
    // 1e16 switch to an exponent. An invalid byte becomes the replacement character. Errors give
    // no text, so a caller cannot mistake one for data.
    const std::vector<std::pair<RESPValue, std::optional<std::string>>> cases = {
        {RESPValue::simpleString("OK"), "OK"},
        {RESPValue::integer(-5), "-5"},
        {RESPValue::number(3.0), "3.0"},
        {RESPValue::number(0.1), "0.1"},
        {RESPValue::number(1e16), "1e+16"},
        {RESPValue::number(-2.5), "-2.5"},
        {RESPValue::number(std::numeric_limits<double>::infinity()), "inf"},
        {RESPValue::number(-std::numeric_limits<double>::infinity()), "-inf"},
        {RESPValue::number(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {RESPValue::boolean(true), "true"},
        {RESPValue::boolean(false), "false"},
        {RESPValue::bulkString("caf\xC3\xA9"), "caf\u00E9"},
        {RESPValue::bulkString("a\xFF"), "a\uFFFD"},
        {RESPValue::error("ERR"), std::nullopt},
        {RESPValue::array({}), std::nullopt},
        {RESPValue::map({}), std::nullopt},
        {RESPValue::null(), std::nullopt},
    };
    for (const auto &[value, text] : cases) {
        EXPECT_EQ(value.stringValue(), text) << value.prettyFormatted();
    }
}

TEST(RESPValue, IntValueAndArrayValue)
{
    // Text converts only when the whole of it is a number: a leading plus is accepted, an inner
    // space or a stray byte is not. Doubles and booleans are never converted here, not even 3.0.
    const std::vector<std::pair<RESPValue, std::optional<std::int64_t>>> cases = {
        {RESPValue::integer(7), 7},
        {RESPValue::simpleString("+42"), 42},
        {RESPValue::simpleString("4 2"), std::nullopt},
        {RESPValue::bulkString("-12"), -12},
        {RESPValue::bulkString("12\xFF"), std::nullopt},
        {RESPValue::number(3.0), std::nullopt},
        {RESPValue::boolean(true), std::nullopt},
        {RESPValue::null(), std::nullopt},
    };
    for (const auto &[value, number] : cases) {
        EXPECT_EQ(value.intValue(), number) << value.prettyFormatted();
    }
    const auto array = RESPValue::array({RESPValue::integer(1)});
    // Stops the test on a null pointer, which the next line would dereference.
    ASSERT_NE(array.arrayValue(), nullptr);
    EXPECT_EQ(array.arrayValue()->size(), 1u);
    // A map does not pass as an array even when empty, so callers must handle the two kinds
    // separately.
    EXPECT_EQ(RESPValue::map({}).arrayValue(), nullptr);
    EXPECT_EQ(RESPValue::null().arrayValue(), nullptr);
}

TEST(RESPValue, PrettyFormatted)
{
    // Bytes that are not UTF-8 print as hex, and the explicit size 2 keeps the zero byte in the
    // input. Quotes inside a string are not escaped, so the output is for reading and cannot be
    // parsed back. A nested array starts on its parent's line, which gives "1) 1) (integer) 1". A
    // map key without text, such as null, prints as a question mark.
    const std::vector<std::pair<RESPValue, std::string>> cases = {
        {RESPValue::bulkString(std::string("\xFF\x00", 2)), "0xff00"},
        {RESPValue::bulkString(""), "\"\""},
        {RESPValue::bulkString("say \"x\""), "\"say \"x\"\""},
        {RESPValue::array({}), "(empty array)"},
        {RESPValue::map({}), "(empty map)"},
        {RESPValue::null(), "(nil)"},
        {RESPValue::error("ERR no"), "(error) ERR no"},
        {RESPValue::integer(3), "(integer) 3"},
        {RESPValue::number(2.0), "(double) 2.0"},
        {RESPValue::boolean(false), "(boolean) false"},
        {RESPValue::array({RESPValue::bulkString("a"), RESPValue::integer(2), RESPValue::null()}),
         "1) \"a\"\n2) (integer) 2\n3) (nil)"},
        {RESPValue::array({RESPValue::array({RESPValue::integer(1), RESPValue::integer(2)}), RESPValue::integer(3)}),
         "1) 1) (integer) 1\n2) (integer) 2\n2) (integer) 3"},
        {RESPValue::map(
             {{RESPValue::simpleString("k"), RESPValue::integer(1)}, {RESPValue::null(), RESPValue::null()}}),
         "k => (integer) 1\n? => (nil)"},
    };
    for (const auto &[value, text] : cases) {
        EXPECT_EQ(value.prettyFormatted(0), text);
    }
    // Each indent level is two spaces, so level 2 gives four. For an array the indent goes before
    // each element's line.
    EXPECT_EQ(RESPValue::simpleString("OK").prettyFormatted(2), "    OK");
    EXPECT_EQ(RESPValue::array({RESPValue::integer(1), RESPValue::integer(2)}).prettyFormatted(1),
              "  1) (integer) 1\n  2) (integer) 2");
}

TEST(RESPValue, Equality)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN equals itself here, unlike in plain floating-point comparison, so decoded replies
    // holding it can be compared as a whole.
    EXPECT_EQ(RESPValue::number(nan), RESPValue::number(nan));
    EXPECT_EQ(RESPValue::number(0.0), RESPValue::number(-0.0));
    EXPECT_NE(RESPValue::integer(1), RESPValue::simpleString("1"));
    // Simple strings and errors compare as Unicode text: a precomposed letter equals the plain
    // letter with a combining accent. Bulk strings may be binary and compare byte by byte, so the
    // same pair differs two lines below.
    EXPECT_EQ(RESPValue::simpleString("caf\u00E9"), RESPValue::simpleString("cafe\u0301"));
    EXPECT_EQ(RESPValue::error("caf\u00E9"), RESPValue::error("cafe\u0301"));
    EXPECT_NE(RESPValue::bulkString("caf\u00E9"), RESPValue::bulkString("cafe\u0301"));
    const RESPMapEntry a{RESPValue::simpleString("a"), RESPValue::integer(1)};
    const RESPMapEntry b{RESPValue::simpleString("b"), RESPValue::integer(2)};
    EXPECT_EQ(RESPValue::map({a, b}), RESPValue::map({a, b}));
    // Map entries keep their wire order, and that order is part of equality.
    EXPECT_NE(RESPValue::map({a, b}), RESPValue::map({b, a}));
    EXPECT_NE(RESPValue::array({RESPValue::integer(1)}), RESPValue::array({RESPValue::integer(1), RESPValue::null()}));
    EXPECT_EQ(RESPValue::null(), RESPValue::null());
}
