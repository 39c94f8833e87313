#include "VornDBCore/SQLTools/SQLWords.h"

#include "VornDBCore/SQLTools/SQLCharacterCursor.h"
#include "VornKit/Foundation/UnicodeText.h"

namespace vorndb {

std::vector<SQLWords::Word> SQLWords::cut(std::string_view blanked, bool firstOnly)
{
    std::vector<Word> words;
    SQLCharacterCursor cursor(blanked);
    std::size_t pos = 0;
    while (pos < blanked.size()) {
        if (!cursor.isWordCharacter(pos)) {
            pos = cursor.characterEnd(pos);
            continue;
        }
        const std::size_t begin = pos;
        while (pos < blanked.size() && cursor.isWordCharacter(pos)) {
            pos = cursor.characterEnd(pos);
        }
        words.push_back({vorn::UnicodeText::uppercased(blanked.substr(begin, pos - begin)), begin, pos});
        if (firstOnly) {
            break;
        }
    }
    return words;
}

bool SQLWords::containsTopLevelWhere(std::string_view blanked)
{
    SQLCharacterCursor cursor(blanked);
    std::size_t depth = 0;
    std::size_t wordBegin = 0;
    std::size_t wordEnd = 0;
    auto wordIsWhere = [&] {
        // Long runs cannot spell WHERE and are skipped without upper-casing them.
        return wordEnd - wordBegin <= 24 &&
               vorn::UnicodeText::uppercased(blanked.substr(wordBegin, wordEnd - wordBegin)) == "WHERE";
    };
    std::size_t pos = 0;
    while (pos < blanked.size()) {
        const std::size_t end = cursor.characterEnd(pos);
        if (cursor.isWordCharacter(pos)) {
            if (wordEnd != pos) {
                wordBegin = pos;
            }
            wordEnd = end;
        } else {
            if (wordEnd == pos && depth == 0 && wordIsWhere()) {
                return true;
            }
            if (end == pos + 1 && blanked[pos] == '(') {
                ++depth;
            } else if (end == pos + 1 && blanked[pos] == ')' && depth > 0) {
                --depth;
            }
        }
        pos = end;
    }
    return depth == 0 && wordEnd == blanked.size() && wordIsWhere();
}

} // namespace vorndb
