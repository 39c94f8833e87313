/*
 * Measures bracket depth in one pass over raw text, without parsing or recursion, so the check
 * itself cannot exhaust the stack.
 */
#include "VornKit/Foundation/JsonNesting.h"

namespace vorn {

bool jsonNestsDeeperThan(std::string_view text, std::size_t levels)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\') {
                ++at; // the escaped character cannot end the string
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            // With levels 1, "[[1]]" returns true at the second bracket.
            if (++depth > levels) {
                return true;
            }
            break;
        case ']':
        case '}':
            // A stray closer leaves the depth at 0; decrementing would wrap the unsigned count.
            if (depth > 0) {
                --depth;
            }
            break;
        default: break;
        }
    }
    return false;
}

} // namespace vorn
