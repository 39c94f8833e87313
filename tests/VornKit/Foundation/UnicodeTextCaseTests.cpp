#include "VornKit/Text/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vorn {
namespace {

TEST(UnicodeTextCaseTest, UppercasedUsesFullCaseMappingWithoutLocaleRules)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"select 1", "SELECT 1"},
        {"straße", "STRASSE"},
        {"ﬂushall", "FLUSHALL"},
        {"wıth", "WITH"},     // dotless i
        {"insert", "INSERT"}, // no dotted capital I: the root locale, not Turkish
        {"çalışan", "ÇALIŞAN"},
        {"a\xFF", "A\xEF\xBF\xBD"}, // a byte that is not UTF-8 becomes U+FFFD
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(UnicodeText::uppercased(text), expected) << text;
    }
}

} // namespace
} // namespace vorn
