/*
 * Answers keyword and parenthesis questions about blanked SQL by passing over its bytes from left
 * to right, without a parser. Positions are byte offsets into the blanked text, so a word's bounds
 * can cut that same text. The EXPLAIN check works on words cut beforehand and compares blanked
 * with raw text, so both must line up byte for byte.
 */
#include "VornDBCore/SQLTools/SQLWords.h"

#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"

#include <algorithm>
#include <array>

namespace vorndb {

// Words are cut as the engines cut names: every non-ASCII byte belongs to the name it stands in, and
// keywords are matched with ASCII case folding only.
std::vector<SQLWords::Word> SQLWords::cut(std::string_view blanked, bool firstOnly)
{
    std::vector<Word> words;
    std::size_t pos = 0;
    while (pos < blanked.size()) {
        if (!SQLScanner::isWordByte(blanked[pos])) {
            ++pos;
            continue;
        }
        const std::size_t begin = pos;
        while (pos < blanked.size() && SQLScanner::isWordByte(blanked[pos])) {
            ++pos;
        }
        // Offsets are half-open: "a, bc" gives A at [0, 1) and BC at [3, 5).
        words.push_back({SQLLexing::asciiUpper(blanked.substr(begin, pos - begin)), begin, pos});
        if (firstOnly) {
            break;
        }
    }
    return words;
}

bool SQLWords::containsTopLevelWhere(std::string_view blanked)
{
    return whereAtDepthZero(blanked, 0, blanked.size());
}

bool SQLWords::whereAtDepthZero(std::string_view blanked, std::size_t begin, std::size_t end)
{
    std::size_t depth = 0;
    std::size_t pos = begin;
    while (pos < end) {
        const char c = blanked[pos];
        if (SQLScanner::isWordByte(c)) {
            const std::size_t wordBegin = pos;
            while (pos < end && SQLScanner::isWordByte(blanked[pos])) {
                ++pos;
            }
            // The run is cut whole before the test, so WHERE inside a longer name such as where_id
            // doesn't match.
            if (depth == 0 && pos - wordBegin == 5 && SQLLexing::asciiUpper(blanked.substr(wordBegin, 5)) == "WHERE") {
                return true;
            }
            // The byte after the word is still unread and may be a parenthesis, so it must not be
            // skipped.
            continue;
        }
        // An unmatched ")" leaves the depth at zero; lowering it would wrap the unsigned count and
        // hide every later WHERE.
        if (c == '(') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        }
        ++pos;
    }
    return false;
}

bool SQLWords::explainRunsStatement(std::string_view blanked, std::string_view raw, const std::vector<Word> &words)
{
    // The words that may start the described statement; everything before the first is options.
    static constexpr std::array<std::string_view, 12> described = {"SELECT",  "INSERT", "UPDATE",  "DELETE",
                                                                   "MERGE",   "WITH",   "VALUES",  "TABLE",
                                                                   "EXECUTE", "CREATE", "DECLARE", "REPLACE"};
    // The text's size stands for "none found yet"; a word begins before the end, so no real offset
    // equals it.
    std::size_t optionsEnd = blanked.size();
    for (const Word &word : words) {
        if (word.upper == "ANALYZE" || word.upper == "ANALYSE") {
            return true;
        }
        // Only the first match sets the bound, but the loop goes on, because ANALYZE counts
        // anywhere among the words.
        if (optionsEnd == blanked.size() &&
            std::find(described.begin(), described.end(), word.upper) != described.end()) {
            optionsEnd = word.begin;
        }
    }
    for (std::size_t i = 0; i < optionsEnd && i < raw.size(); ++i) {
        // A quote mark that blanking removed shows up as a difference: in EXPLAIN ("analyze")
        // SELECT 1 the one at offset 9 gives true. A "$" still present in the blanked text, as in
        // $1, doesn't count.
        if (blanked[i] != raw[i] && (raw[i] == '"' || raw[i] == '\'' || raw[i] == '`' || raw[i] == '$')) {
            return true;
        }
    }
    return false;
}

std::size_t SQLWords::endOfEnclosingGroup(std::string_view blanked, std::size_t from)
{
    // Counts only groups opened from `from` on, so the first ")" met at zero closes the outer one:
    // in "(a (b) c) d" from 1, the ")" at 5 is passed and 8 returned.
    std::size_t depth = 0;
    for (std::size_t pos = from; pos < blanked.size(); ++pos) {
        if (blanked[pos] == '(') {
            ++depth;
        } else if (blanked[pos] == ')') {
            if (depth == 0) {
                return pos;
            }
            --depth;
        }
    }
    return blanked.size();
}

} // namespace vorndb
