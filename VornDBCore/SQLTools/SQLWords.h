#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// Words of a blanked statement (comments and quoted parts already replaced by blanks), for the safety
// rating and the read-only gate. A word is a maximal run of word characters.
class SQLWords {
public:
    struct Word {
        std::string upper; // ASCII letters upper-cased, as engines match keywords
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    SQLWords() = delete;

    // All words in order, or only the first when `firstOnly` is set.
    static std::vector<Word> cut(std::string_view blanked, bool firstOnly = false);

    // Whether the blanked statement holds WHERE outside every parenthesis.
    static bool containsTopLevelWhere(std::string_view blanked);
    // The same for the part [begin, end), depth counted from `begin`.
    static bool whereAtDepthZero(std::string_view blanked, std::size_t begin, std::size_t end);
    // Whether an EXPLAIN statement runs the statement it describes: ANALYZE among its words, or any
    // quoted part before the described statement (an option list may spell ANALYZE as a quoted name,
    // which blanking hides). `raw` is the statement's own text beside `blanked`.
    static bool explainRunsStatement(std::string_view blanked, std::string_view raw, const std::vector<Word> &words);
    // The ")" that closes the parenthesis `from` stands in, or the end of the text.
    static std::size_t endOfEnclosingGroup(std::string_view blanked, std::size_t from);
};

} // namespace vorndb
