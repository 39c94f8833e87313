/*
 * Checks the conversions between bytes, hex digits and UUID text. Digits are read in either case
 * and written in the case asked for, and each direction is checked against the other. UUID text is
 * accepted in one layout and brought to upper case; random UUIDs are then passed through that same
 * check, besides being tested for their version and variant digits.
 */
#include "VornKit/Foundation/SecureRandom.h"
#include "VornKit/Text/Hex.h"
#include "VornKit/Text/UUIDText.h"

#include <gtest/gtest.h>

namespace {

// The refused characters include the direct neighbours of each digit range, such as '/' and ':'
// around 0 to 9, where a wrong comparison would show. The last two bytes are negative where char
// is signed.
TEST(HexDigits, OnlyTheASCIIDigitsOfEitherCaseHaveAValue)
{
    // '\xb0' is the second byte of a UTF-8 "°": a digit in no code page.
    const std::pair<char, int> cases[] = {
        {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'g', -1},    {'G', -1},    {'/', -1},
        {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'x', -1}, {'\0', -1}, {'\xef', -1}, {'\xb0', -1},
    };
    for (const auto &[c, value] : cases) {
        EXPECT_EQ(vorn::hexDigitValue(c), value) << static_cast<int>(c);
        EXPECT_EQ(vorn::isHexDigit(c), value >= 0) << static_cast<int>(c);
    }
    // Holds only while the function can run at compile time.
    static_assert(vorn::hexDigitValue('c') == 12);
}

TEST(HexDigits, BytesAreWrittenTwoDigitsEachHighFirstInTheCaseAsked)
{
    // Bytes with a zero among them need an explicit length, since a string built from a bare
    // literal stops at the first zero.
    const struct {
        std::string bytes;
        const char *lower;
        const char *upper;
    } cases[] = {
        {"", "", ""},
        {std::string(1, '\0'), "00", "00"},
        {"\x0f\xf0", "0ff0", "0FF0"},
        {"\xde\xad\xbe\xef", "deadbeef", "DEADBEEF"},
        {"ab", "6162", "6162"},
        {std::string("\x80\x7f\x01\xff", 4), "807f01ff", "807F01FF"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vorn::hexText(c.bytes), c.lower) << c.lower;
        EXPECT_EQ(vorn::hexText(c.bytes, true), c.upper) << c.upper;
        // Appending must keep the text that is already there.
        std::string appended = "0x";
        vorn::appendHex(appended, c.bytes);
        EXPECT_EQ(appended, std::string("0x") + c.lower);
    }
    const std::uint8_t digest[] = {0x01, 0xab};
    EXPECT_EQ(vorn::hexText(std::span<const std::uint8_t>(digest)), "01ab");
    for (unsigned value = 0; value < 16; ++value) {
        EXPECT_EQ(vorn::hexDigitValue(vorn::hexDigit(value)), static_cast<int>(value));
        EXPECT_EQ(vorn::hexDigitValue(vorn::hexDigit(value, true)), static_cast<int>(value));
    }
    // Only the low four bits count: 0x1c gives the digit for 0xc.
    static_assert(vorn::hexDigit(0x1c) == 'c' && vorn::hexDigit(0xa, true) == 'A');
}

TEST(UUIDText, OnlyTheHyphenatedFormOfEitherCaseIsTakenAndGivenInUpperCase)
{
    // Several refused texts have the right length of 36, so length alone is no test: a space at
    // either end, an underscore for a hyphen, a hyphen one place early, or two bytes that are not
    // ASCII.
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"e621E1f8-C36c-495A-93fC-0c247A3e6E5f", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
        {"", std::nullopt},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", std::nullopt},
        {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", std::nullopt},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", std::nullopt},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", std::nullopt},
        {"G621E1F8-C36C-495A-93FC-0C247A3E6E5F", std::nullopt},
        {"E621E1F8_C36C-495A-93FC-0C247A3E6E5F", std::nullopt},
        {"E621E1F-8C36C-495A-93FC-0C247A3E6E5F", std::nullopt},
        {" E621E1F8-C36C-495A-93FC-0C247A3E6E5", std::nullopt},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5 ", std::nullopt},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E\xef\xbc", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(vorn::canonicalUUIDText(text), expected) << text;
    }
}

TEST(UUIDText, BytesAreWrittenInTheHyphenatedFormAndRandomOnesCarryVersionAndVariant)
{
    vorn::UUIDBytes counting{};
    // Multiples of 17 give 0x00, 0x11 up to 0xFF, so each byte shows as a doubled digit and a
    // misplaced one stands out.
    for (std::size_t i = 0; i < counting.size(); ++i) {
        counting[i] = static_cast<std::uint8_t>(i * 17);
    }
    EXPECT_EQ(vorn::uuidText(counting), "00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(vorn::uuidText(counting, true), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(vorn::uuidText({}), "00000000-0000-0000-0000-000000000000");

    // Only the version's nibble and the variant's two bits change.
    const std::pair<std::uint8_t, const char *> marked[] = {
        {0x00, "00000000-0000-4000-8000-000000000000"},
        {0xFF, "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF"},
    };
    // All zeros show which bits are set, all ones which are cleared: 0xFF becomes 0x4F for the
    // version and 0xBF for the variant.
    for (const auto &[fill, text] : marked) {
        vorn::UUIDBytes bytes{};
        bytes.fill(fill);
        vorn::markRandomUUID(bytes);
        EXPECT_EQ(vorn::uuidText(bytes), text);
    }

    const std::string first = vorn::randomUUIDText();
    EXPECT_EQ(vorn::canonicalUUIDText(first), first);
    // Position 14 is the first digit of the third group, the version; 19 opens the fourth, where
    // the two variant bits leave 8, 9, A or B.
    EXPECT_EQ(first[14], '4');
    EXPECT_NE(std::string_view("89AB").find(first[19]), std::string_view::npos) << first;
    EXPECT_NE(vorn::randomUUIDText(), first);
}

} // namespace
