#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <QString>

#include <cstddef>
#include <string_view>

namespace vorn {

// What a list row lays out of a text that may be long: at most `maxBytes` of whole UTF-8 characters and
// at most `maxLines` lines, with the sizes kept, so a 150 kB log line costs what a short one does. The
// whole text stays with its owner, for copying.
struct VornTextPreview {
    QString text;
    bool cut = false;
    std::size_t shownBytes = 0;
    std::size_t totalBytes = 0;

    static VornTextPreview of(std::string_view text, std::size_t maxBytes, std::size_t maxLines);
    // The longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence.
    static std::size_t wholeCharactersWithin(std::string_view text, std::size_t limit);

    // "Showing 1.0 KB of 150.0 KB" (Turkish "150,0 KB'ın 1,0 KB'ı gösteriliyor"); empty when nothing was cut.
    QString caption(VornLanguage language) const;
};

} // namespace vorn
