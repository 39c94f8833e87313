#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Small Unicode helpers over UTF-8 texts. ASCII input never reaches ICU.
class UnicodeText {
public:
    static bool isASCII(std::string_view text);
    // Without leading and trailing white space and line breaks (the Unicode White_Space property).
    static std::string_view trimmed(std::string_view text);
    static std::string lowercased(std::string_view text);
    // Full upper-casing under the root locale ("ß" becomes "SS"); no Turkish dotted capital I.
    static std::string uppercased(std::string_view text);
    static bool equalsIgnoringCase(std::string_view text, std::string_view other);
    // The canonically composed (NFC) form, so that equivalent spellings compare equal byte for byte.
    // Returns `text` itself when it is already composed; otherwise fills `storage` and returns it.
    static std::string_view composed(std::string_view text, std::string &storage);
    static std::string composed(std::string_view text);
};

} // namespace vorn
