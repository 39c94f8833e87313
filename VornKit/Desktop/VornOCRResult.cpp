/*
 * Joins the recognised lines into one text; no lines give an empty string.
 */
#include "VornKit/Desktop/VornOCRResult.h"

namespace vorn {

std::string VornOCRResult::fullText() const
{
    std::string text;
    for (const VornOCRLine &line : lines) {
        // Compares addresses, not contents, so a later line with the same text as the first still
        // gets its break.
        if (&line != &lines.front()) {
            text += '\n';
        }
        text += line.text;
    }
    return text;
}

} // namespace vorn
