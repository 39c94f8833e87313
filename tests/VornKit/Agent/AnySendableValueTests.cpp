/*
 * Checks the value type that carries JSON-like data for the agent: its string, boolean and integer
 * readings, its equality, its plain and wrapped JSON forms, and its use in a tool definition. The
 * first test is a table in which one row states all three readings of a value. The later tests
 * build values with the factory functions and compare them whole, so they lean on the equality
 * that the second test pins down. The plain form goes through fromFoundation and toFoundation,
 * while the wrapped form uses the JSON library's own conversion and names the case as a key. The
 * tests share no mutable state and need no order.
 */
#include "VornKit/Agent/AnySendableValue.h"
#include "VornKit/Agent/VornAgentTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;
using nlohmann::json;
using V = AnySendableValue;

namespace {

// One table row: a value and the three readings expected of it. An empty optional means the
// reading must be absent, which is not the same as a present empty string or a present false.
struct Reading {
    const char *name;
    V value;
    std::optional<std::string> string;
    std::optional<bool> boolean;
    std::optional<std::int64_t> integer;
};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(AnySendableValue, Readings)
{
    // A double cannot hold 2^63 - 1 and would round it to 2^63, so this bound is tested through
    // text.
    const std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
    // A number is truncated toward zero and has no integer reading outside the 64-bit range. The
    // range is uneven: -2^63 is the smallest integer and reads as such, while 2^63 is one above
    // the largest and reads as nothing. Text is stricter: the number 2.5 reads as 2, but the text
    // "7.0" has no integer reading.
    const Reading cases[] = {
        {"whole number", V::number(3.0), "3", std::nullopt, 3},
        {"negative zero", V::number(-0.0), "0", std::nullopt, 0},
        {"fraction", V::number(2.5), "2.5", std::nullopt, 2},
        {"truncates toward zero", V::number(-2.9), "-2.9", std::nullopt, -2},
        {"1e20", V::number(1e20), "1e+20", std::nullopt, std::nullopt},
        {"1e19", V::number(1e19), "1e+19", std::nullopt, std::nullopt},
        {"2^63", V::number(9223372036854775808.0), "9.223372036854776e+18", std::nullopt, std::nullopt},
        {"-2^63", V::number(-9223372036854775808.0), "-9223372036854775808", std::nullopt,
         std::numeric_limits<std::int64_t>::min()},
        {"not a number", V::number(notANumber), "nan", std::nullopt, std::nullopt},
        {"infinity", V::number(inf), "inf", std::nullopt, std::nullopt},
        {"bool false", V::boolean(false), "false", false, std::nullopt},
        {"bool true", V::boolean(true), "true", true, std::nullopt},
        {"plus seven", V::string("+7"), "+7", false, 7},
        {"minus zero text", V::string("-0"), "-0", false, 0},
        {"7.0 text", V::string("7.0"), "7.0", false, std::nullopt},
        {"leading blank", V::string(" 7"), " 7", false, std::nullopt},
        {"lone plus", V::string("+"), "+", false, std::nullopt},
        {"double sign", V::string("+-5"), "+-5", false, std::nullopt},
        {"empty text", V::string(""), "", false, std::nullopt},
        {"2^63 text", V::string("9223372036854775808"), "9223372036854775808", false, std::nullopt},
        {"2^63-1 text", V::string("9223372036854775807"), "9223372036854775807", false, maxInt},
        {"yes mixed case", V::string("yEs"), "yEs", true, std::nullopt},
        {"yes with blank", V::string(" yes"), " yes", false, std::nullopt},
        {"TRUE", V::string("TRUE"), "TRUE", true, std::nullopt},
        {"one text", V::string("1"), "1", true, 1},
        {"no", V::string("no"), "no", false, std::nullopt},
        {"zero text", V::string("0"), "0", false, 0},
        {"array", V::array({V::number(1)}), std::nullopt, std::nullopt, std::nullopt},
        {"object", V::object({}), std::nullopt, std::nullopt, std::nullopt},
        {"null", V::null(), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.stringValue(), c.string);
        EXPECT_EQ(c.value.boolValue(), c.boolean);
        EXPECT_EQ(c.value.intValue(), c.integer);
    }
    EXPECT_FALSE(V::number(1).boolValue()) << "a number has no boolean reading";
}

TEST(AnySendableValue, EqualityKeepsCasesApart)
{
    EXPECT_NE(V::number(1), V::boolean(true));
    EXPECT_NE(V::number(1), V::string("1"));
    EXPECT_NE(V::boolean(true), V::string("1"));
    // Numbers compare as doubles do: the two zeros are equal, and a NaN differs even from itself.
    EXPECT_EQ(V::number(0.0), V::number(-0.0));
    EXPECT_NE(V::number(notANumber), V::number(notANumber));
    EXPECT_EQ(V::null(), V::null());
    // A trailing null is an element and not a gap, so the lengths differ.
    EXPECT_NE(V::array({V::number(1)}), V::array({V::number(1), V::null()}));
    EXPECT_EQ(V::object({{"a", V::string("x")}}), V::object({{"a", V::string("x")}}));
    EXPECT_NE(V::object({{"a", V::string("x")}}), V::object({{"b", V::string("x")}}));
}

TEST(AnySendableValue, FoundationFormBothWays)
{
    // 0, 1 and true stand side by side so that a conversion mixing up small integers and booleans
    // would show.
    const json parsed = json::parse(R"({"n":42,"f":0.5,"zero":0,"one":1,"t":true,"s":"x","a":[null,{"k":-3}]})");
    const V value = V::fromFoundation(parsed);
    const auto &members = *value.as<V::Object>();
    EXPECT_EQ(members.at("n"), V::number(42));
    EXPECT_EQ(members.at("zero"), V::number(0)) << "0 and 1 stay numbers";
    EXPECT_EQ(members.at("one"), V::number(1));
    EXPECT_EQ(members.at("t"), V::boolean(true));
    EXPECT_EQ(members.at("a"), V::array({V::null(), V::object({{"k", V::number(-3)}})}));
    // Kinds of the JSON library with no counterpart here, a discarded value and binary data,
    // become null instead of throwing. Inside an array the null keeps its place, so the length
    // stays one.
    EXPECT_EQ(V::fromFoundation(json::array({json(json::value_t::discarded)})), V::array({V::null()}));
    EXPECT_EQ(V::fromFoundation(json::binary({1, 2})), V::null());

    const json back = V::number(2).toFoundation();
    // The JSON library treats 2 and 2.0 as equal, so comparing values would not notice an integer.
    // The kind and the dumped text are checked instead.
    EXPECT_TRUE(back.is_number_float()) << "whole numbers are written as floating-point numbers";
    EXPECT_EQ(back.dump(), "2.0");
    EXPECT_EQ(value.toFoundation().at("a"), json::parse(R"([null,{"k":-3.0}])"));
}

TEST(AnySendableValue, ToolEntryForTheChatRequest)
{
    const VornAgentToolDefinition noop{"noop", "", {}};
    // Empty parameters must still be written as an object, neither left out nor turned into null.
    EXPECT_EQ(noop.toOpenAIDictionary(),
              json::parse(R"({"type":"function","function":{"name":"noop","description":"","parameters":{}}})"));

    const VornAgentToolDefinition search{
        "search",
        "Finds pages",
        {{"type", V::string("object")},
         {"anyOf", V::array({V::object({{"min", V::number(1)}, {"d", V::null()}}), V::object({})})}}};
    const json entry = search.toOpenAIDictionary();
    const json &anyOf = entry.at("function").at("parameters").at("anyOf");
    EXPECT_TRUE(anyOf[0].at("min").is_number_float());
    EXPECT_TRUE(anyOf[0].at("d").is_null());
    EXPECT_EQ(anyOf[1], json::object());
    EXPECT_EQ(entry.at("function").at("description"), "Finds pages");
}

TEST(AnySendableValue, WrappedJSONForm)
{
    const V nested = V::object({{"k", V::string("abc")}});
    // Each level names its case as a key and holds its payload under "_0". Null has no payload, so
    // its object is empty.
    EXPECT_EQ(json(nested).dump(), R"({"object":{"_0":{"k":{"string":{"_0":"abc"}}}}})");
    EXPECT_EQ(json(V::null()).dump(), R"({"null":{}})");

    // A NaN must stay out of this value: it would differ from itself and the round trip could not
    // compare equal.
    const V all = V::array({V::string("s"), V::number(-1.25), V::boolean(false), V::null(),
                            V::object({{"x", V::array({})}, {"y", V::number(1e300)}})});
    EXPECT_EQ(json(all).get<V>(), all);

    // A key that names no case is ignored and does not count as a second key, whereas two known
    // cases fail in the table below. A null is read without looking at its payload.
    EXPECT_EQ(json::parse(R"({"string":{"_0":"abc"},"other":1})").get<V>(), V::string("abc"));
    EXPECT_EQ(json::parse(R"({"null":{"_0":5}})").get<V>(), V::null());
    // JSON has no infinity. The library alone would write null, which would silently change the
    // value, so the conversion throws.
    EXPECT_THROW((void)json(V::number(inf)), std::domain_error);

    struct Failure {
        const char *text;
        AnySendableValueDecodingError::Kind kind;
        const char *message; // empty: not checked
        const char *path;
    };
    using Kind = AnySendableValueDecodingError::Kind;
    // The path joins keys and array indexes with dots and ends at the element that could not be
    // read. In the third row the second array entry has no case key, hence array._0.1; an empty
    // path means the root. A missing "_0" is keyNotFound, a null one valueNotFound, and one of
    // another type typeMismatch.
    const Failure failures[] = {
        {R"({"string":{"_0":"a"},"number":{"_0":1}})", Kind::typeMismatch,
         "Invalid number of keys found, expected one.", ""},
        {R"({})", Kind::typeMismatch, "Invalid number of keys found, expected one.", ""},
        {R"({"array":{"_0":[{"bool":{"_0":true}},{}]}})", Kind::typeMismatch,
         "Invalid number of keys found, expected one.", "array._0.1"},
        {R"("abc")", Kind::typeMismatch, "", ""},
        {R"({"string":"abc"})", Kind::typeMismatch, "", "string"},
        {R"({"string":{}})", Kind::keyNotFound, "", "string"},
        {R"({"string":{"_0":null}})", Kind::valueNotFound, "", "string._0"},
        {R"({"number":{"_0":"1"}})", Kind::typeMismatch, "", "number._0"},
        {R"({"bool":{"_0":1}})", Kind::typeMismatch, "", "bool._0"},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.text);
        try {
            (void)json::parse(f.text).get<V>();
            ADD_FAILURE() << "read without error";
        } catch (const AnySendableValueDecodingError &error) {
            EXPECT_EQ(error.kind(), f.kind);
            EXPECT_EQ(error.codingPath(), f.path);
            if (*f.message != '\0') {
                EXPECT_STREQ(error.what(), f.message);
            }
        }
    }
}
